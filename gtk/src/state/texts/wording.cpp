/*
 * Shared wording helpers: counted nouns, the skipped-images line, the larger-size comparison, and
 * format labels drawn from the engine's format table.
 */
#include "state/texts/wording.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <vector>

#include "base/formats.hpp"

namespace zintavel::gtk {

std::string count_of(size_t n, std::string_view one, std::string_view many) {
    if (n == 1) return fmt::format("1 {}", one);
    // With no `many` given, an s is appended to `one`. For example, count_of(0, "file") gives "0
    // files".
    if (many.empty()) return fmt::format("{} {}s", n, one);
    return fmt::format("{} {}", n, many);
}

std::string skipped_text(size_t skipped) {
    return fmt::format("{} skipped ({})", count_of(skipped, "image"),
                       skipped == 1 ? "already exists" : "already exist");
}

std::optional<std::string> growth_text(uint64_t input_bytes, uint64_t output_bytes) {
    // Equal sizes do not count as larger. For example, 100 to 460 bytes gives a ratio of 4.6,
    // shown as "4.6× larger".
    if (input_bytes == 0 || output_bytes <= input_bytes) return std::nullopt;
    const double ratio = static_cast<double>(output_bytes) / static_cast<double>(input_bytes);
    if (ratio >= 2.0) return fmt::format("{:.1f}× larger", ratio);
    // Below twice the size, the rounded percent is floored at 1. For example, 1000 to 1004 bytes
    // shows "1% larger" rather than "0% larger".
    return fmt::format("{:.0f}% larger", std::max(1.0, (ratio - 1.0) * 100.0));
}

std::string readable_formats_text() {
    std::vector<std::string_view> labels;
    for (const FormatInfo& info : FormatInfo::all())
        if (info.readable) labels.push_back(info.label);
    std::string text = "Reads ";
    for (size_t i = 0; i < labels.size(); ++i) {
        // Each label after the first is preceded by a comma, or by " and " before the last one.
        // For example, three labels read "A, B and C".
        if (i > 0) text += i + 1 == labels.size() ? " and " : ", ";
        text += labels[i];
    }
    return text + " images";
}

std::string_view format_display_text(ImageFormat format) {
    return FormatInfo::of(format).label;
}

}  // namespace zintavel::gtk
