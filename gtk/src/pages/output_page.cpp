#include "pages/output_page.hpp"

#include "compat/plain_text.hpp"
#include "pages/page_frame.hpp"
#include "state/wizard_rules.hpp"
#include "support/utils.hpp"

namespace zintavel::gtk::steps {
namespace {

// Rewrites the summary list and the image count from the state.
void write_summary(GtkWidget* list, GtkWidget* count_row, const AppState& state) {
    compat::row_set_subtitle(count_row, images_to_process_text(state));
    while (GtkWidget* row = gtk_widget_get_first_child(list))
        gtk_list_box_remove(GTK_LIST_BOX(list), row);
    const auto lines = operation_summary_lines(*state.job_config);
    for (const auto& line : lines) {
        GtkWidget* row = compat::action_row_new(line.c_str(), nullptr);
        adw_action_row_add_prefix(ADW_ACTION_ROW(row), decorative_icon("emblem-ok-symbolic"));
        gtk_list_box_append(GTK_LIST_BOX(list), row);
    }
    if (lines.empty()) {
        GtkWidget* row = compat::action_row_new("No operations configured",
                                                "Go back and configure your workflow settings");
        adw_action_row_add_prefix(ADW_ACTION_ROW(row),
                                  decorative_icon("dialog-information-symbolic"));
        gtk_list_box_append(GTK_LIST_BOX(list), row);
    }
}

}  // namespace

OutputPage build_output_page(const PageContext& context) {
    auto frame = single_column_frame();

    GtkWidget* summary = compat::preferences_group_new(
        "Operation Summary", "Review your processing settings before starting");
    GtkWidget* list = gtk_list_box_new();
    gtk_list_box_set_selection_mode(GTK_LIST_BOX(list), GTK_SELECTION_NONE);
    gtk_widget_add_css_class(list, "boxed-list");
    gtk_widget_set_name(list, "ops-summary-list");
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(summary), list);
    gtk_box_append(GTK_BOX(frame.content), summary);

    GtkWidget* info = compat::preferences_group_new("Batch Info", nullptr);
    GtkWidget* count = compat::action_row_new("Images to process", nullptr);
    adw_action_row_add_prefix(ADW_ACTION_ROW(count), decorative_icon("image-x-generic-symbolic"));
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(info), count);
    gtk_box_append(GTK_BOX(frame.content), info);

    OutputPage page;
    page.root = context.navigation_page(frame.root);
    page.summary_list = list;
    page.count_row = count;
    page.on_shown = [list, count, state = context.state] { write_summary(list, count, state); };
    return page;
}

}  // namespace zintavel::gtk::steps
