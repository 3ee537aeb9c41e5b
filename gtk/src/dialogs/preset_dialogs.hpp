// The preset dialogs: "Save as Preset" (a new preset from the wizard's
// settings, or an update of a saved one) and importing a preset file. Both
// ask before a save would replace another saved preset, and report every
// result as a toast on the main window.
#pragma once

#include <gtk/gtk.h>

#include <filesystem>
#include <functional>
#include <string>

#include "state/model/app_state.hpp"

namespace zintavel::gtk {

// What the dialogs ask of the main window.
struct PresetWindow {
    GtkWindow* window = nullptr;
    AppState state;
    // A toast on the window, nothing once it has closed.
    std::function<void(const std::string& text)> toast;
    // Refreshes the Workflow page (it lists saved presets) when it is up.
    std::function<void()> refresh_workflow;
    // False once the window has closed.
    std::function<bool()> is_open;
};

void save_preset_dialog(const PresetWindow& window);
// Asks for a preset file, then import_preset_file.
void import_preset(const PresetWindow& window);
// Reads, checks and saves the preset of `path`; the result is a toast.
void import_preset_file(const PresetWindow& window, const std::filesystem::path& path);

}  // namespace zintavel::gtk
