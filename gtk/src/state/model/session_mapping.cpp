/*
 * Maps between the saved session, the app settings and the JobConfig a window works on.
 * seed_job_config builds the starting config. At close, record_close_state writes the geometry and
 * expanded sections into the session, plus the step values through write_step_values when
 * remembering is on. check_version compares the stored version with the build's and records the
 * new one.
 */
#include "state/model/session_mapping.hpp"

#include "state/job/batch_job.hpp"

namespace zintavel::gtk {

JobConfig seed_job_config(const storage::SessionState& s, const config::AppConfig& settings) {
    JobConfig c;
    c.overwrite_behavior = settings.overwrite_behavior;
    // The per-format values follow the level, so the job encodes what the
    // Compress step shows.
    if (!settings.remember_settings) {
        // With remembering off, only the overwrite behaviour and the default level's per-format
        // values differ from a fresh JobConfig.
        set_quality_level(c, c.quality_preset);
        return c;
    }
    // Missing session values fall back to defaults: resize on at 1200 by 0 pixels and 100 percent,
    // compress and metadata on, and the others off. Names that no longer parse become Pixels,
    // Medium or StripAll, while an unknown format gives no format.
    c.resize_enabled = s.resize_enabled.value_or(true);
    c.resize_width = s.resize_width.value_or(1200);
    c.resize_height = s.resize_height.value_or(0);
    if (s.resize_unit)
        c.resize_unit = ResizeUnit::from_name(*s.resize_unit).value_or(ResizeUnit::Pixels);
    c.resize_width_percent = s.resize_width_percent.value_or(100);
    c.resize_height_percent = s.resize_height_percent.value_or(100);
    c.adjustments_enabled = s.adjustments_enabled.value_or(false);
    c.convert_enabled = s.convert_enabled.value_or(false);
    c.convert_format = s.convert_format ? ImageFormat::from_name(*s.convert_format) : std::nullopt;
    c.compress_enabled = s.compress_enabled.value_or(true);
    if (s.quality_preset)
        c.quality_preset =
            QualityPreset::from_name(*s.quality_preset).value_or(QualityPreset::Medium);
    // Runs after the level is read, so the per-format values match a level restored from the
    // session.
    set_quality_level(c, c.quality_preset);
    c.metadata_enabled = s.metadata_enabled.value_or(true);
    if (s.metadata_mode)
        c.metadata_mode =
            MetadataMode::from_name(*s.metadata_mode).value_or(MetadataMode::StripAll);
    c.watermark_enabled = s.watermark_enabled.value_or(false);
    c.rename_enabled = s.rename_enabled.value_or(false);
    return c;
}

void write_step_values(storage::SessionState& s, const JobConfig& c) {
    s.resize_enabled = c.resize_enabled;
    s.resize_width = c.resize_width;
    s.resize_height = c.resize_height;
    s.resize_unit = std::string(c.resize_unit.name());
    s.resize_width_percent = c.resize_width_percent;
    s.resize_height_percent = c.resize_height_percent;
    s.adjustments_enabled = c.adjustments_enabled;
    s.convert_enabled = c.convert_enabled;
    s.convert_format =
        c.convert_format ? std::optional<std::string>(c.convert_format->name()) : std::nullopt;
    s.compress_enabled = c.compress_enabled;
    s.quality_preset = std::string(c.quality_preset.name());
    s.metadata_enabled = c.metadata_enabled;
    s.metadata_mode = std::string(c.metadata_mode.name());
    s.watermark_enabled = c.watermark_enabled;
    s.rename_enabled = c.rename_enabled;
}

void record_close_state(storage::SessionState& s, const WindowGeometry& g, const JobConfig& c,
                        bool remember_settings,
                        const std::map<std::string, bool>& expanded_sections) {
    s.window_maximized = g.maximized;
    // A maximised window, or a non-positive size, leaves the stored size as it was.
    if (!g.maximized && g.width > 0 && g.height > 0) {
        s.window_width = g.width;
        s.window_height = g.height;
    }
    // With remembering off, the step values already in the session stay as they were.
    if (remember_settings) write_step_values(s, c);
    s.expanded_sections = expanded_sections;
}

std::pair<int, int> default_window_size(const storage::SessionState& s) {
    return {s.window_width.value_or(900), s.window_height.value_or(700)};
}

VersionCheck check_version(storage::SessionState& s, bool first_run_complete) {
    if (s.last_seen_version == kProgramVersion) return {};
    // A missing or empty stored version counts as a first run: the new version is saved, but
    // What's New stays closed.
    const bool had_version = s.last_seen_version && !s.last_seen_version->empty();
    s.last_seen_version = kProgramVersion;
    return {true, first_run_complete && had_version};
}

}  // namespace zintavel::gtk
