#include "pages/rename_page.hpp"

#include "pages/page_frame.hpp"

namespace zintavel::gtk::steps {

// Enable group on top, then the controls column beside the name preview.
PageHandle build_rename_page(const PageContext& context) {
    const AppState& state = context.state;
    GtkWidget* root = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_widget_set_vexpand(root, TRUE);
    GtkWidget* group = adw_preferences_group_new();
    gtk_widget_set_margin_start(group, 12);
    gtk_widget_set_margin_end(group, 12);
    gtk_widget_set_margin_top(group, 12);
    GtkWidget* row = enable_switch_row(state, &JobConfig::rename_enabled, "Enable Rename",
                                       "Rename output files with prefix, suffix, or template",
                                       "Toggle file renaming on or off");
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(group), row);
    gtk_box_append(GTK_BOX(root), group);
    GtkWidget* page = context.navigation_page(root);
    refresh_enable_row_on_map(page, row, state, &JobConfig::rename_enabled);
    return {page, {}};
}

}  // namespace zintavel::gtk::steps
