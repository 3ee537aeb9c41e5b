/*
 * Builds the results page for one finished batch from a BatchResult: a status icon, title, summary
 * and optional notice, then the failed images, the figures and four follow-up actions. The texts
 * and choices come from helpers such as result_stats, results_title, results_need_attention and
 * nothing_processed; this file only places them. The callbacks in ResultsActions are moved into
 * the action rows, which call them when activated. The title, summary, errors group and expander,
 * and the page itself are stored in the returned ResultsPage.
 */
#include "batch/results_page.hpp"

#include <adwaita.h>

#include "base/text.hpp"
#include "compat/navigation_view.hpp"
#include "compat/plain_text.hpp"
#include "state/job/batch_report.hpp"
#include "support/accessible.hpp"
#include "support/gobject_ptr.hpp"
#include "support/icon_widgets.hpp"

namespace zintavel::gtk {

namespace {

// A read-only row showing the title, the value as its subtitle and a decorative icon in front.
GtkWidget* stat_row(const char* title, const std::string& value, const char* icon) {
    GtkWidget* row = compat::action_row_new(title, value.c_str());
    adw_action_row_add_prefix(ADW_ACTION_ROW(row), decorative_icon(icon));
    return row;
}

// A clickable row with a trailing arrow; activate may be empty, and then activating the row does
// nothing.
GtkWidget* action_row(const char* title, const char* subtitle, const char* icon,
                      std::function<void()> activate) {
    GtkWidget* row = compat::action_row_new(title, subtitle);
    adw_action_row_add_prefix(ADW_ACTION_ROW(row), decorative_icon(icon));
    adw_action_row_add_suffix(ADW_ACTION_ROW(row), decorative_icon("go-next-symbolic"));
    make_activatable(row);
    // The callback is moved into the handler, so each row owns its own action.
    connect<void(AdwActionRow*)>(row, "activated", [activate = std::move(activate)](AdwActionRow*) {
        if (activate) activate();
    });
    return row;
}

}  // namespace

ResultsPage build_results_page(const BatchResult& result,
                               const std::filesystem::path& output_folder, ResultsActions actions,
                               const std::string& notice) {
    ResultsPage p;
    const ResultStats stats = result_stats(result);
    GtkWidget* content = gtk_box_new(GTK_ORIENTATION_VERTICAL, 16);
    gtk_widget_set_margin_top(content, 24);
    gtk_widget_set_margin_bottom(content, 24);
    gtk_widget_set_margin_start(content, 24);
    gtk_widget_set_margin_end(content, 24);

    // attention is tested first: a batch that failed images and also wrote nothing gets the
    // warning icon, not the information one.
    const bool attention = results_need_attention(result);
    const bool nothing = nothing_processed(result);
    // No success mark for a batch that wrote nothing.
    GtkWidget* icon = decorative_icon(attention ? "dialog-warning-symbolic"
                                      : nothing ? "dialog-information-symbolic"
                                                : "emblem-ok-symbolic",
                                      48);
    // Same three cases, in the same order, as the icon above: warning, dim or success style.
    gtk_widget_add_css_class(icon, attention ? "warning" : nothing ? "dim-label" : "success");
    gtk_widget_set_halign(icon, GTK_ALIGN_CENTER);
    gtk_box_append(GTK_BOX(content), icon);
    p.title = gtk_label_new(results_title(result).c_str());
    gtk_widget_add_css_class(p.title, "title-1");
    gtk_label_set_wrap(GTK_LABEL(p.title), TRUE);
    gtk_label_set_justify(GTK_LABEL(p.title), GTK_JUSTIFY_CENTER);
    gtk_widget_set_halign(p.title, GTK_ALIGN_CENTER);
    gtk_box_append(GTK_BOX(content), p.title);
    const std::string summary = results_summary(result);
    p.summary = gtk_label_new(summary.c_str());
    gtk_label_set_wrap(GTK_LABEL(p.summary), TRUE);
    gtk_label_set_justify(GTK_LABEL(p.summary), GTK_JUSTIFY_CENTER);
    gtk_widget_set_halign(p.summary, GTK_ALIGN_CENTER);
    // An empty summary hides its label instead of leaving a blank gap.
    gtk_widget_set_visible(p.summary, !summary.empty());
    gtk_box_append(GTK_BOX(content), p.summary);
    // A notice, when given, appears in warning style below the summary.
    if (!notice.empty()) {
        GtkWidget* line = gtk_label_new(notice.c_str());
        gtk_label_set_wrap(GTK_LABEL(line), TRUE);
        gtk_label_set_justify(GTK_LABEL(line), GTK_JUSTIFY_CENTER);
        gtk_widget_add_css_class(line, "warning");
        gtk_box_append(GTK_BOX(content), line);
    }

    // The failed images come first, open: they are what needs a look.
    p.errors_group = compat::preferences_group_new("Errors", nullptr);
    p.errors_expander = adw_expander_row_new();
    compat::row_set_title(p.errors_expander, stats.errors_title.c_str());
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(p.errors_group), p.errors_expander);
    // One row per failure, with the file name as title and the problem as subtitle.
    for (const ImageFailure& failure : result.errors) {
        GtkWidget* row = compat::action_row_new(failure.file_name.c_str(), failure.problem.c_str());
        // The engine's own text for those who need the detail.
        gtk_widget_set_tooltip_text(row, failure.message.c_str());
        adw_action_row_add_prefix(ADW_ACTION_ROW(row), decorative_icon("dialog-error-symbolic"));
        adw_expander_row_add_row(ADW_EXPANDER_ROW(p.errors_expander), row);
    }
    // Expanded only when there are errors; with none the group is still built but hidden.
    adw_expander_row_set_expanded(ADW_EXPANDER_ROW(p.errors_expander), !result.errors.empty());
    gtk_widget_set_visible(p.errors_group, !result.errors.empty());
    gtk_box_append(GTK_BOX(content), p.errors_group);

