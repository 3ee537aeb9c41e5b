/*
 * Builds the "Save as Preset" dialog and the preset import flow. The save dialog keeps its widgets
 * and the host window's handles in a shared SaveDialog. Every signal handler captures it, and the
 * dialog window also stores a reference through set_data. Saving a new preset goes through
 * save_preset_asking, whose callback toasts, refreshes the workflow and closes the dialog unless
 * the user cancelled. Updating an existing preset saves straight to the store. Importing reads a
 * chosen file, checks the preset, and then saves it the same asking way.
 */
#include "dialogs/preset_dialogs.hpp"

#include <fmt/format.h>

#include "compat/combo_row.hpp"
#include "compat/dialog.hpp"
#include "compat/entry_row.hpp"
#include "compat/file_dialog.hpp"
#include "compat/plain_text.hpp"
#include "presets/preset_save.hpp"
#include "state/model/presets.hpp"
#include "support/accessible.hpp"
#include "support/column_frame.hpp"
#include "support/gobject_ptr.hpp"
#include "support/icon_widgets.hpp"

namespace zintavel::gtk {
namespace {

namespace fs = std::filesystem;

// Returns the row, and through `icon` the preview image placed as its prefix, so the caller can
// change it later. The preview starts as the default preset icon.
GtkWidget* prefixed_combo(const char* title, const std::vector<std::string>& items,
                          GtkWidget** icon) {
    GtkWidget* row = compat::combo_row_new(title, nullptr, items);
    *icon = decorative_icon(std::string(kDefaultPresetIcon).c_str(), 24);
    adw_action_row_add_prefix(ADW_ACTION_ROW(row), *icon);
    return row;
}

// Removes every colour class first so at most one applies. An entry with an empty style class, or
// an index past the end, leaves the icon uncoloured.
void set_color_class(GtkWidget* icon, guint selected) {
    for (const auto& c : kPresetColors)
        if (*c.style_class) gtk_widget_remove_css_class(icon, c.style_class);
    if (selected < kPresetColors.size() && *kPresetColors[selected].style_class)
        gtk_widget_add_css_class(icon, kPresetColors[selected].style_class);
}

// Shared by all of the dialog's handlers. `window` is set only after they are connected, and they
// read it only when they run.
struct SaveDialog {
    PresetWindow host;
    GtkWidget* window = nullptr;
    GtkWidget* name = nullptr;
    GtkWidget* description = nullptr;
    GtkWidget* icon_row = nullptr;
    GtkWidget* color_row = nullptr;
};

void save_new(const std::shared_ptr<SaveDialog>& d) {
    const std::string name = gtk_editable_get_text(GTK_EDITABLE(d->name));
    // A name of only whitespace counts as empty. It marks the entry with the "error" class and
    // toasts; the "changed" handler clears the class on the next edit.
    if (name.find_first_not_of(" \t\n\r\f\v") == std::string::npos) {
        gtk_widget_add_css_class(d->name, "error");
        d->host.toast("Please enter a name for the preset");
        return;
    }
    const guint icon = adw_combo_row_get_selected(ADW_COMBO_ROW(d->icon_row));
    const guint color = adw_combo_row_get_selected(ADW_COMBO_ROW(d->color_row));
    // A selection past the end of either table, such as GTK_INVALID_LIST_POSITION when nothing is
    // chosen, passes nullopt for that field.
    const Preset preset = build_preset_from_config(
        *d->host.state.job_config, name,
        std::string(gtk_editable_get_text(GTK_EDITABLE(d->description))),
        icon < kPresetIcons.size() ? std::optional<std::string>(kPresetIcons[icon].icon)
                                   : std::nullopt,
        color < kPresetColors.size() ? std::optional<std::string>(kPresetColors[color].style_class)
                                     : std::nullopt);
    // Capturing `d` keeps the dialog state alive until the asking flow reports back.
    save_preset_asking(
        d->window, storage::PresetStore(), preset,
        [d, name](PresetSaveOutcome outcome, const std::string& error) {
            if (outcome == PresetSaveOutcome::Cancelled) return;  // keep editing
            d->host.toast(outcome == PresetSaveOutcome::Saved
                              ? fmt::format("Saved preset: {}", name)
                              : fmt::format("Failed to save preset: {}. Check that the "
                                            "presets folder is writable.",
                                            error));
            // A save failure also closes the dialog after its toast; only Cancelled keeps it open.
            d->host.refresh_workflow();
            compat::dialog_close(d->window);
        });
}

GtkWidget* update_group(const std::shared_ptr<SaveDialog>& d) {
    const storage::PresetStore store;
    // Only user presets are offered. With none, no update section is added at all.
    const auto cards = user_cards(store.list());
    if (cards.empty()) return nullptr;
    GtkWidget* group = compat::preferences_group_new(
        "Or Update Existing Preset", "Overwrite an existing user preset with current settings");
    for (const auto& card : cards) {
        GtkWidget* row = compat::action_row_new(card.preset.name.c_str(), nullptr);
        make_activatable(row);
        adw_action_row_add_prefix(ADW_ACTION_ROW(row), decorative_icon("user-bookmarks-symbolic"));
        adw_action_row_add_suffix(ADW_ACTION_ROW(row), decorative_icon("go-next-symbolic"));
        // Captures a copy of the preset as listed when the dialog was built.
        connect<void(AdwActionRow*)>(row, "activated", [d, old = card.preset](AdwActionRow*) {
            // Name, icon and colour stay; the settings and summary are new.
            const Preset preset = build_preset_from_config(*d->host.state.job_config, old.name,
                                                           std::nullopt, old.icon, old.icon_color);
            // Saves straight to the store, with no asking step. The dialog closes whether the save
            // worked or not.
            auto saved = storage::PresetStore().save(preset);
            d->host.toast(saved ? fmt::format("Updated preset: {}", old.name)
                                : fmt::format("Failed to update preset: {}. The preset file may be "
                                              "read-only.",
                                              saved.error().message()));
            d->host.refresh_workflow();
            compat::dialog_close(d->window);
        });
        adw_preferences_group_add(ADW_PREFERENCES_GROUP(group), row);
    }
    return group;
}

}  // namespace

void save_preset_dialog(const PresetWindow& window) {
    auto d = std::make_shared<SaveDialog>();
    d->host = window;
    // The one summary serves as the "Workflow Summary" description and as the default preset
    // description.
    const std::string summary = build_preset_description(*window.state.job_config);

    const auto [scroller, box] = single_column_frame();

    gtk_box_append(GTK_BOX(box),
                   compat::preferences_group_new("Workflow Summary", summary.c_str()));
    GtkWidget* group = compat::preferences_group_new("Save as New Preset", nullptr);
    d->name = compat::entry_row_new("Preset Name");
    d->description = compat::entry_row_new("Description (optional)");
    // Prefilled with the summary, so saving without editing it stores that summary as the
    // description.
    gtk_editable_set_text(GTK_EDITABLE(d->description), summary.c_str());
    std::vector<std::string> icons, colors;
    for (const auto& i : kPresetIcons)
        icons.emplace_back(i.label);
    for (const auto& c : kPresetColors)
        colors.emplace_back(c.label);
    GtkWidget* icon_preview = nullptr;
    GtkWidget* color_preview = nullptr;
    // Both rows start with the same default preview. Only the colour row's preview gets colour
    // classes.
    d->icon_row = prefixed_combo("Icon", icons, &icon_preview);
    d->color_row = prefixed_combo("Icon Color", colors, &color_preview);
    for (GtkWidget* row : {d->name, d->description, d->icon_row, d->color_row})
        adw_preferences_group_add(ADW_PREFERENCES_GROUP(group), row);
    gtk_box_append(GTK_BOX(box), group);

    GtkWidget* save = gtk_button_new_with_label("Save New Preset");
    gtk_widget_set_halign(save, GTK_ALIGN_CENTER);
    gtk_widget_set_margin_top(save, 8);
    gtk_widget_add_css_class(save, "suggested-action");
    gtk_widget_add_css_class(save, "pill");
    gtk_box_append(GTK_BOX(box), save);
    if (GtkWidget* updates = update_group(d)) gtk_box_append(GTK_BOX(box), updates);

    connect<void(GObject*, GParamSpec*)>(
        d->icon_row, "notify::selected",
        [d, icon_preview, color_preview](GObject* row, GParamSpec*) {
            const guint i = adw_combo_row_get_selected(ADW_COMBO_ROW(row));
            // Ignores out-of-range positions. Otherwise both previews show the chosen icon, and
            // the colour preview reapplies the current colour.
            if (i >= kPresetIcons.size()) return;
            gtk_image_set_from_icon_name(GTK_IMAGE(icon_preview), kPresetIcons[i].icon);
            gtk_image_set_from_icon_name(GTK_IMAGE(color_preview), kPresetIcons[i].icon);
            set_color_class(color_preview, adw_combo_row_get_selected(ADW_COMBO_ROW(d->color_row)));
        });
    connect<void(GObject*, GParamSpec*)>(
        d->color_row, "notify::selected", [color_preview](GObject* row, GParamSpec*) {
            const guint c = adw_combo_row_get_selected(ADW_COMBO_ROW(row));
            // An out-of-range position leaves the current colour class in place.
            if (c < kPresetColors.size()) set_color_class(color_preview, c);
        });
    connect<void(GtkEditable*)>(
        d->name, "changed", [d](GtkEditable*) { gtk_widget_remove_css_class(d->name, "error"); });
    connect<void(GtkButton*)>(save, "clicked", [d](GtkButton*) { save_new(d); });
    // Enter in the name saves, as the button does (an empty name is refused there).
    connect<void(GtkWidget*)>(d->name, "entry-activated", [d](GtkWidget*) { save_new(d); });

    // Created after the handlers are connected. They use `d->window` only when they run, by which
    // time it is set.
    d->window = compat::dialog_new("Save as Preset", scroller, 400, 500);
    // The dialog holds its own reference to the shared state.
    set_data(d->window, "zintavel-save-preset", d);
    compat::dialog_present(d->window, GTK_WIDGET(window.window));
}

void import_preset_file(const PresetWindow& window, const fs::path& path) {
    const storage::PresetStore store;
    auto preset = store.import_from_file(path);
    // A preset that loads but fails check_imported_preset takes the same failure path as a file
    // that could not be read.
    if (preset) {
        if (auto checked = check_imported_preset(*preset); !checked)
            preset = std::unexpected(checked.error());
    }
    if (!preset) {
        window.toast(fmt::format(
            "Failed to import preset: {}. Make sure the file is a valid .zintavel-preset file.",
            preset.error().message()));
        return;
    }
    // Captures the preset's name by value for the toast, since `preset` is local to this call.
    save_preset_asking(
        GTK_WIDGET(window.window), store, *preset,
        [window, name = preset->name](PresetSaveOutcome outcome, const std::string& error) {
            if (outcome == PresetSaveOutcome::Cancelled) return;
            window.toast(outcome == PresetSaveOutcome::Saved
                             ? fmt::format("Imported preset: {}", name)
                             : fmt::format("Failed to save imported preset: {}", error));
            window.refresh_workflow();
        });
}

void import_preset(const PresetWindow& window) {
    const std::vector<compat::FileFilter> filters = {
        {"Preset files (JSON)", {"*.json", "*.zintavel-preset"}, {"application/json"}}};
    // Imports only when a path was chosen and the window is still open when the chooser returns.
    compat::file_dialog_open(window.window, "Import Preset", filters,
                             [window](std::optional<fs::path> path) {
                                 // Cancel: silent.
                                 if (window.is_open() && path) import_preset_file(window, *path);
                             });
}

}  // namespace zintavel::gtk
