/*
 * Turns the Adjustments page's stored codes and numbers into engine settings. Drop-down codes out
 * of range fall back to none, and slider and padding inputs are clamped to their stored ranges.
 * The job's fields map to an AdjustmentsConfig for a batch, given only when the step is on and
 * something has an effect. The preview always gets one, with rotation and flip and padding capped.
 */
#include "state/adjustments_form.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace zintavel::gtk::adjustments_form {

// Codes at or above the enum's count fall back to None.
Rotation rotation_of(uint32_t code) {
    return code < Rotation::kCount ? Rotation(static_cast<Rotation::Value>(code))
                                   : Rotation(Rotation::None);
}

Flip flip_of(uint32_t code) {
    return code < Flip::kCount ? Flip(static_cast<Flip::Value>(code)) : Flip(Flip::None);
}

// Code 0 means no fixed ratio; codes 1..7 index the table shifted by one, so code 4 gives 16:9.
std::optional<std::pair<double, double>> crop_ratio_of(uint32_t code) {
    static constexpr std::array<std::pair<double, double>, 7> kRatios = {{
        {1, 1},
        {4, 3},
        {3, 2},
        {16, 9},
        {9, 16},
        {3, 4},
        {2, 3},
    }};
    if (code == 0 || code > kRatios.size()) return std::nullopt;
    return kRatios[code - 1];
}

// std::round rounds half away from zero: 42.5 gives 43, -42.5 gives -43 and 150 gives 100.
int32_t slider_value(double value) {
    if (std::isnan(value)) return 0;
    return static_cast<int32_t>(std::clamp(std::round(value), -100.0, 100.0));
}

// 12.9 gives 12, -3 gives 0, and anything above 500 gives 500.
uint32_t padding_value(double value) {
    if (std::isnan(value) || value <= 0) return 0;
    return static_cast<uint32_t>(std::min(std::trunc(value), 500.0));
}

AdjustmentsConfig adjustments_config(const JobConfig& config) {
    AdjustmentsConfig out;
    out.crop_aspect_ratio = crop_ratio_of(config.crop_aspect_ratio);
    out.brightness = config.brightness;
    out.contrast = config.contrast;
    out.saturation = config.saturation;
    out.canvas_padding = config.canvas_padding;
    out.sharpen = config.sharpen;
    out.grayscale = config.grayscale;
    out.sepia = config.sepia;
    out.trim_whitespace = config.trim_whitespace;
    return out;
}

std::optional<AdjustmentsConfig> adjustments_for_job(const JobConfig& config) {
    if (!config.adjustments_enabled) return std::nullopt;
    AdjustmentsConfig out = adjustments_config(config);
    if (!out.is_active()) return std::nullopt;
    return out;
}

AdjustmentsPreview preview_settings(const JobConfig& config) {
    AdjustmentsPreview out;
    out.rotation = rotation_of(config.rotation);
    out.flip = flip_of(config.flip);
    out.adjustments = adjustments_config(config);
    // A stored padding of 350 previews as 200.
    out.adjustments.canvas_padding = std::min(out.adjustments.canvas_padding, kPreviewPaddingLimit);
    return out;
}

}  // namespace zintavel::gtk::adjustments_form
