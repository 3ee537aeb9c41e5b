/*
 * Builds the Output & Process page as a single-column frame with two groups. The operation summary
 * group holds an unselectable boxed list named ops-summary-list. The batch info group has an image
 * count row. The AppState argument is not read here.
 */
#include "compat/navigation_view.hpp"
#include "compat/plain_text.hpp"
#include "pages/page_frame.hpp"
#include "pages/steps.hpp"
#include "support/utils.hpp"

namespace zintavel::gtk::steps {

GtkWidget* build_output_page(const AppState&) {
    auto frame = single_column_frame();

    GtkWidget* summary = compat::preferences_group_new(
        "Operation Summary", "Review your processing settings before starting");
    GtkWidget* list = gtk_list_box_new();
    // With selection off and the boxed-list class, the rows show as a read-only card list.
    gtk_list_box_set_selection_mode(GTK_LIST_BOX(list), GTK_SELECTION_NONE);
    gtk_widget_add_css_class(list, "boxed-list");
    gtk_widget_set_name(list, "ops-summary-list");
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(summary), list);
    gtk_box_append(GTK_BOX(frame.content), summary);

    GtkWidget* info = compat::preferences_group_new("Batch Info", nullptr);
    // The count row starts with no subtitle.
    GtkWidget* count = compat::action_row_new("Images to process", nullptr);
    adw_action_row_add_prefix(ADW_ACTION_ROW(count), decorative_icon("image-x-generic-symbolic"));
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(info), count);
    gtk_box_append(GTK_BOX(frame.content), info);

    return compat::navigation_page_new(frame.root, "Output & Process", "step-output");
}

}  // namespace zintavel::gtk::steps
