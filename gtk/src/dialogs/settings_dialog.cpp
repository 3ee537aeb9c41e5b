/*
 * Builds the Settings dialog from five pages that share one Dialog state held by a shared_ptr.
 * show_settings_dialog loads the config and fills the form and the builtin preset names. Each page
 * builder then creates its controls, stores them in that state and hooks handlers that copy every
 * change into the form. The row handlers hold only weak pointers, while the close-request and
 * destroy handlers hold the strong one, so the state stays alive while the dialog's handlers do
 * and is written through save_once. File-manager switches and the display switches take effect as
 * they flip, not at save time.
 */
#include "dialogs/settings_dialog.hpp"

#include <adwaita.h>
#include <fmt/format.h>

#include <cstdio>
#include <memory>
#include <span>

#include "compat/combo_row.hpp"
#include "compat/entry_row.hpp"
#include "compat/file_dialog.hpp"
#include "compat/plain_text.hpp"
#include "compat/preferences_dialog.hpp"
#include "compat/switch_row.hpp"
#include "dialogs/display_preferences.hpp"
#include "dialogs/settings_parts.hpp"
#include "records/preset.hpp"
#include "state/forms/settings_form.hpp"
#include "storage/config_store.hpp"
#include "support/accessible.hpp"
#include "support/gobject_ptr.hpp"
#include "support/icon_widgets.hpp"
#include "support/installed_apps.hpp"

