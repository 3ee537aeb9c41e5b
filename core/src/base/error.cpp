#include "base/error.hpp"

#include <cerrno>
#include <cstring>

#include "base/overloaded.hpp"
#include "base/text.hpp"

namespace zintavel {

std::string io_error_text(int os_error) {
    char buf[256];
    // GNU strerror_r returns the message pointer, which may not be buf.
    const char* text = strerror_r(os_error, buf, sizeof buf);
    return std::string(text) + " (os error " + std::to_string(os_error) + ")";
}

ZintavelError ZintavelError::io_errno(int err) {
    return Io{err, io_error_text(err)};
}

ZintavelError ZintavelError::io(const std::error_code& ec) {
    if (ec.category() == std::system_category() || ec.category() == std::generic_category())
        return io_errno(ec.value());
    return Io{0, ec.message()};
}

ZintavelError ZintavelError::io_text(std::string text) {
    return Io{0, std::move(text)};
}

ZintavelError ZintavelError::last_os_error() {
    return io_errno(errno);
}

std::string ZintavelError::message() const {
    return std::visit(
        overloaded{
            [](const ImageLoad& e) {
                return "Failed to load image '" + display_path(e.path) + "': " + e.reason;
            },
            [](const UnsupportedFormat& e) { return "Unsupported format: " + e.text; },
            [](const Io& e) { return "I/O error: " + e.text; },
            [](const OutputExists& e) {
                return "Output file already exists: " + display_path(e.path);
            },
            [](const Processing& e) {
                return "Processing error in '" + e.operation + "': " + e.message;
            },
            [](const Preset& e) { return "Preset error: " + e.text; },
            [](const Config& e) { return "Configuration error: " + e.text; },
        },
        value());
}

}  // namespace zintavel
