#include "state/texts/wording.hpp"

#include <fmt/format.h>

#include "base/formats.hpp"

namespace zintavel::gtk {

std::string count_of(size_t n, std::string_view one, std::string_view many) {
    if (n == 1) return fmt::format("1 {}", one);
    if (many.empty()) return fmt::format("{} {}s", n, one);
    return fmt::format("{} {}", n, many);
}

std::string_view format_display_text(ImageFormat format) {
    return FormatInfo::of(format).label;
}

}  // namespace zintavel::gtk