namespace zintavel::gtk {
namespace {

using namespace settings_parts;

// Location index 1 uses the fixed-folder row and every other index uses the subfolder entry, so
// exactly one of the two is visible; for example, index 0 shows the entry and hides the row.
void show_location(const Dialog& d, size_t location) {
    gtk_widget_set_visible(d.subfolder, location != 1);
    gtk_widget_set_visible(d.fixed_row, location == 1);
}

// The row of one file manager: installs or removes its entries at once and
// flips back when that fails.
GtkWidget* file_manager_row(FileManager manager) {
    const std::string name(manager.name());
    const std::string subtitle = fmt::format("Add right-click menu to {}", name);
    GtkWidget* row = compat::switch_row_new(name.c_str(), subtitle.c_str());
    set_accessible_label(GTK_WIDGET(compat::switch_row_get_switch(row)), subtitle.c_str());
    compat::switch_row_set_active(row, manager.is_installed());
    // The flag sits behind a shared_ptr so the non-mutable handler can change it, and every copy
    // of the handler sees the same value.
    auto reverting = std::make_shared<bool>(false);
    compat::switch_row_on_toggled(row, [row, manager, name, reverting](bool on) {
        // Setting the switch back below fires this handler again, and the flag makes that nested
        // call return without installing or uninstalling. Example: the user turns the switch on,
        // install fails, the switch is set off, the nested call with false returns here, and then
        // the flag is cleared.
        if (*reverting) return;
        const Result<void> done = on ? manager.install() : manager.uninstall();
        // On success the switch stays where the user put it.
        if (done) return;
        std::fprintf(stderr, "File manager integration error for %s: %s\n", name.c_str(),
                     done.error().message().c_str());
        *reverting = true;
        compat::switch_row_set_active(row, !on);
        *reverting = false;
    });
    return row;
}

// Sets every control from the form; the handlers then write the same values back.
void show_form(const Dialog& d, const SettingsForm& f) {
    adw_combo_row_set_selected(ADW_COMBO_ROW(d.location), static_cast<guint>(f.location));
    gtk_editable_set_text(GTK_EDITABLE(d.subfolder), f.subfolder.c_str());
    compat::row_set_subtitle(d.fixed_row, f.fixed_folder.value_or("No folder selected"));
    adw_combo_row_set_selected(ADW_COMBO_ROW(d.overwrite), static_cast<guint>(f.overwrite));
    compat::switch_row_set_active(d.remember, f.remember);
    adw_combo_row_set_selected(ADW_COMBO_ROW(d.detail), static_cast<guint>(f.detail));
    adw_combo_row_set_selected(ADW_COMBO_ROW(d.threads), static_cast<guint>(f.threads));
    adw_combo_row_set_selected(ADW_COMBO_ROW(d.on_error), static_cast<guint>(f.on_error));
    compat::switch_row_set_active(d.high_contrast, f.high_contrast);
    compat::switch_row_set_active(d.large_text, f.large_text);
    compat::switch_row_set_active(d.reduced_motion, f.reduced_motion);
    compat::switch_row_set_active(d.notify, f.notify);
    compat::switch_row_set_active(d.sound, f.sound);
    compat::switch_row_set_active(d.auto_open, f.auto_open);
    // Called directly so the visible row matches the form even when no selection handler runs.
    show_location(d, f.location);
}

// Builds the General page: an error group when the config could not be read, then Output,
// Interface, File Manager Integration and the Reset to Defaults button. Every handler locks the
// weak pointer and returns when the state is gone, so a late signal never touches freed state.
GtkWidget* build_general_page(GtkWidget* dialog, const DialogPtr& d,
                              const std::string& load_error) {
    const std::weak_ptr<Dialog> weak = d;
    GtkWidget* p = page("General", "preferences-system-symbolic");

    // load_error is non-empty only when loading failed, which is also the case in which saving is
    // turned off, so this warning matches what save_once does.
    if (!load_error.empty()) {
        GtkWidget* problem = adw_preferences_group_new();
        GtkWidget* row = compat::action_row_new(
            "Settings file could not be read",
            fmt::format("{}\nChanges made here will not be saved until the file is fixed or "
                        "removed.",
                        load_error)
                .c_str());
        gtk_widget_add_css_class(row, "error");
        adw_action_row_add_prefix(ADW_ACTION_ROW(row), decorative_icon("dialog-warning-symbolic"));
        add(problem, row);
        add_group(p, problem);
    }

    GtkWidget* output = compat::preferences_group_new("Output", nullptr);
    d->location = combo("Default output location", "Where processed images are saved by default",
                        kLocationItems, d->form.location);
    // The text is filled from the form here; the changed handler below keeps the form in step with
    // each edit.
    d->subfolder = compat::entry_row_new("Default output subfolder");
    gtk_editable_set_text(GTK_EDITABLE(d->subfolder), d->form.subfolder.c_str());
    // The subtitle shows the chosen folder, or a placeholder while the form has none; only the
    // folder chooser below changes it.
    d->fixed_row = compat::action_row_new(
        "Fixed output folder", d->form.fixed_folder.value_or("No folder selected").c_str());
    adw_action_row_add_prefix(ADW_ACTION_ROW(d->fixed_row),
                              decorative_icon("folder-open-symbolic"));
    GtkWidget* choose = flat_icon_button(gtk_button_new(), "document-open-symbolic",
                                         "Choose output folder", "Choose output folder");
    adw_action_row_add_suffix(ADW_ACTION_ROW(d->fixed_row), suffix_button(choose));
    d->overwrite = combo("Default overwrite behavior", "What to do when output files already exist",
                         kOverwriteItems, d->form.overwrite);
    d->remember = switch_row("Remember last-used settings", "Restore wizard state on next launch",
                             d->form.remember, [weak](bool on) {
                                 if (auto dd = weak.lock()) dd->form.remember = on;
                             });
    for (GtkWidget* row : {d->location, d->subfolder, d->fixed_row, d->overwrite, d->remember})
        add(output, row);
    // Sets the starting visibility; on_selected below handles only later changes.
    show_location(*d, d->form.location);
    on_selected(d->location, [weak](size_t i) {
        auto dd = weak.lock();
        if (!dd) return;
        dd->form.location = i;
        show_location(*dd, i);
    });
    connect<void(GtkEditable*)>(d->subfolder, "changed", [weak](GtkEditable* e) {
        if (auto dd = weak.lock()) dd->form.subfolder = gtk_editable_get_text(e);
    });
    connect<void(GtkButton*)>(choose, "clicked", [weak](GtkButton* b) {
        // The folder chooser needs a parent window, so nothing opens when the button is not inside
        // one.
        GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(b));
        if (!GTK_IS_WINDOW(root)) return;
        compat::file_dialog_select_folder(GTK_WINDOW(root), "Choose Output Folder",
                                          [weak](std::optional<std::filesystem::path> p) {
                                              auto dd = weak.lock();
                                              // Without a path nothing changes. The form and the
                                              // subtitle are set together because no handler links
                                              // them.
                                              if (!dd || !p) return;
                                              dd->form.fixed_folder = p->string();
                                              compat::row_set_subtitle(dd->fixed_row, p->string());
                                          });
    });
    on_selected(d->overwrite, [weak](size_t i) {
        if (auto dd = weak.lock()) dd->form.overwrite = i;
    });
    add_group(p, output);

