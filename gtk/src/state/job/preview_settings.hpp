// The settings each live preview hands to the engine, read off the job a
// batch would run with the same JobConfig, so a preview never shows what
// the job does not do.
#pragma once

#include <optional>

#include "records/operation_settings.hpp"
#include "state/model/app_state.hpp"

namespace zintavel::gtk::preview_settings {

// The resize of the job with the step on; none when both sizes are 0.
struct ResizeSettings {
    std::optional<ResizeConfig> resize;
    ResizeAlgorithm algorithm = ResizeAlgorithm::Lanczos3;
};
ResizeSettings resize(const JobConfig& config);

// The preview pads by at most this many pixels.
inline constexpr uint32_t kPaddingLimit = 200;

// Orientation and adjustments of the job with the step on (neutral ones
// included), the padding limited for the preview.
struct AdjustmentsSettings {
    Rotation rotation = Rotation::None;
    Flip flip = Flip::None;
    AdjustmentsConfig adjustments;
};
AdjustmentsSettings adjustments(const JobConfig& config);

// The job's watermark: none while the step is off, for an empty text or an
// image watermark without a logo.
std::optional<WatermarkConfig> watermark(const JobConfig& config);

// The watermark and the resize before it: the batch lays the watermark out
// on the resized image, so the preview scales it from that size.
struct WatermarkSettings {
    std::optional<WatermarkConfig> watermark;
    std::optional<ResizeConfig> resize;
};
WatermarkSettings watermark_preview(const JobConfig& config);

}  // namespace zintavel::gtk::preview_settings
