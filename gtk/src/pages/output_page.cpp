/*
 * Builds the Output step: an operation summary, the image count, the output folder row with its
 * preserve-directories switch, and the overwrite choice. An OutputView, owned through a shared_ptr
 * stored on the page body, holds the state and the field rows. Its sync() copies the config into
 * the location subtitle and the rows. sync() runs at build time, whenever the page is shown, and
 * whenever the window becomes active again while the page is mapped. The summary list is rebuilt
 * only when the page is shown. Handlers reach the view through weak_ptrs.
 */
#include "pages/output_page.hpp"

#include <algorithm>

#include "compat/plain_text.hpp"
#include "pages/field_rows.hpp"
#include "pages/page_frame.hpp"
#include "state/forms/output_location.hpp"
#include "state/model/wizard_rules.hpp"
#include "support/accessible.hpp"
#include "support/gobject_ptr.hpp"
#include "support/icon_widgets.hpp"

namespace zintavel::gtk::steps {
namespace {

// A switch bound to JobConfig::preserve_dirs, with no tooltip.
constexpr SwitchRowSpec kPreserveRow{"Preserve Directory Structure",
                                     "Keep subfolder hierarchy in output", "",
                                     &JobConfig::preserve_dirs};
constexpr std::string_view kOverwriteChoices[] = {
    "Ask before overwriting", "Auto-rename with suffix", "Always overwrite", "Skip existing files"};
// A choice row over kOverwriteChoices, bound to JobConfig::overwrite_behavior through
// choice_field.
constexpr ChoiceRowSpec kOverwriteRow{
    "Overwrite Behavior", "What to do when output file already exists", "", kOverwriteChoices,
    choice_field<&JobConfig::overwrite_behavior>()};

// What the handlers share; lives as long as the page body.
struct OutputView {
    explicit OutputView(const AppState& s) : state(s), rows(s) {}

    AppState state;
    // The directory structure and overwrite rows.
    FieldRows rows;
    GtkWidget* location = nullptr;

    // Controls show the job's settings.
    void sync() {
        // The location row's subtitle is recomputed from the state on every sync. That is how a
        // folder picked in the chooser reaches the row.
        compat::row_set_subtitle(location, output_location_text(state));
        rows.show(*state.job_config);
    }
};

// Rewrites the summary list and the image count from the state.
void write_summary(GtkWidget* list, GtkWidget* count_row, const AppState& state) {
    compat::row_set_subtitle(count_row, images_to_process_text(state));
    // Every existing row is removed first, so repeated shows replace the summary rather than
    // append to it.
    while (GtkWidget* row = gtk_widget_get_first_child(list))
        gtk_list_box_remove(GTK_LIST_BOX(list), row);
    const auto lines = operation_summary_lines(*state.job_config);
    // One row per summary line, for example three configured operations give three rows with a
    // check icon. If there are no lines, the single placeholder row below is added instead.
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

GtkWidget* summary_group(GtkWidget* list) {
    GtkWidget* group = compat::preferences_group_new(
        "Operation Summary", "Review your processing settings before starting");
    // Selection is turned off because the rows are read-only lines, not choices.
    gtk_list_box_set_selection_mode(GTK_LIST_BOX(list), GTK_SELECTION_NONE);
    gtk_widget_add_css_class(list, "boxed-list");
    gtk_widget_set_name(list, "ops-summary-list");
    // Lines to read, not controls: entering the step focuses its first
    // control (the output location), not the first of these lines.
    gtk_widget_set_can_focus(list, FALSE);
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(group), list);
    return group;
}

// The output folder, chosen through win.choose-output, and the structure switch.
GtkWidget* directory_group(OutputView& v) {
    GtkWidget* group = compat::preferences_group_new("Output Directory", nullptr);
    v.location = compat::action_row_new("Output Location", nullptr);
    adw_action_row_add_prefix(ADW_ACTION_ROW(v.location), decorative_icon("folder-symbolic"));
    GtkWidget* choose = gtk_button_new_from_icon_name("folder-open-symbolic");
    gtk_widget_set_tooltip_text(choose, "Choose output folder");
    set_accessible_label(choose, "Choose output folder");
    gtk_widget_add_css_class(choose, "flat");
    gtk_widget_set_valign(choose, GTK_ALIGN_CENTER);
    gtk_actionable_set_action_name(GTK_ACTIONABLE(choose), "win.choose-output");
    adw_action_row_add_suffix(ADW_ACTION_ROW(v.location), choose);
    adw_action_row_add_suffix(ADW_ACTION_ROW(v.location), decorative_icon("go-next-symbolic"));
    make_activatable(v.location);
    gtk_actionable_set_action_name(GTK_ACTIONABLE(v.location), "win.choose-output");
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(group), v.location);
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(group), v.rows.add(kPreserveRow));
    return group;
}

GtkWidget* exists_group(OutputView& v) {
    GtkWidget* group = compat::preferences_group_new("If Files Already Exist", nullptr);
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(group), v.rows.add(kOverwriteRow));
    return group;
}

// The count row is created by the caller and passed in, so build_output_page keeps its pointer for
// write_summary.
GtkWidget* info_group(GtkWidget* count) {
    GtkWidget* group = compat::preferences_group_new("Batch Info", nullptr);
    adw_action_row_add_prefix(ADW_ACTION_ROW(count), decorative_icon("image-x-generic-symbolic"));
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(group), count);
    return group;
}

}  // namespace

OutputPage build_output_page(const PageContext& context) {
    auto view = std::make_shared<OutputView>(context.state);
    auto frame = single_column_frame();
    GtkWidget* list = gtk_list_box_new();
    GtkWidget* count = compat::action_row_new("Images to process", nullptr);
    for (GtkWidget* group :
         {summary_group(list), directory_group(*view), exists_group(*view), info_group(count)})
        gtk_box_append(GTK_BOX(frame.content), group);
    view->sync();

    // The folder chooser is modal: when the window is active again, a new
    // choice shows at once.
    std::weak_ptr<OutputView> weak = view;
    // The toplevel is known only once the body is realized, so the "notify::is-active" connection
    // waits for "realize". The inner handler holds a reference on the body widget. It syncs only
    // while the view is alive and the page is mapped.
    connect<void(GtkWidget*)>(frame.root, "realize", [weak](GtkWidget* w) {
        connect<void(GObject*, GParamSpec*)>(
            gtk_widget_get_root(w), "notify::is-active",
            [held = Ref<GtkWidget>::ref(w), weak](GObject*, GParamSpec*) {
                auto v = weak.lock();
                if (v && gtk_widget_get_mapped(held.get())) v->sync();
            });
    });
    // Storing the view on the body keeps it alive as long as the body. The weak_ptrs held by
    // handlers rely on that owner.
    set_data(frame.root, "zintavel-output-view", view);

    OutputPage page;
    page.root = context.navigation_page(frame.root);
    page.summary_list = list;
    page.count_row = count;
    // The one place the summary is built: each time the page is shown.
    page.on_shown = [list, count, weak] {
        auto v = weak.lock();
        if (!v) return;
        v->sync();
        write_summary(list, count, v->state);
    };
    return page;
}

}  // namespace zintavel::gtk::steps