    GtkWidget* interface = compat::preferences_group_new("Interface", nullptr);
    d->detail = combo("Detail level", "Controls how many options are visible by default",
                      kDetailItems, d->form.detail);
    on_selected(d->detail, [weak](size_t i) {
        if (auto dd = weak.lock()) dd->form.detail = i;
    });
    add(interface, d->detail);
    GtkWidget* reset_row = compat::action_row_new(
        "Reset welcome wizard", "Show the setup wizard and tutorial again on next launch");
    GtkWidget* reset = gtk_button_new_with_label("Reset");
    gtk_widget_add_css_class(reset, "destructive-action");
    adw_action_row_add_suffix(ADW_ACTION_ROW(reset_row), suffix_button(reset));
    // Only sets reset_welcome in the form, which save_once passes to settings_from_form when the
    // dialog closes. The button is then disabled so that it acts once.
    connect<void(GtkButton*)>(reset, "clicked", [weak, reset_row](GtkButton* b) {
        auto dd = weak.lock();
        if (!dd) return;
        dd->form.reset_welcome = true;
        gtk_widget_set_sensitive(GTK_WIDGET(b), FALSE);
        compat::row_set_subtitle(reset_row, "Will show on next launch");
        // The button is done with: its row keeps the focus and says so.
        gtk_widget_grab_focus(reset_row);
    });
    add(interface, reset_row);
    add_group(p, interface);

    GtkWidget* managers = compat::preferences_group_new(
        "File Manager Integration",
        "Add 'Process with Zintavel' to your file manager's right-click menu");
    // One switch row is added for each file manager detected among the installed application ids.
    const auto found = detected_file_managers(installed_application_ids());
    for (FileManager manager : found)
        add(managers, file_manager_row(manager));
    // When none is detected, an information row takes the place of the switches.
    if (found.empty()) {
        GtkWidget* none =
            compat::action_row_new("No supported file managers detected",
                                   "Nautilus, Nemo, Thunar, and Dolphin are supported");
        adw_action_row_add_prefix(ADW_ACTION_ROW(none),
                                  decorative_icon("dialog-information-symbolic"));
        add(managers, none);
    }
    add_group(p, managers);

    GtkWidget* defaults_group = adw_preferences_group_new();
    GtkWidget* defaults = gtk_button_new_with_label("Reset to Defaults");
    gtk_widget_add_css_class(defaults, "destructive-action");
    gtk_widget_set_halign(defaults, GTK_ALIGN_START);
    gtk_widget_set_margin_top(defaults, 8);
    connect<void(GtkButton*)>(defaults, "clicked", [weak](GtkButton*) {
        auto dd = weak.lock();
        if (!dd) return;
        // The defaults are computed from the current form first, because show_form below fires the
        // control handlers, and those write into dd->form as they go.
        const SettingsForm reset = reset_form_to_defaults(dd->form);
        // show_form sets no control for the watch folders, so their list is emptied here by hand:
        // every row is removed and the empty-state label is shown.
        dd->form.watch_folders.clear();
        while (GtkWidget* row = gtk_widget_get_first_child(dd->watch_list))
            gtk_list_box_remove(GTK_LIST_BOX(dd->watch_list), row);
        gtk_widget_set_visible(dd->watch_empty, TRUE);
        show_form(*dd, reset);
        // Assigned after show_form so the form ends up as exactly the reset value, including
        // fields that no handler writes back, such as fixed_folder, whose row only shows a
        // subtitle.
        dd->form = reset;
    });
    add(defaults_group, defaults);
    add_group(p, defaults_group);
    (void)dialog;
    return p;
}

// Builds the Processing page: the thread-count and on-error combos, each storing its selected
// index in the form.
GtkWidget* build_processing_page(const DialogPtr& d) {
    const std::weak_ptr<Dialog> weak = d;
    GtkWidget* p = page("Processing", "system-run-symbolic");
    GtkWidget* group = compat::preferences_group_new("Performance", nullptr);
    d->threads = combo("Processing threads", "Auto uses all available CPU cores", kThreadItems,
                       d->form.threads);
    on_selected(d->threads, [weak](size_t i) {
        if (auto dd = weak.lock()) dd->form.threads = i;
    });
    d->on_error = combo("On error", "What to do when an image fails to process", kErrorItems,
                        d->form.on_error);
    on_selected(d->on_error, [weak](size_t i) {
        if (auto dd = weak.lock()) dd->form.on_error = i;
    });
    add(group, d->threads);
    add(group, d->on_error);
    add_group(p, group);
    return p;
}

// Builds the Accessibility page. Each switch stores its value in the form and also applies it to
// the running app at once, even when the state is gone.
GtkWidget* build_accessibility_page(const DialogPtr& d) {
    const std::weak_ptr<Dialog> weak = d;
    GtkWidget* p = page("Accessibility", "preferences-desktop-accessibility-symbolic");
    GtkWidget* group = compat::preferences_group_new("Visual Preferences",
                                                     "Override system settings for this app only");
    d->high_contrast = switch_row("High contrast", "Increase visual contrast throughout the app",
                                  d->form.high_contrast, [weak](bool on) {
                                      if (auto dd = weak.lock()) dd->form.high_contrast = on;
                                      set_high_contrast(on);
                                  });
    d->large_text = switch_row("Large text", "Increase text size throughout the app",
                               d->form.large_text, [weak](bool on) {
                                   if (auto dd = weak.lock()) dd->form.large_text = on;
                                   set_large_text(on);
                               });
    d->reduced_motion = switch_row("Reduced motion", "Minimize animations and transitions",
                                   d->form.reduced_motion, [weak](bool on) {
                                       if (auto dd = weak.lock()) dd->form.reduced_motion = on;
                                       set_reduced_motion(on);
                                   });
    add(group, d->high_contrast);
    add(group, d->large_text);
    add(group, d->reduced_motion);
    add_group(p, group);
    return p;
}

// Builds the Notifications page; its three switches only store their values in the form.
GtkWidget* build_notifications_page(const DialogPtr& d) {
    const std::weak_ptr<Dialog> weak = d;
    GtkWidget* p = page("Notifications", "preferences-system-notifications-symbolic");
    GtkWidget* group = compat::preferences_group_new("Completion", nullptr);
    d->notify = switch_row("Desktop notification", "Show notification when processing completes",
                           d->form.notify, [weak](bool on) {
                               if (auto dd = weak.lock()) dd->form.notify = on;
                           });
    d->sound = switch_row("Completion sound", "Play a sound when processing completes",
                          d->form.sound, [weak](bool on) {
                              if (auto dd = weak.lock()) dd->form.sound = on;
                          });
    d->auto_open =
        switch_row("Auto-open output folder", "Open the output folder in file manager when done",
                   d->form.auto_open, [weak](bool on) {
                       if (auto dd = weak.lock()) dd->form.auto_open = on;
                   });
    add(group, d->notify);
    add(group, d->sound);
    add(group, d->auto_open);
    add_group(p, group);
    return p;
}

// Writes the settings at most once, and never when loading failed; this matters because
// close-request and destroy can both call it.
void save_once(Dialog& d) {
    if (d.saved || !d.may_save) return;
    // Marked before saving, so a failed save is not tried again on the second call.
    d.saved = true;
    // A failed save is not reported: the dialog is already going away.
    const config::AppConfig settings = settings_from_form(d.form, d.loaded);
    // on_saved runs only when the write succeeds, so listeners never hear settings that did not
    // reach the store.
    if (storage::ConfigStore().save(settings) && d.on_saved) d.on_saved(settings);
}

}  // namespace

