// Small value types shared by every module: image formats, quality levels,
// input images and pixel dimensions.
//
// Enumerations that carry behaviour are small classes around a plain enum:
// `ImageFormat::Jpeg` names a value, `switch` works through the conversion,
// and functions such as `ImageFormat::from_extension` are members.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace zintavel {

class ImageFormat {
  public:
    enum Value : uint8_t { Jpeg, Png, WebP, Avif, Gif, Tiff, Bmp };
    static constexpr size_t kCount = 7;

    constexpr ImageFormat(Value v) : v_(v) {}
    constexpr operator Value() const { return v_; }

    // Case-insensitive match of an extension without its dot.
    static std::optional<ImageFormat> from_extension(std::string_view ext);
    // The extension written on output, without a dot.
    std::string_view extension() const;
    // The variant name, used in JSON and debug texts.
    std::string_view name() const;
    static std::optional<ImageFormat> from_name(std::string_view name);

    static constexpr std::array<ImageFormat, kCount> all() {
        return {Jpeg, Png, WebP, Avif, Gif, Tiff, Bmp};
    }
    static constexpr std::array<std::string_view, kCount> kNames = {"Jpeg", "Png",  "WebP", "Avif",
                                                                    "Gif",  "Tiff", "Bmp"};

  private:
    Value v_;
};

class QualityPreset {
  public:
    enum Value : uint8_t { Maximum, High, Medium, Low, WebOptimized };
    static constexpr size_t kCount = 5;

    constexpr QualityPreset(Value v) : v_(v) {}
    constexpr operator Value() const { return v_; }

    std::string_view name() const { return kNames[v_]; }
    static std::optional<QualityPreset> from_name(std::string_view name);

    static constexpr std::array<std::string_view, kCount> kNames = {"Maximum", "High", "Medium",
                                                                    "Low", "WebOptimized"};

  private:
    Value v_;
};

struct ImageSource {
    std::filesystem::path path;
    std::optional<ImageFormat> original_format;

    // Guesses the format from the extension; never touches the file system.
    static ImageSource from_path(const std::filesystem::path& path);
};

struct Dimensions {
    uint32_t width = 0;
    uint32_t height = 0;
    friend bool operator==(const Dimensions&, const Dimensions&) = default;
};

// The extension of a file name: the text after its last dot, where a dot at
// the very start does not count. Empty optional when there is none.
std::optional<std::string> file_extension(const std::filesystem::path& path);

}  // namespace zintavel
