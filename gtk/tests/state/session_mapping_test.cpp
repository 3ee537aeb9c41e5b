// Seeding the wizard settings from the session, writing them back at close,
// the window geometry and the version check.
#include "state/model/session_mapping.hpp"

#include <gtest/gtest.h>

namespace zintavel::gtk {
namespace {

// The same session is seeded twice. With remember_settings off its step values are ignored and the
// defaults apply, such as width 1200. overwrite_behavior comes from the app settings either way.
TEST(SessionMapping, SeedsOnlyWhenRemembering) {
    storage::SessionState s;
    s.convert_enabled = true;
    s.convert_format = "Png";
    s.rename_enabled = true;
    s.resize_width = 0;
    config::AppConfig settings;
    settings.overwrite_behavior = config::OverwriteBehavior::Skip;

    settings.remember_settings = false;
    JobConfig off = seed_job_config(s, settings);
    EXPECT_FALSE(off.convert_enabled);
    EXPECT_EQ(off.convert_format, std::nullopt);
    EXPECT_FALSE(off.rename_enabled);
    EXPECT_EQ(off.resize_width, 1200u);
    EXPECT_EQ(off.overwrite_behavior, config::OverwriteBehavior::Skip);

    settings.remember_settings = true;
    JobConfig on = seed_job_config(s, settings);
    EXPECT_TRUE(on.convert_enabled);
    EXPECT_EQ(on.convert_format, ImageFormat::Png);
    EXPECT_TRUE(on.rename_enabled);
    EXPECT_EQ(on.resize_width, 0u);  // a recorded 0 means no resize
    EXPECT_EQ(on.overwrite_behavior, config::OverwriteBehavior::Skip);
}

// Names read from the session must match in case exactly. For formats, "png", "PNG" and "" give no
// format. An unrecognised unit name falls back to Pixels.
TEST(SessionMapping, SeedDefaultsAndExactNames) {
    const config::AppConfig settings;  // remember_settings on
    const JobConfig empty = seed_job_config(storage::SessionState{}, settings);
    EXPECT_TRUE(empty.resize_enabled);
    EXPECT_EQ(empty.resize_width, 1200u);
    EXPECT_EQ(empty.resize_height, 0u);
    EXPECT_TRUE(empty.compress_enabled);
    EXPECT_TRUE(empty.metadata_enabled);
    EXPECT_FALSE(empty.adjustments_enabled);
    EXPECT_EQ(empty.quality_preset, QualityPreset::Medium);
    EXPECT_EQ(empty.metadata_mode, MetadataMode::StripAll);
    EXPECT_EQ(empty.resize_unit, ResizeUnit::Pixels);
    EXPECT_EQ(empty.resize_width_percent, 100u);
    EXPECT_EQ(empty.resize_height_percent, 100u);

    struct Case {
        const char* format;
        std::optional<ImageFormat> expected;
    } cases[] = {{"Bmp", ImageFormat::Bmp},
                 {"WebP", ImageFormat::WebP},
                 {"png", std::nullopt},
                 {"PNG", std::nullopt},
                 {"", std::nullopt}};
    for (const auto& tc : cases) {
        storage::SessionState s;
        s.convert_format = tc.format;
        EXPECT_EQ(seed_job_config(s, settings).convert_format, tc.expected) << tc.format;
    }
    struct UnitCase {
        const char* unit;
        ResizeUnit expected;
    } units[] = {{"Percent", ResizeUnit::Percent},
                 {"Pixels", ResizeUnit::Pixels},
                 {"percent", ResizeUnit::Pixels},
                 {"", ResizeUnit::Pixels}};
    for (const auto& tc : units) {
        storage::SessionState s;
        s.resize_unit = tc.unit;
        EXPECT_EQ(seed_job_config(s, settings).resize_unit, tc.expected) << tc.unit;
    }
    // "webOptimized" differs from the stored spelling "WebOptimized" only by case, so the quality
    // falls back to Medium, while "KeepAll" is accepted as given.
    storage::SessionState s;
    s.quality_preset = "webOptimized";
    s.metadata_mode = "KeepAll";
    const JobConfig c = seed_job_config(s, settings);
    EXPECT_EQ(c.quality_preset, QualityPreset::Medium);
    EXPECT_EQ(c.metadata_mode, MetadataMode::KeepAll);
}

// write_step_values stores each enum by its exact name, and seed_job_config reads those names
// back. Zeros survive the round trip too: a width percent of 0 stays 0 and does not become the
// default 100.
TEST(SessionMapping, StepValuesRoundTripThroughTheSession) {
    JobConfig c;
    c.resize_width = 0;
    c.resize_height = 480;
    c.resize_unit = ResizeUnit::Percent;
    c.resize_width_percent = 0;
    c.resize_height_percent = 35;
    c.convert_enabled = true;
    c.convert_format = ImageFormat::Avif;
    c.quality_preset = QualityPreset::WebOptimized;
    c.metadata_mode = MetadataMode::Privacy;
    c.watermark_enabled = true;
    storage::SessionState s;
    write_step_values(s, c);
    EXPECT_EQ(s.resize_width, 0u);
    EXPECT_EQ(s.resize_unit, "Percent");
    EXPECT_EQ(s.convert_format, "Avif");
    EXPECT_EQ(s.quality_preset, "WebOptimized");
    EXPECT_EQ(s.metadata_mode, "Privacy");
    const JobConfig back = seed_job_config(s, config::AppConfig{});
    EXPECT_EQ(back.resize_height, 480u);
    EXPECT_EQ(back.resize_unit, ResizeUnit::Percent);
    EXPECT_EQ(back.resize_width_percent, 0u);
    EXPECT_EQ(back.resize_height_percent, 35u);
    EXPECT_EQ(back.convert_format, ImageFormat::Avif);
    EXPECT_EQ(back.quality_preset, QualityPreset::WebOptimized);
    EXPECT_EQ(back.metadata_mode, MetadataMode::Privacy);
    EXPECT_TRUE(back.watermark_enabled);

    // Keep Original leaves no format text behind.
    c.convert_format.reset();
    // Writing again with no format clears the stored text, so the earlier "Avif" does not come
    // back on the next seed.
    write_step_values(s, c);
    EXPECT_EQ(s.convert_format, std::nullopt);
}

TEST(SessionMapping, CloseStateKeepsSizeOfMaximisedWindow) {
    storage::SessionState s;
    s.window_width = 1000;
    s.window_height = 800;
    s.rename_enabled = true;
    JobConfig c;
    const std::map<std::string, bool> sections{{"rename-advanced", true}};

    // The geometry is {maximized, width, height}. While maximized only the flag is recorded and
    // the earlier 1000 x 800 is kept. With the remember flag false, rename_enabled in the session
    // is left as it was. The expanded sections replace the stored map whole.
    record_close_state(s, {true, 1920, 1080}, c, false, sections);
    EXPECT_TRUE(s.window_maximized);
    EXPECT_EQ(s.window_width, 1000);
    EXPECT_EQ(s.window_height, 800);
    EXPECT_EQ(s.rename_enabled, true);  // not remembering: step values stay
    EXPECT_EQ(s.expanded_sections, sections);

    // With the remember flag true, the default config's rename_enabled (false) overwrites the
    // session's. The empty map clears the sections.
    record_close_state(s, {false, 1200, 0}, c, true, {});
    EXPECT_FALSE(s.window_maximized);
    EXPECT_EQ(s.window_width, 1000);  // a zero height records nothing
    EXPECT_EQ(s.rename_enabled, false);
    EXPECT_TRUE(s.expanded_sections.empty());

    record_close_state(s, {false, 1400, 900}, c, true, {});
    EXPECT_EQ(s.window_width, 1400);
    EXPECT_EQ(s.window_height, 900);
}

// Each side the session lacks falls back on its own, to 900 wide or 700 high.
TEST(SessionMapping, DefaultWindowSize) {
    storage::SessionState s;
    EXPECT_EQ(default_window_size(s), (std::pair<int, int>{900, 700}));
    s.window_width = 1400;
    EXPECT_EQ(default_window_size(s), (std::pair<int, int>{1400, 700}));
}

// In every case the recorded version ends up as "0.1.0". A save is asked for unless that exact
// version was already recorded. "What's new" shows only for a non-empty older version, and only
// once first run is complete. An empty string is treated like a first start.
TEST(SessionMapping, VersionCheck) {
    struct Case {
        std::optional<std::string> recorded;
        bool first_run_complete;
        bool save;
        bool whats_new;
    } cases[] = {
        {std::nullopt, true, true, false},  // first start
        {"", true, true, false},           {"0.0.9", true, true, true},
        {"0.0.9", false, true, false},     {"0.1.0", true, false, false},
    };
    for (const auto& tc : cases) {
        storage::SessionState s;
        s.last_seen_version = tc.recorded;
        const VersionCheck check = check_version(s, tc.first_run_complete);
        EXPECT_EQ(check.save, tc.save) << tc.recorded.value_or("none");
        EXPECT_EQ(check.show_whats_new, tc.whats_new) << tc.recorded.value_or("none");
        EXPECT_EQ(s.last_seen_version, "0.1.0");
    }
}

}  // namespace
}  // namespace zintavel::gtk
