// The quality level and the per-format values: the page's rows and job
// assembly's preset test must agree, so what the slider shows is what the
// batch encodes.
#include "state/forms/quality_levels.hpp"

#include <gtest/gtest.h>

#include <set>

#include "state/job/batch_job.hpp"
#include "state/model/session_mapping.hpp"

namespace zintavel::gtk {
namespace {

// What job assembly makes of the settings' compression.
CompressConfig job_compress(const JobConfig& config) {
    return *build_processing_job({"/in/a.jpg"}, std::nullopt, config).compress;
}

TEST(QualityLevels, RowsOfEachPosition) {
    struct Case {
        uint32_t level;
        QualityPreset preset;
        FormatQualities values;
        const char* description_starts;
    };
    const Case cases[] = {
        {1, QualityPreset::Low, {55, 6, 50, 3, 35, 8}, "Low - "},
        {2, QualityPreset::Low, {64, 5, 61, 3, 43, 7}, "Low+ - "},
        {3, QualityPreset::Medium, {72, 4, 72, 4, 50, 6}, "Medium - "},
        {4, QualityPreset::Medium, {78, 4, 78, 4, 56, 6}, "Medium+ - "},
        {5, QualityPreset::High, {85, 3, 85, 5, 63, 6}, "High - "},
        {6, QualityPreset::High, {89, 3, 89, 5, 69, 5}, "High+ - "},
        {7, QualityPreset::Maximum, {92, 2, 92, 6, 74, 5}, "Near Maximum - "},
        {8, QualityPreset::Maximum, {95, 2, 95, 6, 80, 4}, "Maximum - "},
        {0, QualityPreset::Maximum, {95, 2, 95, 6, 80, 4}, "Maximum - "},
        {9, QualityPreset::Maximum, {95, 2, 95, 6, 80, 4}, "Maximum - "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        EXPECT_EQ(level_preset(c.level), c.preset);
        EXPECT_EQ(level_qualities(c.level), c.values);
        EXPECT_EQ(quality_description(c.level).rfind(c.description_starts, 0), 0u);
    }
}

// Every position, once written, is shown again at that position and builds
// the job the sliders show: the preset for 1, 3, 5, 8, exact values otherwise.
TEST(QualityLevels, WrittenLevelRoundTripsAndMatchesTheJob) {
    std::set<std::tuple<int, int, int, int, int, int>> distinct;
    for (uint32_t level = kQualityLevelMin; level <= kQualityLevelMax; ++level) {
        SCOPED_TRACE(level);
        JobConfig c;
        apply_quality_level(c, level);
        EXPECT_EQ(matching_level(c), level);
        const auto q = qualities_of(c);
        distinct.insert({q.jpeg_quality, q.png_level, q.webp_quality, q.webp_effort, q.avif_quality,
                         q.avif_speed});
        const CompressConfig job = job_compress(c);
        const bool preset_position = level == 1 || level == 3 || level == 5 || level == 8;
        if (preset_position) {
            ASSERT_TRUE(job.is<CompressConfig::Preset>());
            EXPECT_EQ(job.get_if<CompressConfig::Preset>()->level, level_preset(level));
        } else {
            const auto* custom = job.get_if<CompressConfig::Custom>();
            ASSERT_NE(custom, nullptr);
            EXPECT_EQ(custom->jpeg_quality, q.jpeg_quality);
            EXPECT_EQ(custom->png_level, q.png_level);
            EXPECT_EQ(custom->webp_quality, float(q.webp_quality));
            EXPECT_EQ(custom->avif_quality, float(q.avif_quality));
        }
    }
    EXPECT_EQ(distinct.size(), kQualityLevelMax);
}

TEST(QualityLevels, HandTunedValuesLeaveTheLevel) {
    JobConfig c;
    set_quality_level(c, QualityPreset::High);
    EXPECT_EQ(matching_level(c), 5u);
    c.png_level = 6;  // a hand-tuned PNG level leaves the level and reaches the job
    EXPECT_EQ(matching_level(c), std::nullopt);
    EXPECT_EQ(job_compress(c), CompressConfig(CompressConfig::Custom{85, 6, 85.0f, 63.0f}));
    c.png_level = 3;
    c.webp_effort = 6;
    EXPECT_EQ(matching_level(c), std::nullopt);
    EXPECT_TRUE(job_compress(c).is<CompressConfig::Custom>());

    // WebOptimized arrives from a preset: shown at 1 as hand-tuned.
    set_quality_level(c, QualityPreset::WebOptimized);
    EXPECT_EQ(job_compress(c), CompressConfig(CompressConfig::Preset{QualityPreset::WebOptimized}));
    EXPECT_EQ(matching_level(c), std::nullopt);
    EXPECT_EQ(preset_level(QualityPreset::WebOptimized), 1u);
    EXPECT_EQ(preset_level(QualityPreset::Medium), 3u);
}

// The saved level arrives with its values: a window opened with High encodes High.
TEST(QualityLevels, SeededSettingsCarryTheLevelsValues) {
    storage::SessionState session;
    config::AppConfig settings;
    session.quality_preset = "High";
    EXPECT_EQ(qualities_of(seed_job_config(session, settings)),
              preset_qualities(QualityPreset::High));
    session.quality_preset.reset();
    EXPECT_EQ(matching_level(seed_job_config(session, settings)), 3u);
    settings.remember_settings = false;
    session.quality_preset = "Maximum";
    const JobConfig c = seed_job_config(session, settings);
    EXPECT_EQ(c.quality_preset, QualityPreset::Medium);
    EXPECT_EQ(job_compress(c), CompressConfig(CompressConfig::Preset{QualityPreset::Medium}));
}

}  // namespace
}  // namespace zintavel::gtk
