/*
 * Implements the ImageFormat and extension helpers on top of the format table. Extensions are
 * looked up in the FormatInfo entries, and the path helpers split off the extension before any
 * lookup.
 */
#include "base/types.hpp"

#include "base/formats.hpp"
#include "base/text.hpp"

namespace zintavel {

std::optional<ImageFormat> ImageFormat::from_extension(std::string_view ext) {
    const std::string lower = unicode_lower(ext);
    for (const FormatInfo& f : FormatInfo::all())
        for (std::string_view e : f.extensions)
            if (lower == e) return f.format;
    return std::nullopt;
}

std::string_view ImageFormat::extension() const {
    return FormatInfo::of(*this).extensions.front();
}

std::optional<std::string> file_extension(const std::filesystem::path& path) {
    const std::string name = path.filename().native();
    const auto dot = name.rfind('.');
    // A dot at index 0 starts a hidden-file name, not an extension: ".png" gives none, while
    // "a.tar.gz" gives "gz".
    if (dot == std::string::npos || dot == 0) return std::nullopt;
    return name.substr(dot + 1);
}

bool is_image_extension(std::string_view ext) {
    return ImageFormat::from_extension(ext).has_value();
}

bool has_image_extension(const std::filesystem::path& path) {
    auto ext = file_extension(path.filename());
    // An extension that is not valid UTF-8 is rejected here, before any lower-casing.
    return ext && is_valid_utf8(*ext) && is_image_extension(*ext);
}

ImageSource ImageSource::from_path(const std::filesystem::path& path) {
    ImageSource src{path, std::nullopt};
    if (auto ext = file_extension(path); ext && is_valid_utf8(*ext))
        src.original_format = ImageFormat::from_extension(*ext);
    return src;
}

mode_t output_permissions(mode_t source_mode, bool program_file) {
    // Example: a 0755 source gives 0644, and a program file gives 0666 whatever source_mode holds.
    return program_file ? mode_t{0666} : source_mode & 0666;
}

}  // namespace zintavel
