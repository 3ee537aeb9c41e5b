// How the window's state meets the saved session and settings: seeding the
// job settings at start, writing them back at close, the window geometry and
// the version check.
#pragma once

#include <map>
#include <string>

#include "records/config.hpp"
#include "state/model/app_state.hpp"
#include "storage/session_store.hpp"

namespace zintavel::gtk {

// The version the build was made from (the project version in CMake).
inline constexpr const char* kProgramVersion = ZINTAVEL_VERSION;

// The job settings a new window starts from: the defaults, the settings'
// overwrite behaviour and, when remember_settings is on, the session's
// twelve step values.
JobConfig seed_job_config(const storage::SessionState& session, const config::AppConfig& settings);

// Writes the twelve step values of `config` into the session.
void write_step_values(storage::SessionState& session, const JobConfig& config);

struct WindowGeometry {
    bool maximized = false;
    int width = 0;  // default size; ignored while maximised or when not positive
    int height = 0;
};

// The close handler's changes to a session freshly read from disk.
void record_close_state(storage::SessionState& session, const WindowGeometry& geometry,
                        const JobConfig& config, bool remember_settings,
                        const std::map<std::string, bool>& expanded_sections);

// The window's default size from the session: 900 x 700 unless recorded.
std::pair<int, int> default_window_size(const storage::SessionState& session);

struct VersionCheck {
    bool save = false;            // the session must be saved with the new version
    bool show_whats_new = false;  // What's New opens once
};
// Updates last_seen_version; What's New only after a real version change
// once the first-run welcome is complete.
VersionCheck check_version(storage::SessionState& session, bool first_run_complete);

}  // namespace zintavel::gtk
