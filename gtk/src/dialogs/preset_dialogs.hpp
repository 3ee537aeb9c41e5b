// The preset dialogs: "Save as Preset" (a new preset from the wizard's
// settings, or an update of a saved one) and importing a preset file. Both
// ask before a save would replace another saved preset, and report every
// result as a toast on the main window.
#pragma once

#include <filesystem>

namespace zintavel::gtk {

class WindowContext;

void save_preset_dialog(WindowContext& context);
// Asks for a preset file, then import_preset_file.
void import_preset(WindowContext& context);
// Reads, checks and saves the preset of `path`; the result is a toast.
void import_preset_file(WindowContext& context, const std::filesystem::path& path);

}  // namespace zintavel::gtk
