#include "window/wizard.hpp"

#include <fmt/format.h>

#include "compat/navigation_view.hpp"
#include "compat/plain_text.hpp"
#include "state/wizard_rules.hpp"
#include "support/gobject_ptr.hpp"
#include "support/utils.hpp"

namespace zintavel::gtk {

void go_next_step(const WizardUi& ui) {
    auto target = next_step_target(*ui.state.wizard, *ui.state.job_config);
    if (!target) return;
    ui.state.wizard->current_step = *target;
    ui.state.wizard->visited[*target] = true;
    navigate_to_step(ui, *target);
}

void go_prev_step(const WizardUi& ui) {
    auto target = prev_step_target(*ui.state.wizard, *ui.state.job_config);
    if (!target) return;
    ui.state.wizard->current_step = *target;
    ui.state.wizard->visited[*target] = true;
    navigate_to_step(ui, *target);
}

void go_to_step(const WizardUi& ui, int32_t n) {
    auto target = goto_step_target(n, *ui.state.wizard, *ui.state.job_config);
    if (!target) return;
    ui.state.wizard->current_step = *target;
    navigate_to_step(ui, *target);
}

void navigate_to_step(const WizardUi& ui, size_t step) {
    // Copies first: the calls below may run handlers that read the state.
    const WizardState wizard = *ui.state.wizard;
    const JobConfig config = *ui.state.job_config;

    ui.step_indicator->rebuild(indicator_steps(step, wizard, config));
    ui.step_indicator->set_current(step);
    for (size_t s = 0; s < wizard.visited.size(); ++s)
        if (wizard.visited[s] && s != step) ui.step_indicator->set_completed(s);

    if (step < ui.pages.size()) {
        std::vector<GtkWidget*> stack(ui.pages.begin(), ui.pages.begin() + step + 1);
        compat::navigation_view_replace(ui.nav_view, stack);
        GtkWidget* page = ui.pages[step];
        const std::string title = compat::navigation_page_get_title(page);
        adw_window_title_set_subtitle(ADW_WINDOW_TITLE(ui.title), title.c_str());
        const std::string label =
            fmt::format("Step {} of {}: {}", step + 1, ui.pages.size(), title);
        set_accessible_label(ui.nav_view, label.c_str());
        Ref<GtkWidget> held = Ref<GtkWidget>::ref(page);
        idle_add_once([held] {
            // The window may have closed before the idle moment.
            if (gtk_widget_get_root(held.get()))
                gtk_widget_child_focus(held.get(), GTK_DIR_TAB_FORWARD);
        });
    }
    if (step == kOutputStep && ui.pages.size() == kStepCount) write_output_summary(ui);
    update_nav_buttons(wizard.current_step, wizard.total_steps, ui.back_button, ui.next_button);
}

void update_nav_buttons(size_t current, size_t count, GtkWidget* back, GtkWidget* next) {
    const NavButtonLook look = nav_button_look(current, count);
    gtk_widget_set_sensitive(back, look.back_visible);
    gtk_widget_set_visible(back, look.back_visible);
    gtk_button_set_label(GTK_BUTTON(next), look.next_label.c_str());
    if (look.next_label == "Process") gtk_widget_remove_css_class(next, "suggested-action");
    gtk_widget_add_css_class(next, "suggested-action");
    gtk_widget_set_tooltip_text(next, look.next_tooltip.c_str());
}

void set_nav_actions_enabled(GtkWidget* any_widget, bool enabled) {
    GtkRoot* root = gtk_widget_get_root(any_widget);
    if (!root || !ADW_IS_APPLICATION_WINDOW(root)) return;
    auto* group = static_cast<GActionGroup*>(g_object_get_data(G_OBJECT(root), kWinGroupKey));
    if (!group || !G_IS_ACTION_MAP(group)) return;
    for (const char* name : {"prev-step", "next-step"}) {
        GAction* action = g_action_map_lookup_action(G_ACTION_MAP(group), name);
        if (action && G_IS_SIMPLE_ACTION(action))
            g_simple_action_set_enabled(G_SIMPLE_ACTION(action), enabled);
    }
}

void reset_wizard(const WizardUi& ui) {
    std::error_code ec;
    const auto clipboard = std::filesystem::temp_directory_path(ec) / "zintavel-clipboard";
    if (!ec && std::filesystem::is_directory(clipboard, ec))
        std::filesystem::remove_all(clipboard, ec);

    ui.state.wizard->current_step = 0;
    ui.state.wizard->visited.assign(ui.state.wizard->total_steps, false);
    ui.state.wizard->visited[0] = true;
    ui.state.loaded_files->clear();
    ui.state.excluded_files->clear();
    ui.state.job_config->preset_applied = false;

    if (!ui.pages.empty()) compat::navigation_view_replace(ui.nav_view, {ui.pages[0]});
    const WizardState wizard = *ui.state.wizard;
    ui.step_indicator->rebuild(indicator_steps(0, wizard, *ui.state.job_config));
    ui.step_indicator->set_current(0);
    gtk_widget_set_visible(ui.step_indicator->container(), TRUE);
    adw_window_title_set_subtitle(ADW_WINDOW_TITLE(ui.title), "Batch Image Processor");
    gtk_widget_set_visible(ui.back_button, FALSE);
    gtk_button_set_label(GTK_BUTTON(ui.next_button), "Next");
    gtk_widget_set_visible(ui.next_button, TRUE);
    gtk_widget_add_css_class(ui.next_button, "suggested-action");
}

void write_output_summary(const WizardUi& ui) {
    GtkWidget* page = ui.pages[kOutputStep];
    const std::string count = images_to_process_text(ui.state);
    walk_widgets(page, [&](GtkWidget* w) {
        if (ADW_IS_ACTION_ROW(w) && compat::row_get_title(w) == "Images to process")
            compat::row_set_subtitle(w, count);
    });

    GtkWidget* list = find_widget_by_name(page, "ops-summary-list");
    if (!list || !GTK_IS_LIST_BOX(list)) return;
    while (GtkWidget* row = gtk_widget_get_first_child(list))
        gtk_list_box_remove(GTK_LIST_BOX(list), row);
    const auto lines = operation_summary_lines(*ui.state.job_config);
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

void show_toast(GtkWidget* toast_overlay, std::string_view text, int timeout_seconds) {
    AdwToast* toast = compat::toast_new(text);
    if (timeout_seconds > 0) adw_toast_set_timeout(toast, static_cast<guint>(timeout_seconds));
    adw_toast_overlay_add_toast(ADW_TOAST_OVERLAY(toast_overlay), toast);
}

}  // namespace zintavel::gtk
