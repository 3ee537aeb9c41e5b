/*
 * Saves a preset through the store, first asking the user with an alert when the save would
 * overwrite a saved preset's file. The outcome reaches the caller through `done`, either at once
 * or from the dialog's response.
 */
#include "presets/preset_save.hpp"

#include <fmt/format.h>

#include "compat/dialog.hpp"
#include "state/model/presets.hpp"

namespace zintavel::gtk {
namespace {

void save_now(const storage::PresetStore& store, const Preset& preset,
              const std::function<void(PresetSaveOutcome, const std::string&)>& done) {
    if (auto saved = store.save(preset); !saved)
        done(PresetSaveOutcome::Failed, saved.error().message());
    else
        done(PresetSaveOutcome::Saved, {});
}

}  // namespace

void save_preset_asking(GtkWidget* parent, const storage::PresetStore& store, const Preset& preset,
                        std::function<void(PresetSaveOutcome, const std::string&)> done) {
    // An empty result means no saved preset shares the new preset's file, so it is written without
    // asking.
    const auto replaced = preset_replaced_by(store, preset.name);
    if (!replaced) {
        save_now(store, preset, done);
        return;
    }
    // The same name means a plain replacement. A different name means both names map to one stored
    // file, so the message names both.
    const std::string body =
        *replaced == preset.name
            ? fmt::format(
                  "A saved preset named “{}” already exists. Replacing it overwrites its "
                  "settings.",
                  preset.name)
            : fmt::format(
                  "“{}” would be stored in the same file as the saved preset “{}”, which "
                  "would be overwritten.",
                  preset.name, *replaced);
    GtkWidget* alert = compat::alert_dialog_new("Replace Preset?", body.c_str());
    compat::alert_dialog_add_response(alert, "cancel", "Cancel");
    compat::alert_dialog_add_response(alert, "replace", "Replace", ADW_RESPONSE_DESTRUCTIVE);
    // Both the default and the close response are cancel, so pressing Enter or dismissing the
    // dialog keeps the existing preset.
    compat::alert_dialog_set_default_response(alert, "cancel");
    compat::alert_dialog_set_close_response(alert, "cancel");
    GtkRoot* root = parent ? gtk_widget_get_root(parent) : nullptr;
    compat::alert_dialog_choose(
        alert, root ? GTK_WIDGET(root) : nullptr,
        [store, preset, done = std::move(done)](const std::string& response) {
            // Any response other than "replace" reports Cancelled, so `done` runs once whichever
            // way the dialog ends.
            if (response == "replace")
                save_now(store, preset, done);
            else
                done(PresetSaveOutcome::Cancelled, {});
        });
}

}  // namespace zintavel::gtk
