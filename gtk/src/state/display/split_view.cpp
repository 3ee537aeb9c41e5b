/*
 * Pure helpers for the split view. The divider is a fraction of the view width, kept within
 * kDividerMin..kDividerMax. The cover fit turns view size, image size and pan into a scale and an
 * origin. The caption helpers format sizes and savings.
 */
#include "state/display/split_view.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "base/formats.hpp"
#include "base/text.hpp"

namespace zintavel::gtk {

double clamp_divider(double position) {
    // NaN would pass through std::clamp unchanged, so it resets to the centre.
    if (std::isnan(position)) return 0.5;
    return std::clamp(position, kDividerMin, kDividerMax);
}

double divider_after_key(double position, DividerKey key) {
    switch (key) {
        case DividerKey::Centre:
            return 0.5;
        case DividerKey::Left:
            // Each press moves 0.02 of the width: 0.06 moves left to 0.04, which clamps to 0.05.
            return clamp_divider(position - 0.02);
        case DividerKey::Right:
            return clamp_divider(position + 0.02);
    }
    return position;
}

std::string divider_value_text(double position) {
    // Whole percents that always sum to 100: 0.484 gives 48 and 52.
    const int original = static_cast<int>(std::lround(clamp_divider(position) * 100));
    return fmt::format("{}% original, {}% compressed", original, 100 - original);
}

bool grabs_divider(double x, double width, double position) {
    return std::abs(x - width * position) < kDividerGrab;
}

Vec2 clamp_pan(Vec2 pan, Vec2 limit) {
    return {std::clamp(pan.x, -limit.x, limit.x), std::clamp(pan.y, -limit.y, limit.y)};
}

CoverFit cover_fit(double width, double height, double iw, double ih, Vec2 pan) {
    CoverFit fit;
    // A zero or negative image size keeps scale 1, no pan limit and origin 0, 0.
    if (iw <= 0 || ih <= 0) return fit;
    // The larger ratio makes the image cover both axes. Example: a 400 x 300 view and an 800 x 400
    // image give scale 0.75, so the image is 600 x 300 and the limit is (100, 0). A pan of (150,
    // 20) clamps to (100, 0), which puts the origin at (0, 0).
    fit.scale = std::max(width / iw, height / ih);
    const double sw = iw * fit.scale, sh = ih * fit.scale;
    fit.limit = {std::max((sw - width) / 2, 0.0), std::max((sh - height) / 2, 0.0)};
    const Vec2 p = clamp_pan(pan, fit.limit);
    fit.origin = {(width - sw) / 2 + p.x, (height - sh) / 2 + p.y};
    return fit;
}

bool original_tag_fits(double divider_x) {
    return divider_x > 60;
}

bool compressed_tag_fits(double width, double divider_x) {
    return width - divider_x > 80;
}

std::string saving_text(uint64_t before_size, uint64_t after_size) {
    const double x =
        before_size == 0
            ? 0.0
            : (1.0 - static_cast<double>(after_size) / static_cast<double>(before_size)) * 100.0;
    if (x >= 0) return fmt::format("-{:.0f}%", x);
    return fmt::format("+{:.0f}%", -x);
}

std::string preview_label(ImageFormat format, uint8_t quality) {
    return fmt::format("{} {}{}", FormatInfo::of(format).label,
                       format == ImageFormat::Png ? 'L' : 'Q', quality);
}

std::string written_size_caption(std::string_view label, uint64_t estimated_bytes,
                                 uint64_t source_bytes) {
    return fmt::format("{}: about {} ({})", label, format_size(estimated_bytes),
                       saving_text(source_bytes, estimated_bytes));
}

}  // namespace zintavel::gtk
