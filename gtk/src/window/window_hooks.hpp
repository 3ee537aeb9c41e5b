// The entry points of window commands whose work lives in other modules
// (batch run, choosers, clipboard, dialogs, help, images page). Each module
// fills its hook when it is built into the program; an empty hook makes its
// command do nothing, so the window and its actions work without them.
#pragma once

#include <gtk/gtk.h>

#include <cstddef>
#include <functional>

#include "window/wizard.hpp"

namespace zintavel::gtk {

struct WindowHooks {
    std::function<void(GtkWindow*, const WizardUi&)> run_processing;
    std::function<void(GtkWindow*, const WizardUi&)> open_file_chooser;
    std::function<void(GtkWindow*, const WizardUi&)> open_output_chooser;
    std::function<void(GtkWindow*, const WizardUi&)> import_preset;
    std::function<void(GtkWindow*, const WizardUi&)> save_preset_dialog;
    std::function<void(const WizardUi&)> paste_images_from_clipboard;
    std::function<void(const WizardUi&)> undo_last_batch;
    std::function<void(GtkWindow*)> build_settings_dialog;
    std::function<void(GtkWindow*)> show_history_dialog;
    std::function<void(GtkWindow*)> show_shortcuts_window;
    std::function<void(GtkWindow*)> show_whats_new_dialog;
    std::function<void(GtkWindow*, size_t step)> show_step_help;
    std::function<void(GtkWindow*)> show_welcome_if_first_launch;
    // Starts watching the active watch folders for the window's lifetime.
    std::function<void(GtkWindow*, GtkWidget* toast_overlay)> start_watch_monitoring;
    // Refreshes the Images page after the loaded files changed.
    std::function<void(const WizardUi&, size_t loaded_count)> update_images_count_label;
};

// The program's one set of hooks.
WindowHooks& window_hooks();

}  // namespace zintavel::gtk
