// The Adjustments page's values without widgets: the drop-down codes to the
// engine's rotation, flip and crop ratio, the slider and padding fields as
// stored, and the settings a batch and the preview hand to the engine.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "records/operation_settings.hpp"
#include "state/app_state.hpp"

namespace zintavel::gtk::adjustments_form {

// Drop-down codes: 0 None, 1 90 clockwise, 2 180, 3 270 clockwise, 4
// Auto-orient; anything else None.
Rotation rotation_of(uint32_t code);
// 1 Horizontal, 2 Vertical, anything else None.
Flip flip_of(uint32_t code);
// Width and height parts of crop code 1..7; none for 0 and unknown codes.
std::optional<std::pair<double, double>> crop_ratio_of(uint32_t code);

// A colour slider's value as stored: rounded half away from zero into
// -100..100; not-a-number counts as 0.
int32_t slider_value(double value);
// The padding field's value as stored: cut toward zero, at least 0.
uint32_t padding_value(double value);

// Every adjustment of the fields, neutral ones included.
AdjustmentsConfig adjustments_config(const JobConfig& config);
// What a batch applies: none while the step is off or nothing has an effect.
std::optional<AdjustmentsConfig> adjustments_for_job(const JobConfig& config);

// The preview pads by at most this many pixels.
inline constexpr uint32_t kPreviewPaddingLimit = 200;

// What the preview applies to its reduced copy, whether or not the step is on.
struct AdjustmentsPreview {
    Rotation rotation = Rotation::None;
    Flip flip = Flip::None;
    AdjustmentsConfig adjustments;
};
AdjustmentsPreview preview_settings(const JobConfig& config);

}  // namespace zintavel::gtk::adjustments_form
