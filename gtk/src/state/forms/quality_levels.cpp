/*
 * Maps the eight slider positions to a preset label, six per-format encoder values and a
 * description, and maps a job's values back to a position. The kLevels table is read through
 * level_row by level_preset, level_qualities and quality_description. apply_quality_level writes
 * one row into a JobConfig, and matching_level searches the table for the values a JobConfig holds
 * now.
 */
#include "state/forms/quality_levels.hpp"

#include <array>

namespace zintavel::gtk {

FormatQualities preset_qualities(QualityPreset preset) {
    const QualityLevelValues row = quality_level_values(preset);
    // The brace order must follow FormatQualities' field order, since the initialisation is
    // positional.
    return {row.jpeg_quality, row.png_level,    row.webp_quality,
            row.webp_effort,  row.avif_quality, row.avif_speed};
}

namespace {

struct Level {
    QualityPreset preset;
    FormatQualities values;
    const char* description;
};

// Positions 1..8. The in-between positions get values of their own, so no
// two positions encode alike.
const std::array<Level, kQualityLevelMax> kLevels = {{
    {QualityPreset::Low, preset_qualities(QualityPreset::Low),
     "Low - ~50-60% smaller files. Visible quality loss. Good for email attachments and quick "
     "sharing."},
    {QualityPreset::Low,
     {64, 5, 61, 3, 43, 7},
     "Low+ - ~45-55% smaller files. Slightly better than Low, still compact."},
    {QualityPreset::Medium, preset_qualities(QualityPreset::Medium),
     "Medium - ~30-40% smaller files. Good balance of quality and size. Recommended for most "
     "uses."},
    {QualityPreset::Medium,
     {78, 4, 78, 4, 56, 6},
     "Medium+ - ~25-35% smaller files. A step above Medium with better detail retention."},
    {QualityPreset::High, preset_qualities(QualityPreset::High),
     "High - ~15-25% smaller files. Minimal quality loss. Good for printing and high-quality "
     "output."},
    {QualityPreset::High,
     {89, 3, 89, 5, 69, 5},
     "High+ - ~10-20% smaller files. Very good quality with modest size reduction."},
    {QualityPreset::Maximum,
     {92, 2, 92, 6, 74, 5},
     "Near Maximum - ~5-15% smaller files. Excellent quality, nearly indistinguishable from "
     "original."},
    {QualityPreset::Maximum, preset_qualities(QualityPreset::Maximum),
     "Maximum - ~5-10% smaller files. Best possible quality, largest files. Archival and "
     "professional use."},
}};

const Level& level_row(uint32_t level) {
    // Positions are 1-based, and anything outside 1..8 falls back to the last row rather than
    // indexing out of range. For example, level 0 gets position 8's values, label and description.
    if (level < kQualityLevelMin || level > kQualityLevelMax) return kLevels.back();
    return kLevels[level - 1];
}

}  // namespace

QualityPreset level_preset(uint32_t level) {
    return level_row(level).preset;
}

FormatQualities level_qualities(uint32_t level) {
    return level_row(level).values;
}

uint32_t preset_level(QualityPreset preset) {
    switch (preset) {
        case QualityPreset::Maximum:
            return 8;
        case QualityPreset::High:
            return 5;
        case QualityPreset::Medium:
            return 3;
        case QualityPreset::Low:
        case QualityPreset::WebOptimized:
            return 1;
    }
    // Reached only for a preset value that is none of the listed enumerators; such a value opens
    // at position 3.
    return 3;
}

std::string quality_description(uint32_t level) {
    return level_row(level).description;
}

FormatQualities qualities_of(const JobConfig& c) {
    return {c.jpeg_quality, c.png_level,    c.webp_quality,
            c.webp_effort,  c.avif_quality, c.avif_speed};
}

namespace {
void write_qualities(JobConfig& c, const FormatQualities& q) {
    c.jpeg_quality = q.jpeg_quality;
    c.png_level = q.png_level;
    c.webp_quality = q.webp_quality;
    c.webp_effort = q.webp_effort;
    c.avif_quality = q.avif_quality;
    c.avif_speed = q.avif_speed;
}
}  // namespace

void apply_quality_level(JobConfig& config, uint32_t level) {
    // The label is written with the values. The in-between positions carry a neighbour's preset: 2
    // is Low, 4 Medium, 6 High and 7 Maximum.
    config.quality_preset = level_preset(level);
    write_qualities(config, level_qualities(level));
}

std::optional<uint32_t> matching_level(const JobConfig& config) {
    const FormatQualities held = qualities_of(config);
    // The stored label decides between positions of equal values (none today).
    const uint32_t labelled = preset_level(config.quality_preset);
    if (level_qualities(labelled) == held) return labelled;
    // The scan runs when the label's own position does not hold these values. For example, a job
    // labelled Medium holding position 4's values fails at 3, and the scan finds 4.
    for (uint32_t level = kQualityLevelMin; level <= kQualityLevelMax; ++level)
        if (level_qualities(level) == held) return level;
    // None of the eight rows matches, so the values were edited per format.
    return std::nullopt;
}

}  // namespace zintavel::gtk