// The state is filled before any page is built, because every builder reads the form and the watch
// page reads the preset names.
GtkWidget* show_settings_dialog(GtkWindow* parent,
                                std::function<void(const config::AppConfig&)> saved) {
    auto d = std::make_shared<Dialog>();
    d->on_saved = std::move(saved);
    std::string load_error;
    if (auto loaded = storage::ConfigStore().load()) {
        d->loaded = std::move(*loaded);
    } else {
        load_error = loaded.error().message();
        std::fprintf(stderr, "Failed to load config, using defaults: %s\n", load_error.c_str());
        d->may_save = false;
    }
    d->form = settings_form_from(d->loaded);
    // The builtin preset names become the choices of each watch folder's Linked Preset row.
    for (const Preset& preset : Preset::all_builtins())
        d->watch_presets.push_back(preset.name);

    GtkWidget* dialog = compat::preferences_dialog_new("Settings");
    // No taller than the main window at its default size; the pages scroll.
    gtk_window_set_default_size(GTK_WINDOW(dialog), 640, 640);
    compat::preferences_dialog_add(dialog, build_general_page(dialog, d, load_error));
    compat::preferences_dialog_add(dialog, build_processing_page(d));
    compat::preferences_dialog_add(dialog, build_accessibility_page(d));
    compat::preferences_dialog_add(dialog, build_notifications_page(d));
    compat::preferences_dialog_add(dialog, build_watch_page(d));

    // The dialog owns its state; saved when it closes, or goes with its window.
    connect<gboolean(GtkWindow*)>(dialog, "close-request", [d](GtkWindow*) {
        save_once(*d);
        // Returning FALSE lets the window close as usual after the save.
        return FALSE;
    });
    // destroy also covers the dialog going away without a close request; the saved flag makes a
    // second call do nothing.
    connect<void(GtkWidget*)>(dialog, "destroy", [d](GtkWidget*) { save_once(*d); });
    compat::preferences_dialog_present(dialog, GTK_WIDGET(parent));
    return dialog;
}

}  // namespace zintavel::gtk
