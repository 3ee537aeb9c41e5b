#include "state/texts/wording.hpp"

#include <fmt/format.h>

namespace zintavel::gtk {

std::string count_of(size_t n, std::string_view one, std::string_view many) {
    if (n == 1) return fmt::format("1 {}", one);
    if (many.empty()) return fmt::format("{} {}s", n, one);
    return fmt::format("{} {}", n, many);
}

std::string_view format_display_text(ImageFormat format) {
    switch (format) {
        case ImageFormat::Jpeg:
            return "JPEG";
        case ImageFormat::Png:
            return "PNG";
        case ImageFormat::WebP:
            return "WebP";
        case ImageFormat::Avif:
            return "AVIF";
        case ImageFormat::Gif:
            return "GIF";
        case ImageFormat::Tiff:
            return "TIFF";
        case ImageFormat::Bmp:
            return "BMP";
    }
    return {};
}

}  // namespace zintavel::gtk
