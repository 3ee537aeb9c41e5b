#include "watch_folders/watch_panel.hpp"

#include <adwaita.h>

#include <string>

#include "base/text.hpp"
#include "compat/plain_text.hpp"
#include "support/utils.hpp"

namespace zintavel::gtk {
namespace {

std::string watch_row_title(const std::filesystem::path& path) {
    const std::string name = path.filename().native();
    if (!name.empty() && is_valid_utf8(name)) return name;
    if (is_valid_utf8(path.native())) return path.native();
    return "Unknown";
}

}  // namespace

GtkWidget* build_watch_panel(const std::vector<watcher::WatchFolder>& folders) {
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
    gtk_list_box_set_selection_mode(GTK_LIST_BOX(list), GTK_SELECTION_NONE);
    gtk_widget_add_css_class(list, "boxed-list");
    gtk_box_append(GTK_BOX(panel), list);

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
        GtkWidget* row = compat::action_row_new(watch_row_title(folder.path).c_str(),
                                                folder.preset_name.c_str());
        adw_action_row_add_prefix(ADW_ACTION_ROW(row), decorative_icon("folder-visiting-symbolic"));
        GtkWidget* suffix = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
        gtk_widget_set_valign(suffix, GTK_ALIGN_CENTER);
        gtk_box_append(GTK_BOX(suffix), decorative_icon("emblem-ok-symbolic", 12));
        GtkWidget* watching = gtk_label_new("Watching");
        gtk_widget_add_css_class(watching, "caption");
        gtk_widget_add_css_class(watching, "accent");
        gtk_widget_set_valign(watching, GTK_ALIGN_CENTER);
        gtk_box_append(GTK_BOX(suffix), watching);
        adw_action_row_add_suffix(ADW_ACTION_ROW(row), suffix);
        gtk_list_box_append(GTK_LIST_BOX(list), row);
    }
    gtk_widget_set_visible(empty, active == 0);
    gtk_widget_set_visible(list, active > 0);
    return outer;
}

}  // namespace zintavel::gtk
