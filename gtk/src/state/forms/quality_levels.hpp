// The eight positions of the Compress step's quality slider and the
// per-format encoder values each stands for. The positions named after a
// preset hold that preset's values (the core's quality_level_values), so a
// level chosen and left alone runs as that preset; the positions between
// hold values of their own, which the job takes as they are.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/types.hpp"
#include "state/job/batch_job.hpp"
#include "state/model/app_state.hpp"

namespace zintavel::gtk {

// The six per-format values of JobConfig.
struct FormatQualities {
    uint8_t jpeg_quality = 0;
    uint8_t png_level = 0;
    uint8_t webp_quality = 0;
    uint8_t webp_effort = 0;
    uint8_t avif_quality = 0;
    uint8_t avif_speed = 0;
    friend bool operator==(const FormatQualities&, const FormatQualities&) = default;
};

inline constexpr uint32_t kQualityLevelMin = 1;
inline constexpr uint32_t kQualityLevelMax = 8;

// The values a preset stands for: the core's row.
FormatQualities preset_qualities(QualityPreset preset);

// The preset a slider position is labelled with; positions outside 1..8 read as 8.
QualityPreset level_preset(uint32_t level);
// The values of a slider position: 1, 3, 5 and 8 are the Low, Medium, High
// and Maximum rows; 2, 4, 6 and 7 lie between their neighbours.
FormatQualities level_qualities(uint32_t level);
// The position a preset opens at: Maximum 8, High 5, Medium 3, Low and WebOptimized 1.
uint32_t preset_level(QualityPreset preset);
// The description under the slider.
std::string quality_description(uint32_t level);
// Shown instead when the per-format values were tuned away from every level.
inline constexpr const char* kCustomQualityDescription =
    "Custom - the per-format values below were set individually.";

FormatQualities qualities_of(const JobConfig& config);
// Writes a position: its preset label and all six values.
void apply_quality_level(JobConfig& config, uint32_t level);

// The slider position that shows `config`: the level whose values it holds,
// else none (the values were tuned by hand).
std::optional<uint32_t> matching_level(const JobConfig& config);

}  // namespace zintavel::gtk
