// The main window: built from the saved session and settings, with its
// header, step indicator, wizard pages, bottom bar, watch panel and queue
// sidebar; its close handler saves the session.
#pragma once

#include <gtk/gtk.h>

#include <filesystem>

#include "records/config.hpp"
#include "storage/session_store.hpp"
#include "window/window_context.hpp"
#include "window/window_services.hpp"

namespace zintavel::gtk {

// Builds and shows a main window of `app` whose commands run `services`.
GtkWindow* build_ui(GtkApplication* app, WindowServices services = default_window_services());

// The session as the window reads it: the empty session on any error.
storage::SessionState load_session_or_empty();
// Only a session.json that reads well, or none, is written: an unreadable
// one stays for the user to look at, and a link is never replaced by a file.
bool session_may_be_saved();
// The settings as the window reads them: the defaults on any error.
config::AppConfig load_settings_or_default();

// Where outputs go when no folder is chosen, from the settings: at the
// window's start and again whenever the Settings dialog saves.
void apply_output_settings(AppState& state, const config::AppConfig& settings);

// Removes the pasted and downloaded images' temporary folders.
void remove_temporary_folders(const AppState& state);

}  // namespace zintavel::gtk
