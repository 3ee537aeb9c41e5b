/*
 * Shows the watch-folder panel: a heading with an add button above a scrolled list with one row
 * per active folder, or a dim hint when there is none. Each row keeps its folder path and its
 * state box as object data, so show_watch_states can later switch every row between "Watching" and
 * "Not watching" from a predicate without rebuilding it. The add button opens a folder dialog
 * whose choice goes to add_watch_folder. That function saves the settings, asks the window's
 * monitoring to watch at once, appends a row and scrolls to it. Failures reach the user through
 * the toast kept on the list under kToastKey.
 */
#include "watch_folders/watch_panel.hpp"

#include <adwaita.h>

#include <fmt/format.h>

#include <algorithm>
#include <memory>
#include <string>

#include "base/text.hpp"
#include "compat/file_dialog.hpp"
#include "compat/plain_text.hpp"
#include "records/preset.hpp"
#include "storage/config_store.hpp"
#include "support/gobject_ptr.hpp"
#include "support/icon_widgets.hpp"
#include "watch_folders/watch_monitor.hpp"

namespace zintavel::gtk {
namespace {

// Cap in pixels on the scroller's content height; past it the list scrolls instead of growing.
constexpr int kListMaxHeight = 200;
// Where the list keeps the panel's WatchToast.
constexpr const char* kToastKey = "zintavel-watch-toast";

// Finds the toast that build_watch_panel stored on the list; with no toast there, or an empty
// function, nothing is said.
void tell(GtkWidget* list, const std::string& text) {
    const WatchToast* toast = get_data<WatchToast>(list, kToastKey);
    if (toast && *toast) (*toast)(text);
}

// Picks a title that can be shown: the last component when it is non-empty valid UTF-8, else the
// whole path when that is valid UTF-8, else "Unknown". For example "/home/u/Photos" gives
// "Photos", while "/" has an empty filename and so shows as "/".
std::string watch_row_title(const std::filesystem::path& path) {
    const std::string name = path.filename().native();
    if (!name.empty() && is_valid_utf8(name)) return name;
    if (is_valid_utf8(path.native())) return path.native();
    return "Unknown";
}

}  // namespace

namespace {

// Where each row keeps its folder and the box that says whether it is watched.
constexpr const char* kRowPathKey = "zintavel-watch-path";
// The suffix box is stored with plain g_object_set_data, without ownership; it is a child of the
// row, so it lives as long as the row.
constexpr const char* kRowStateKey = "zintavel-watch-state";

// Empties the box first, so a second call replaces the icon and label instead of adding a second
// pair.
void fill_watch_state(GtkWidget* suffix, bool watching) {
    while (GtkWidget* child = gtk_widget_get_first_child(suffix))
        gtk_box_remove(GTK_BOX(suffix), child);
    gtk_box_append(
        GTK_BOX(suffix),
        decorative_icon(watching ? "emblem-ok-symbolic" : "dialog-warning-symbolic", 12));
    GtkWidget* state = gtk_label_new(watching ? "Watching" : "Not watching");
    gtk_widget_add_css_class(state, "caption");
    gtk_widget_add_css_class(state, watching ? "accent" : "warning");
    gtk_widget_set_valign(state, GTK_ALIGN_CENTER);
    gtk_box_append(GTK_BOX(suffix), state);
}

// The list or, with no folder, the line saying so. The list's scroller goes
// with the list: empty, it would be a nameless Tab stop showing nothing.
void show_list(GtkWidget* list, GtkWidget* empty, bool shown) {
    gtk_widget_set_visible(list, shown);
    // A list that is not inside a scroller only has itself and the hint toggled.
    if (GtkWidget* scroller = gtk_widget_get_ancestor(list, GTK_TYPE_SCROLLED_WINDOW))
        gtk_widget_set_visible(scroller, shown);
    gtk_widget_set_visible(empty, !shown);
}

}  // namespace

// The row is tagged under kRowPathKey and kRowStateKey before it is appended; show_watch_states
// relies on both tags to update it later.
void append_watch_row(GtkWidget* list, const std::filesystem::path& path,
                      const std::string& preset_name, bool watching) {
    GtkWidget* row = compat::action_row_new(watch_row_title(path).c_str(), preset_name.c_str());
    adw_action_row_add_prefix(ADW_ACTION_ROW(row), decorative_icon("folder-visiting-symbolic"));
    GtkWidget* suffix = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
    gtk_widget_set_valign(suffix, GTK_ALIGN_CENTER);
    fill_watch_state(suffix, watching);
    adw_action_row_add_suffix(ADW_ACTION_ROW(row), suffix);
    set_data(row, kRowPathKey, path);
    g_object_set_data(G_OBJECT(row), kRowStateKey, suffix);
    gtk_list_box_append(GTK_LIST_BOX(list), row);
}

// Walks the list's direct children; a child missing either tag is left as it is.
void show_watch_states(GtkWidget* list,
                       const std::function<bool(const std::filesystem::path&)>& watching) {
    for (GtkWidget* row = gtk_widget_get_first_child(list); row;
         row = gtk_widget_get_next_sibling(row)) {
        const auto* path = get_data<std::filesystem::path>(row, kRowPathKey);
        auto* suffix = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(row), kRowStateKey));
        if (path && suffix) fill_watch_state(suffix, watching(*path));
    }
}

