// Small value types shared by every module: image formats, quality levels,
// input images and pixel dimensions.
//
// Enumerations that carry behaviour are small classes around a plain enum:
// `ImageFormat::Jpeg` names a value, `switch` works through the conversion,
// and functions such as `ImageFormat::from_extension` are members.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "base/variant_record.hpp"

namespace zintavel {

struct ImageFormatValues {
    enum Value : uint8_t { Jpeg, Png, WebP, Avif, Gif, Tiff, Bmp };
    static constexpr size_t kCount = 7;
    static constexpr std::array<std::string_view, kCount> kNames = {"Jpeg", "Png",  "WebP", "Avif",
                                                                    "Gif",  "Tiff", "Bmp"};
};

class ImageFormat : public PlainEnum<ImageFormat, ImageFormatValues> {
  public:
    using PlainEnum::PlainEnum;

    // Case-insensitive match of an extension without its dot.
    static std::optional<ImageFormat> from_extension(std::string_view ext);
    // The extension written on output, without a dot.
    std::string_view extension() const;

    static constexpr std::array<ImageFormat, kCount> all() {
        return {Jpeg, Png, WebP, Avif, Gif, Tiff, Bmp};
    }
};

struct QualityPresetValues {
    enum Value : uint8_t { Maximum, High, Medium, Low, WebOptimized };
    static constexpr size_t kCount = 5;
    static constexpr std::array<std::string_view, kCount> kNames = {"Maximum", "High", "Medium",
                                                                    "Low", "WebOptimized"};
    static constexpr std::array<OptionName<Value>, 7> kOptions = {{
        {"maximum", Maximum},
        {"max", Maximum},
        {"high", High},
        {"medium", Medium},
        {"med", Medium},
        {"low", Low},
        {"web", WebOptimized},
    }};
};

class QualityPreset : public PlainEnum<QualityPreset, QualityPresetValues> {
  public:
    using PlainEnum::PlainEnum;
};

struct ImageSource {
    std::filesystem::path path;
    std::optional<ImageFormat> original_format;
    // A private file the program wrote itself to hold an image the user has
    // no file of (pasted, downloaded): its output is a new file of the
    // user's, not a copy of this file's mode.
    bool program_file = false;

    // Guesses the format from the extension; never touches the file system.
    static ImageSource from_path(const std::filesystem::path& path);
};

// The read and write bits an output is created with (the umask applies
// after): its source file's, as cp takes them, or for a program file those
// of any new file, 0666.
mode_t output_permissions(mode_t source_mode, bool program_file);

struct Dimensions {
    uint32_t width = 0;
    uint32_t height = 0;
    friend bool operator==(const Dimensions&, const Dimensions&) = default;
};

// The extension of a file name: the text after its last dot, where a dot at
// the very start does not count. Empty optional when there is none.
std::optional<std::string> file_extension(const std::filesystem::path& path);

// True for jpg, jpeg, png, webp, avif, gif, tif, tiff and bmp in any case
// (Unicode lower-casing); false for anything else, the empty text included.
bool is_image_extension(std::string_view ext);

// True when the file name's extension is valid UTF-8 and an image extension.
bool has_image_extension(const std::filesystem::path& path);

}  // namespace zintavel
