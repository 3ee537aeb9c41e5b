#include "pages/output_page.hpp"

#include "compat/combo_row.hpp"
#include "compat/plain_text.hpp"
#include "compat/switch_row.hpp"
#include "pages/page_frame.hpp"
#include "state/forms/output_location.hpp"
#include "state/model/wizard_rules.hpp"
#include "support/accessible.hpp"
#include "support/gobject_ptr.hpp"
#include "support/icon_widgets.hpp"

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

    GtkWidget* where = compat::preferences_group_new("Output Directory", nullptr);
    GtkWidget* location = compat::action_row_new("Output Location", nullptr);
    adw_action_row_add_prefix(ADW_ACTION_ROW(location), decorative_icon("folder-symbolic"));
    GtkWidget* choose = gtk_button_new_from_icon_name("folder-open-symbolic");
    gtk_widget_set_tooltip_text(choose, "Choose output folder");
    set_accessible_label(choose, "Choose output folder");
    gtk_widget_add_css_class(choose, "flat");
    gtk_widget_set_valign(choose, GTK_ALIGN_CENTER);
    gtk_actionable_set_action_name(GTK_ACTIONABLE(choose), "win.choose-output");
    adw_action_row_add_suffix(ADW_ACTION_ROW(location), choose);
    adw_action_row_add_suffix(ADW_ACTION_ROW(location), decorative_icon("go-next-symbolic"));
    make_activatable(location);
    gtk_actionable_set_action_name(GTK_ACTIONABLE(location), "win.choose-output");
    GtkWidget* preserve = compat::switch_row_new("Preserve Directory Structure",
                                                 "Keep subfolder hierarchy in output");
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(where), location);
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(where), preserve);
    gtk_box_append(GTK_BOX(frame.content), where);

    GtkWidget* exists = compat::preferences_group_new("If Files Already Exist", nullptr);
    GtkWidget* overwrite =
        compat::combo_row_new("Overwrite Behavior", "What to do when output file already exists",
                              {"Ask before overwriting", "Auto-rename with suffix",
                               "Always overwrite", "Skip existing files"});
    adw_combo_row_set_use_subtitle(ADW_COMBO_ROW(overwrite), TRUE);
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(exists), overwrite);
    gtk_box_append(GTK_BOX(frame.content), exists);

    GtkWidget* info = compat::preferences_group_new("Batch Info", nullptr);
    GtkWidget* count = compat::action_row_new("Images to process", nullptr);
    adw_action_row_add_prefix(ADW_ACTION_ROW(count), decorative_icon("image-x-generic-symbolic"));
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(info), count);
    gtk_box_append(GTK_BOX(frame.content), info);

    const AppState state = context.state;
    auto syncing = std::make_shared<bool>(false);
    // Controls show the job's settings, set before their handlers connect.
    auto sync = [state, location, preserve, overwrite, syncing] {
        *syncing = true;
        compat::row_set_subtitle(location, output_location_text(state));
        compat::switch_row_set_active(preserve, state.job_config->preserve_dirs);
        adw_combo_row_set_selected(ADW_COMBO_ROW(overwrite), state.job_config->overwrite_behavior);
        *syncing = false;
    };
    sync();
    compat::switch_row_on_toggled(preserve, [state, syncing](bool on) {
        if (!*syncing) state.job_config->preserve_dirs = on;
    });
    connect<void(GObject*, GParamSpec*)>(
        overwrite, "notify::selected", [state, syncing](GObject* row, GParamSpec*) {
            const guint selected = adw_combo_row_get_selected(ADW_COMBO_ROW(row));
            if (*syncing || selected >= config::OverwriteBehavior::kCount) return;
            choice_field<&JobConfig::overwrite_behavior>().set(*state.job_config, selected);
        });

    // The folder chooser is modal: when the window is active again, a new
    // choice shows at once.
    connect<void(GtkWidget*)>(frame.root, "realize", [sync](GtkWidget* w) {
        connect<void(GObject*, GParamSpec*)>(
            gtk_widget_get_root(w), "notify::is-active",
            [held = Ref<GtkWidget>::ref(w), sync](GObject*, GParamSpec*) {
                if (gtk_widget_get_mapped(held.get())) sync();
            });
    });

    OutputPage page;
    page.root = context.navigation_page(frame.root);
    page.summary_list = list;
    page.count_row = count;
    // The one place the summary is built: each time the page is shown.
    page.on_shown = [list, count, state, sync] {
        sync();
        write_summary(list, count, state);
    };
    return page;
}

}  // namespace zintavel::gtk::steps