bool add_watch_folder(GtkWidget* list, GtkWidget* empty, const std::filesystem::path& folder) {
    const auto builtins = Preset::all_builtins();
    // Uses the name of the first built-in preset, or "Blog Photos" when there are no built-ins.
    const std::string preset = builtins.empty() ? "Blog Photos" : builtins.front().name;
    const storage::ConfigStore store;
    // A settings file that cannot be read is never replaced by defaults.
    auto settings = store.load();
    // Stops before anything is written, so an unreadable settings file is neither overwritten nor
    // given a new row.
    if (!settings) {
        tell(list, fmt::format("Watch folder not added: {}", settings.error().message()));
        return false;
    }
    // Compares path values, not resolved folders, so "/a/b" and "/a/b/" count as different
    // entries.
    const bool listed =
        std::any_of(settings->watch_folders.begin(), settings->watch_folders.end(),
                    [&](const watcher::WatchFolder& f) { return f.path == folder; });
    // The record is built even when the folder is already listed, because watch_folder_now takes
    // it; only an unlisted folder is saved.
    watcher::WatchFolder added;
    added.path = folder;
    added.preset_name = preset;
    added.recursive = false;
    added.active = true;
    if (!listed) {
        settings->watch_folders.push_back(added);
        if (auto saved = store.save(*settings); !saved) {
            tell(list, fmt::format("Watch folder not added: {}", saved.error().message()));
            return false;
        }
    }
    // Watched from now on, not from the next start.
    GtkRoot* root = gtk_widget_get_root(list);
    // When the list is not yet inside a window, nullptr is passed, and watch_folder_now then
    // reports a reason instead of watching.
    const auto watching =
        watch_folder_now(root && GTK_IS_WINDOW(root) ? GTK_WINDOW(root) : nullptr, added);
    if (!watching)
        tell(list, fmt::format("Not watching {}: {}", watch_row_title(folder),
                               watching.error().message()));
    // The row is added whether or not watching started; its state box shows the outcome next to
    // the toast.
    append_watch_row(list, folder, preset, watching.has_value());
    show_list(list, empty, true);
    // The folder just added is the last row: scroll it into view once measured.
    if (GtkWidget* scroller = gtk_widget_get_ancestor(list, GTK_TYPE_SCROLLED_WINDOW)) {
        GtkAdjustment* adj = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scroller));
        // The handler id is shared with the lambda so it can disconnect itself, which makes this a
        // one-shot. The adjustment changes once the new row has been measured, and only then does
        // "upper" include it.
        auto handler = std::make_shared<gulong>(0);
        *handler = connect<void(GtkAdjustment*)>(adj, "changed", [handler](GtkAdjustment* a) {
            gtk_adjustment_set_value(a, gtk_adjustment_get_upper(a));
            g_signal_handler_disconnect(a, *handler);
        });
    }
    return true;
}

