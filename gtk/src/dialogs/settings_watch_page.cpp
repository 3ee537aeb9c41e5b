/*
 * Builds the Watch Folders page: a boxed list with one expander row for each watch folder in the
 * form, an empty-state label, and an Add button that opens a folder chooser. Each row's enable
 * switch, preset combo, subfolder switch and remove button edit the form's watch_folders through
 * the set_watch_ helpers and remove_watch_folder, which find the folder by its path. The handlers
 * hold weak pointers to the shared state and do nothing once it is gone.
 */
#include "dialogs/settings_parts.hpp"

#include <fmt/format.h>

#include <filesystem>
#include <optional>

#include "compat/combo_row.hpp"
#include "compat/file_dialog.hpp"
#include "compat/plain_text.hpp"
#include "support/accessible.hpp"
#include "support/gobject_ptr.hpp"
#include "support/icon_widgets.hpp"

namespace zintavel::gtk::settings_parts {
namespace {

// Declared ahead because add_watch_folder, which is defined before it, builds a row.
GtkWidget* build_watch_folder_row(const watcher::WatchFolder& folder, const DialogPtr& d);

void add_watch_folder(const DialogPtr& d, std::filesystem::path path) {
    // A new folder starts linked to the preset named here; if that name is not in watch_presets,
    // the row's combo falls back to index 0.
    watcher::WatchFolder folder{std::move(path), "Blog Photos", false, true};
    // The row is built before the folder is moved into the form, because building it reads the
    // folder.
    gtk_list_box_append(GTK_LIST_BOX(d->watch_list), build_watch_folder_row(folder, d));
    d->form.watch_folders.push_back(std::move(folder));
    // The form now holds at least one folder, so the empty-state label is hidden.
    gtk_widget_set_visible(d->watch_empty, FALSE);
}

GtkWidget* build_watch_folder_row(const watcher::WatchFolder& folder, const DialogPtr& d) {
    // Copied so the handlers below carry the path by value. They find their folder by path rather
    // than by list position, so removing another row does not shift them.
    const std::filesystem::path path = folder.path;
    GtkWidget* row = adw_expander_row_new();
    compat::row_set_title(row, watch_folder_title(path));
    compat::row_set_subtitle(row, path.string());
    // The expander's own switch is the folder's on/off state: it starts from folder.active and is
    // written back through set_watch_active.
    adw_expander_row_set_show_enable_switch(ADW_EXPANDER_ROW(row), TRUE);
    const std::string watching = fmt::format("Watch {}", watch_folder_title(path));
    set_expander_switch_label(row, watching.c_str());
    adw_expander_row_set_enable_expansion(ADW_EXPANDER_ROW(row), folder.active);
    adw_expander_row_add_prefix(ADW_EXPANDER_ROW(row), decorative_icon("folder-visiting-symbolic"));
    const std::weak_ptr<Dialog> weak = d;
    connect<void(GObject*, GParamSpec*)>(
        row, "notify::enable-expansion", [weak, path](GObject* r, GParamSpec*) {
            auto dd = weak.lock();
            if (!dd) return;
            set_watch_active(dd->form.watch_folders, path,
                             adw_expander_row_get_enable_expansion(ADW_EXPANDER_ROW(r)));
        });

    // Finds the folder's preset by name. For example, with presets A, B and C and preset_name "B",
    // the combo starts at 1; an unknown name leaves it at 0.
    size_t selected = 0;
    for (size_t i = 0; i < d->watch_presets.size(); ++i)
        if (d->watch_presets[i] == folder.preset_name) {
            selected = i;
            break;
        }
    GtkWidget* preset =
        compat::combo_row_new("Linked Preset", "Preset to apply to new images", d->watch_presets);
    adw_combo_row_set_use_subtitle(ADW_COMBO_ROW(preset), TRUE);
    adw_combo_row_set_selected(ADW_COMBO_ROW(preset), static_cast<guint>(selected));
    on_selected(preset, [weak, path](size_t i) {
        auto dd = weak.lock();
        if (!dd) return;
        set_watch_preset(dd->form.watch_folders, path,
                         i < dd->watch_presets.size() ? dd->watch_presets[i] : std::string());
    });
    adw_expander_row_add_row(ADW_EXPANDER_ROW(row), preset);

    adw_expander_row_add_row(ADW_EXPANDER_ROW(row),
                             switch_row("Include Subfolders", "Monitor subfolders recursively",
                                        folder.recursive, [weak, path](bool on) {
                                            if (auto dd = weak.lock())
                                                set_watch_recursive(dd->form.watch_folders, path,
                                                                    on);
                                        }));

    GtkWidget* remove_row = compat::action_row_new("Remove This Folder", nullptr);
    adw_action_row_add_prefix(ADW_ACTION_ROW(remove_row), decorative_icon("user-trash-symbolic"));
    GtkWidget* remove = flat_icon_button(gtk_button_new(), "edit-delete-symbolic",
                                         "Remove watch folder", "Remove watch folder");
    gtk_widget_add_css_class(remove, "error");
    adw_action_row_add_suffix(ADW_ACTION_ROW(remove_row), suffix_button(remove));
    // The row pointer is captured so the button can remove its own row from the list as well as
    // the folder from the form.
    connect<void(GtkButton*)>(remove, "clicked", [weak, path, row](GtkButton*) {
        auto dd = weak.lock();
        if (!dd) return;
        remove_watch_folder(dd->form.watch_folders, path);
        gtk_list_box_remove(GTK_LIST_BOX(dd->watch_list), row);
    });
    adw_expander_row_add_row(ADW_EXPANDER_ROW(row), remove_row);
    return row;
}

}  // namespace

GtkWidget* build_watch_page(const DialogPtr& d) {
    const std::weak_ptr<Dialog> weak = d;
    GtkWidget* p = page("Watch Folders", "folder-visiting-symbolic");
    GtkWidget* group = compat::preferences_group_new(
        "Monitored Folders", "Automatically process images added to these folders");
    d->watch_list = gtk_list_box_new();
    // No selection mode, since the rows are used only for their switches and buttons.
    gtk_list_box_set_selection_mode(GTK_LIST_BOX(d->watch_list), GTK_SELECTION_NONE);
    gtk_widget_add_css_class(d->watch_list, "boxed-list");
    gtk_widget_set_name(d->watch_list, "watch-folder-list");
    set_accessible_label(d->watch_list, "Configured watch folders for automatic processing");
    // One row is built for each folder already in the form when the page is built.
    for (const auto& folder : d->form.watch_folders)
        gtk_list_box_append(GTK_LIST_BOX(d->watch_list), build_watch_folder_row(folder, d));
    d->watch_empty =
        gtk_label_new("No watch folders configured.\nAdd a folder to start automatic processing.");
    gtk_widget_add_css_class(d->watch_empty, "dim-label");
    gtk_label_set_justify(GTK_LABEL(d->watch_empty), GTK_JUSTIFY_CENTER);
    gtk_widget_set_halign(d->watch_empty, GTK_ALIGN_CENTER);
    gtk_widget_set_margin_top(d->watch_empty, 16);
    gtk_widget_set_margin_bottom(d->watch_empty, 16);
    // The label is shown only while the form has no folders.
    gtk_widget_set_visible(d->watch_empty, d->form.watch_folders.empty());
    add(group, d->watch_list);
    add(group, d->watch_empty);
    add_group(p, group);

    GtkWidget* actions = adw_preferences_group_new();
    GtkWidget* add_button = gtk_button_new_with_label("Add Watch Folder");
    gtk_widget_add_css_class(add_button, "suggested-action");
    gtk_widget_add_css_class(add_button, "pill");
    gtk_widget_set_halign(add_button, GTK_ALIGN_START);
    gtk_widget_set_margin_top(add_button, 8);
    connect<void(GtkButton*)>(add_button, "clicked", [weak](GtkButton* b) {
        GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(b));
        // The chooser needs a parent window, so nothing opens otherwise. A cancelled choice gives
        // no path and adds nothing.
        if (!GTK_IS_WINDOW(root)) return;
        compat::file_dialog_select_folder(GTK_WINDOW(root), "Choose Watch Folder",
                                          [weak](std::optional<std::filesystem::path> folder) {
                                              auto dd = weak.lock();
                                              if (dd && folder) add_watch_folder(dd, *folder);
                                          });
    });
    add(actions, add_button);
    add_group(p, actions);
    return p;
}

}  // namespace zintavel::gtk::settings_parts
