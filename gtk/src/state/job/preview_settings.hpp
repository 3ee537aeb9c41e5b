// The settings each live preview hands to the engine, read off the job a
// batch would run with the same JobConfig, so a preview never shows what
// the job does not do.
#pragma once

#include <optional>

#include "records/operation_settings.hpp"
#include "state/model/app_state.hpp"

namespace zintavel::gtk::preview_settings {

// The job's own rotation and flip (none while the Adjustments step is off),
// which a batch applies once the photo is upright.
struct JobTurn {
    Rotation rotation = Rotation::None;
    Flip flip = Flip::None;
};
JobTurn job_turn(const JobConfig& config);

// The resize of the job with the step on; none when both sizes are 0. The
// turn before it decides which sides it works on.
struct ResizeSettings {
    std::optional<ResizeConfig> resize;
    ResizeAlgorithm algorithm = ResizeAlgorithm::Lanczos3;
    JobTurn turn;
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

// The watermark and the turn and resize before it: the batch lays the
// watermark out on the turned, resized image, so the preview draws it there.
struct WatermarkSettings {
    std::optional<WatermarkConfig> watermark;
    std::optional<ResizeConfig> resize;
    JobTurn turn;
};
WatermarkSettings watermark_preview(const JobConfig& config);

}  // namespace zintavel::gtk::preview_settings