// Only active folders get rows, and each starts as "Watching" through the default argument until
// show_watch_states corrects it. The hint and the list are switched by the count of active
// folders.
GtkWidget* build_watch_panel(const std::vector<watcher::WatchFolder>& folders, WatchToast toast) {
    GtkWidget* outer = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_append(GTK_BOX(outer), gtk_separator_new(GTK_ORIENTATION_HORIZONTAL));
    GtkWidget* panel = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
    gtk_widget_set_margin_top(panel, 8);
    gtk_widget_set_margin_bottom(panel, 8);
    gtk_widget_set_margin_start(panel, 12);
    gtk_widget_set_margin_end(panel, 12);
    gtk_box_append(GTK_BOX(outer), panel);

    GtkWidget* header = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    GtkWidget* heading = gtk_label_new("Watch Folders");
    gtk_widget_add_css_class(heading, "heading");
    gtk_widget_set_hexpand(heading, TRUE);
    gtk_widget_set_halign(heading, GTK_ALIGN_START);
    gtk_box_append(GTK_BOX(header), heading);
    GtkWidget* add = flat_icon_button(gtk_button_new(), "list-add-symbolic", "Add watch folder",
                                      "Add watch folder");
    gtk_widget_set_name(add, "watch-add-button");
    gtk_box_append(GTK_BOX(header), add);
    gtk_box_append(GTK_BOX(panel), header);

    GtkWidget* list = gtk_list_box_new();
    gtk_widget_set_name(list, "watch-folder-list");
    // Kept on the list, so tell can reach the toast from add_watch_folder, which gets only the
    // list widget.
    set_data(list, kToastKey, std::move(toast));
    gtk_list_box_set_selection_mode(GTK_LIST_BOX(list), GTK_SELECTION_NONE);
    gtk_widget_add_css_class(list, "boxed-list");
    // The list scrolls inside the panel: however many folders, opening the
    // panel never makes the window taller.
    GtkWidget* scroller = gtk_scrolled_window_new();
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER,
                                   GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_propagate_natural_height(GTK_SCROLLED_WINDOW(scroller), TRUE);
    gtk_scrolled_window_set_max_content_height(GTK_SCROLLED_WINDOW(scroller), kListMaxHeight);
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller), list);
    gtk_box_append(GTK_BOX(panel), scroller);

    GtkWidget* empty = gtk_label_new("No watch folders active. Click + to add one.");
    gtk_widget_set_name(empty, "watch-empty-label");
    gtk_widget_add_css_class(empty, "dim-label");
    gtk_widget_add_css_class(empty, "caption");
    gtk_widget_set_halign(empty, GTK_ALIGN_CENTER);
    gtk_label_set_wrap(GTK_LABEL(empty), TRUE);
    gtk_widget_set_margin_top(empty, 4);
    gtk_widget_set_margin_bottom(empty, 4);
    gtk_box_append(GTK_BOX(panel), empty);

    size_t active = 0;
    for (const auto& folder : folders) {
        if (!folder.active) continue;
        ++active;
        append_watch_row(list, folder.path, folder.preset_name);
    }
    // Does nothing when the button is not inside a window, because the dialog needs one as its
    // parent.
    connect<void(GtkButton*)>(add, "clicked", [list, empty](GtkButton* b) {
        GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(b));
        if (!root || !GTK_IS_WINDOW(root)) return;
        // Extra references keep the list and the hint alive while the dialog is open, even if the
        // panel is destroyed in the meantime.
        Ref<GtkWidget> held_list = Ref<GtkWidget>::ref(list);
        Ref<GtkWidget> held_empty = Ref<GtkWidget>::ref(empty);
        compat::file_dialog_select_folder(
            GTK_WINDOW(root), "Choose Watch Folder",
            [held_list, held_empty](std::optional<std::filesystem::path> chosen) {
                // A cancelled dialog (no value) or an empty path adds nothing.
                if (!chosen || chosen->empty()) return;
                add_watch_folder(held_list.get(), held_empty.get(), *chosen);
            });
    });
    show_list(list, empty, active > 0);
    return outer;
}

}  // namespace zintavel::gtk
