#include "pages/compress_page.hpp"

#include "pages/page_frame.hpp"

namespace zintavel::gtk::steps {

PageHandle build_compress_page(const PageContext& context) {
    const AppState& state = context.state;
    auto frame = single_column_frame();
    GtkWidget* group = adw_preferences_group_new();
    GtkWidget* row =
        enable_switch_row(state, &JobConfig::compress_enabled, "Enable Compression",
                          "Reduce file size with quality control", "Toggle compression on or off");
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(group), row);
    gtk_box_append(GTK_BOX(frame.content), group);
    GtkWidget* page = context.navigation_page(frame.root);
    refresh_enable_row_on_map(page, row, state, &JobConfig::compress_enabled);
    return {page, {}};
}

}  // namespace zintavel::gtk::steps