    GtkWidget* figures = compat::preferences_group_new("Results", nullptr);
    const auto add = [&](GtkWidget* row) {
        adw_preferences_group_add(ADW_PREFERENCES_GROUP(figures), row);
    };
    add(stat_row("Images processed", stats.images, "image-x-generic-symbolic"));
    add(stat_row("Original size", stats.original_size, "drive-harddisk-symbolic"));
    add(stat_row("Output size", stats.output_size, "drive-harddisk-symbolic"));
    // Outputs larger than their sources are no success to mark.
    add(stat_row(stats.space_title.c_str(), stats.space_saved,
                 stats.outputs_grew ? "dialog-information-symbolic" : "emblem-ok-symbolic"));
    add(stat_row("Processing time", stats.processing_time, "preferences-system-time-symbolic"));
    add(stat_row("Saved in", display_path(output_folder), "folder-symbolic"));
    // Nothing written: no sizes, savings or folder to speak of.
    gtk_widget_set_visible(figures, !nothing);
    gtk_box_append(GTK_BOX(content), figures);

    // Untitled group of follow-up actions, shown whether or not anything was written.
    GtkWidget* next = compat::preferences_group_new(nullptr, nullptr);
    adw_preferences_group_add(
        ADW_PREFERENCES_GROUP(next),
        action_row("Open Output Folder", "View processed images in file manager",
                   "folder-open-symbolic", std::move(actions.open_output_folder)));
    adw_preferences_group_add(
        ADW_PREFERENCES_GROUP(next),
        action_row("Process Another Batch", "Start over with new images", "view-refresh-symbolic",
                   std::move(actions.process_another)));
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(next),
                              action_row("Save as Preset", "Save this workflow for future use",
                                         "document-save-symbolic", std::move(actions.save_preset)));
    adw_preferences_group_add(
        ADW_PREFERENCES_GROUP(next),
        action_row("Add to Queue", "Queue another batch with different images",
                   "view-list-symbolic", std::move(actions.add_to_queue)));
    gtk_box_append(GTK_BOX(content), next);

    // Clamped to 720 like the processing page and placed in a scroller, since a long errors list
    // can make the page taller than the window.
    GtkWidget* clamp = adw_clamp_new();
    adw_clamp_set_maximum_size(ADW_CLAMP(clamp), 720);
    adw_clamp_set_child(ADW_CLAMP(clamp), content);
    GtkWidget* scroller = gtk_scrolled_window_new();
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER,
                                   GTK_POLICY_AUTOMATIC);
    gtk_widget_set_vexpand(scroller, TRUE);
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller), clamp);
    // The tag results is how the navigation view finds this page.
    p.page = compat::navigation_page_new(scroller, "Results", "results");
    return p;
}

}  // namespace zintavel::gtk
