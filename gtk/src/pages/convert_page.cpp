#include "pages/convert_page.hpp"

#include "pages/page_frame.hpp"

namespace zintavel::gtk::steps {

PageHandle build_convert_page(const PageContext& context) {
    const AppState& state = context.state;
    auto frame = single_column_frame();
    GtkWidget* group = adw_preferences_group_new();
    GtkWidget* row = enable_switch_row(
        state, &JobConfig::convert_enabled, "Enable Format Conversion",
        "Convert images to a different format", "Toggle format conversion on or off");
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(group), row);
    gtk_box_append(GTK_BOX(frame.content), group);
    GtkWidget* page = context.navigation_page(frame.root);
    refresh_enable_row_on_map(page, row, state, &JobConfig::convert_enabled);
    return {page, {}};
}

}  // namespace zintavel::gtk::steps
