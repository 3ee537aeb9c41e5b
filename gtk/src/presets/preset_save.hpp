// Saving a preset among the user's presets from the desktop program: when
// its file would replace a saved preset, the user is asked first. Used by
// the Workflow page's drop and by the preset dialogs.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>

#include "records/preset.hpp"
#include "storage/preset_store.hpp"

namespace zintavel::gtk {

enum class PresetSaveOutcome { Saved, Failed, Cancelled };

// `done` runs once: Saved; Failed with the error's text; or Cancelled when
// the user kept the existing preset. `parent` is any widget of the window.
void save_preset_asking(GtkWidget* parent, const storage::PresetStore& store, const Preset& preset,
                        std::function<void(PresetSaveOutcome, const std::string& error)> done);

}  // namespace zintavel::gtk
