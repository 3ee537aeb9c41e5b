/*
 * Builds the two texts of ZintavelError: message() gives the kind of error with its path and the
 * library's or system's own reason, while plain_text() maps each kind, load cause or errno to a
 * fixed sentence without paths. In plain_text(), any error whose text mentions running out of
 * memory is shown as the too-large sentence. I/O errors with an errno value get the system's
 * message plus the code. Other I/O errors keep their own text with os_error 0.
 */
#include "base/error.hpp"

#include <cerrno>
#include <cstring>
#include <string_view>

#include "base/overloaded.hpp"
#include "base/text.hpp"

namespace zintavel {

// Yields, for example, "Permission denied (os error 13)" for EACCES on Linux; the number is always
// appended, so two codes with the same message stay distinct.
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
    // Only these two categories hold errno values, so only they go through io_errno; any other
    // category keeps its own message with os_error 0, which plain_text treats as library text to
    // be searched for memory words.
    if (ec.category() == std::system_category() || ec.category() == std::generic_category())
        return io_errno(ec.value());
    return Io{0, ec.message()};
}

ZintavelError ZintavelError::io_text(std::string text) {
    return Io{0, std::move(text)};
}

// Reads errno at call time, so it must run straight after the failing call, before anything else
// can overwrite errno.
ZintavelError ZintavelError::last_os_error() {
    return io_errno(errno);
}

// The detailed text, with the path and the underlying reason; operator== compares this text
// together with the kind of error.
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
            [](const OutputIsSource& e) {
                // `own` only picks the wording; the path is the source that would be replaced in
                // both cases.
                return std::string(e.own ? "Output would replace its source: "
                                         : "Output would replace another source of the batch: ") +
                       display_path(e.path);
            },
            [](const Processing& e) {
                return "Processing error in '" + e.operation + "': " + e.message;
            },
            [](const Preset& e) { return "Preset error: " + e.text; },
            [](const Config& e) { return "Configuration error: " + e.text; },
        },
        value());
}

namespace {

// A plain substring search: "out of memory" and "Out of memory" match, but "OUT OF MEMORY" does
// not.
bool mentions_memory(std::string_view text) {
    return text.find("out of memory") != std::string_view::npos ||
           text.find("Out of memory") != std::string_view::npos ||
           text.find("Cannot allocate memory") != std::string_view::npos ||
           text.find("memory limit") != std::string_view::npos;
}

constexpr const char* kTooLarge = "Not enough memory for an image this large";

// Several codes share one sentence: ENOSPC and EDQUOT both mean no disk space, and EACCES and
// EPERM both mean no permission. Zero and any unlisted code fall to the generic sentence.
std::string io_plain_text(int os_error) {
    switch (os_error) {
        case ENOSPC:
        case EDQUOT:
            return "Not enough space on the disk";
        case EACCES:
        case EPERM:
            return "No permission to read or write this file";
        case EROFS:
            return "The output folder is read-only";
        case ENOENT:
            return "The file or folder no longer exists";
        case ENOMEM:
            return kTooLarge;
        default:
            return "The file could not be read or written";
    }
}

}  // namespace

std::string ZintavelError::plain_text() const {
    using Cause = ZintavelErrorVariants::LoadCause;
    return std::visit(
        overloaded{
            [](const ImageLoad& e) -> std::string {
                // Every cause but Damaged has its own sentence; Damaged breaks out so that its
                // reason can still be checked for memory words.
                switch (e.cause) {
                    case Cause::NotAnImage:
                        return "Not an image file";
                    case Cause::Unreadable:
                        return "The file could not be read";
                    case Cause::TooLarge:
                        return kTooLarge;
                    case Cause::Changed:
                        return "The file changed while it was being read";
                    case Cause::Damaged:
                        break;
                }
                // A decoder that ran out of memory is reported as too large rather than damaged,
                // for example reason "memory limit exceeded".
                return mentions_memory(e.reason) ? kTooLarge : "The file is damaged or incomplete";
            },
            [](const UnsupportedFormat&) -> std::string {
                return "This image format is not supported";
            },
            [](const Io& e) -> std::string {
                // The text is searched only when os_error is 0. An errno error goes by its code,
                // and ENOMEM reaches the same too-large sentence through io_plain_text.
                if (e.os_error == 0 && mentions_memory(e.text)) return kTooLarge;
                return io_plain_text(e.os_error);
            },
            [](const OutputExists&) -> std::string {
                return "A file of the output's name already exists";
            },
            [](const OutputIsSource& e) -> std::string {
                return std::string(e.own ? "The output would replace the original image"
                                         : "The output would replace another image of the batch") +
                       ". Choose a different output folder, or rename the outputs";
            },
            [](const Processing& e) -> std::string {
                // As with damaged loads, an operation that failed for memory is shown as too
                // large; any other processing failure gets the generic sentence.
                return mentions_memory(e.message) ? kTooLarge : "The image could not be processed";
            },
            [](const Preset&) -> std::string { return "The preset could not be used"; },
            [](const Config&) -> std::string { return "The settings could not be used"; },
        },
        value());
}

}  // namespace zintavel
