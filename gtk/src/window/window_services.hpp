// The window's seams to the modules that do the work behind its commands
// (batch run, choosers and paste, presets, results and undo, dialogs, help,
// welcome, watch folders, the Images page refresh). Each window holds its own
// set: default_window_services() wires the real modules, a test replaces
// entries for one window. An empty entry makes its command do nothing.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "batch/desktop_services.hpp"
#include "engine/executor.hpp"

namespace zintavel::gtk {

class WindowContext;
struct PresetWindow;

struct WindowServices {
    using Command = std::function<void(WindowContext&)>;

    Command run_processing;
    Command open_file_chooser;
    Command open_output_chooser;
    Command import_preset;
    Command save_preset_dialog;
    Command paste_images_from_clipboard;
    Command undo_last_batch;
    Command build_settings_dialog;
    Command show_history_dialog;
    Command show_shortcuts_window;
    Command show_whats_new_dialog;
    std::function<void(WindowContext&, size_t step)> show_step_help;
    Command show_welcome_if_first_launch;
    // Starts watching the active watch folders for the window's lifetime.
    Command start_watch_monitoring;
    // Refreshes the Images page after the loaded files changed.
    std::function<void(WindowContext&, size_t loaded_count)> update_images_count_label;
    // Notification, sound, folder opening and trash of a finished batch.
    DesktopServices desktop;
    // After a batch ended (its result) or failed as a whole (the error
    // text); the batch queue goes on from here.
    std::function<void(WindowContext&, const BatchResult* result, const std::string* error)>
        batch_ended;
    // The results page's "Add to Queue".
    Command add_current_batch_to_queue;
    // Starts the first pending queued batch when no batch runs.
    Command process_queue;
};

// The real modules; a module that lands sets its entry here.
WindowServices default_window_services();

// What the preset dialogs ask of the window of `context`.
PresetWindow preset_window(WindowContext& context);

}  // namespace zintavel::gtk
