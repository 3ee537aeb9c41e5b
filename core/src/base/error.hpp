// The one error type of the core. Every fallible operation returns
// std::expected<T, ZintavelError>; message() is the text users see.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <system_error>
#include <variant>

#include "base/variant_record.hpp"

namespace zintavel {

struct ZintavelErrorVariants {
    // Why an image could not be loaded, as far as the loader can tell.
    // Changed: a copy found the file replaced or rewritten while it read it.
    enum class LoadCause { Damaged, NotAnImage, Unreadable, TooLarge, Changed };
    struct ImageLoad {
        std::filesystem::path path;
        std::string reason;
        LoadCause cause = LoadCause::Damaged;
    };
    struct UnsupportedFormat {
        std::string text;
    };
    // A system input/output error. os_error is the errno value when the
    // error came from the operating system, 0 for a library's own I/O text.
    struct Io {
        int os_error = 0;
        std::string text;
    };
    struct OutputExists {
        std::filesystem::path path;
    };
    // An output path that names a source of the batch: the image's own
    // (`own`, as when the output folder is the input folder and the name
    // stays), or another image's. Refused before anything is written.
    struct OutputIsSource {
        std::filesystem::path path;  // the source it would replace
        bool own = true;
    };
    struct Processing {
        std::string operation;
        std::string message;
    };
    struct Preset {
        std::string text;
    };
    struct Config {
        std::string text;
    };
    using Variant = std::variant<ImageLoad, UnsupportedFormat, Io, OutputExists, OutputIsSource,
                                 Processing, Preset, Config>;
};

class ZintavelError : public VariantRecord<ZintavelErrorVariants> {
  public:
    using VariantRecord::VariantRecord;

    // Io from an errno value, from a std::error_code, or with a text of its own.
    static ZintavelError io_errno(int err);
    static ZintavelError io(const std::error_code& ec);
    static ZintavelError io_text(std::string text);
    // Io from the current errno.
    static ZintavelError last_os_error();

    std::string message() const;
    // The same in plain words for a person, without paths or library text:
    // "Not an image file", "The file is damaged or incomplete". Both
    // programs show it first and keep message() as the detail.
    std::string plain_text() const;

    friend bool operator==(const ZintavelError& a, const ZintavelError& b) {
        return a.message() == b.message() && a.value().index() == b.value().index();
    }
};

template <typename T>
using Result = std::expected<T, ZintavelError>;

// The text of an I/O error as users see it: "No such file or directory (os error 2)".
std::string io_error_text(int os_error);

}  // namespace zintavel
