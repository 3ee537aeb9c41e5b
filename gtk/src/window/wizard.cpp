#include "window/wizard.hpp"

#include <fmt/format.h>

#include "compat/navigation_view.hpp"
#include "state/intake/image_intake.hpp"
#include "state/model/wizard_rules.hpp"
#include "support/accessible.hpp"
#include "support/gobject_ptr.hpp"
#include "window/window_actions.hpp"

namespace zintavel::gtk {

namespace {

// The page brought up takes the focus at the idle moment, once it is in
// place, unless the focus is in it already. On a busy machine that moment
// may come after the user (or the next move) went on: a page no longer
// shown takes nothing, and the focus is asked of the window itself (a
// window that is not active marks no widget as holding the focus within).
void focus_page_once_shown(GtkWidget* nav_view, GtkWidget* page) {
    Ref<GtkWidget> held = Ref<GtkWidget>::ref(page);
    Ref<GtkWidget> view = Ref<GtkWidget>::ref(nav_view);
    idle_add_once([held, view] {
        // The window may have closed before the idle moment.
        GtkRoot* root = gtk_widget_get_root(held.get());
        if (!root || compat::navigation_view_get_visible_page(view.get()) != held.get()) return;
        // Focus that is already in the page stays: moving it on would pick
        // another card in a grid whose selection follows the focus, or
        // take it out of the text field being typed in.
        GtkWidget* focus = gtk_root_get_focus(root);
        if (focus && (focus == held.get() || gtk_widget_is_ancestor(focus, held.get()))) return;
        gtk_widget_child_focus(held.get(), GTK_DIR_TAB_FORWARD);
    });
}

}  // namespace

void go_next_step(WindowContext& context) {
    auto target = next_step_target(*context.state.wizard, *context.state.job_config);
    if (!target) return;
    context.state.wizard->current_step = *target;
    context.state.wizard->visited[*target] = true;
    navigate_to_step(context, *target);
}

void go_prev_step(WindowContext& context) {
    auto target = prev_step_target(*context.state.wizard, *context.state.job_config);
    if (!target) return;
    context.state.wizard->current_step = *target;
    context.state.wizard->visited[*target] = true;
    navigate_to_step(context, *target);
}

void go_to_step(WindowContext& context, int32_t n) {
    auto target = goto_step_target(n, *context.state.wizard, *context.state.job_config);
    if (!target) return;
    context.state.wizard->current_step = *target;
    navigate_to_step(context, *target);
}

void show_step(WindowContext& context, StepId step) {
    const size_t index = step_index(step);
    context.state.wizard->current_step = index;
    context.state.wizard->visited[index] = true;
    navigate_to_step(context, index);
}

void navigate_to_step(WindowContext& context, size_t step) {
    // Copies first: the calls below may run handlers that read the state.
    const WizardState wizard = *context.state.wizard;
    const JobConfig config = *context.state.job_config;
    const bool leaving_results = context.process_more;
    context.process_more = false;

    // Hidden while a batch ran and on its results: any way back to a step
    // (Next, Back, Escape, Alt+digit) shows it again.
    gtk_widget_set_visible(context.step_indicator->container(), TRUE);
    context.step_indicator->rebuild(indicator_steps(step, wizard, config));
    context.step_indicator->set_current(step);
    for (size_t s = 0; s < wizard.visited.size(); ++s)
        if (wizard.visited[s] && s != step) context.step_indicator->set_completed(s);

    if (const auto id = step_at(step)) {
        const WizardStep& info = wizard_step(*id);
        compat::navigation_view_replace(context.nav_view, context.pages.roots_through(step));
        const std::string title(info.title);
        adw_window_title_set_subtitle(ADW_WINDOW_TITLE(context.title), title.c_str());
        const std::string label = fmt::format("Step {} of {}: {}", step + 1, kStepCount, title);
        set_accessible_label(context.nav_view, label.c_str());
        const steps::PageHandle& page = context.pages.at(*id);
        focus_page_once_shown(context.nav_view, page.root);
        if (page.on_shown) page.on_shown();
    }
    update_nav_buttons(wizard.current_step, wizard.total_steps, context.back_button,
                       context.next_button);
    // Back from the results: what was opened while the batch ran joins the wizard.
    if (leaving_results) add_held_opens(context);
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

void reset_wizard(WindowContext& context) {
    // Pasted images a queued batch still reads stay.
    const auto& pasted = context.state.clipboard_folder->made();
    if (pasted && !context.state.batch_queue->needs_files_in(*pasted))
        context.state.clipboard_folder->remove();

    auto& state = context.state;
    // Images added while the results showed belong to the next batch, as
    // those opened while it ran do.
    std::vector<std::filesystem::path> added;
    if (context.process_more)
        added = paths_added_since(*state.loaded_files, context.files_at_results);
    context.files_at_results.clear();
    state.wizard->current_step = 0;
    state.wizard->visited.assign(state.wizard->total_steps, false);
    state.wizard->visited[0] = true;
    *state.loaded_files = std::move(added);
    state.excluded_files->clear();
    state.job_config->preset_applied = false;
    context.process_more = false;

    compat::navigation_view_replace(context.nav_view, context.pages.roots_through(0));
    // The first page re-reads what it shows: a preset saved from the results
    // is among the cards. The control that started the next batch (Add to
    // Queue, Process More) may go: the focus goes to the page, not to a
    // toast that leaves.
    if (const auto id = step_at(0)) {
        focus_page_once_shown(context.nav_view, context.pages.at(*id).root);
        if (context.pages.at(*id).on_shown) context.pages.at(*id).on_shown();
    }
    const WizardState wizard = *state.wizard;
    context.step_indicator->rebuild(indicator_steps(0, wizard, *state.job_config));
    context.step_indicator->set_current(0);
    gtk_widget_set_visible(context.step_indicator->container(), TRUE);
    adw_window_title_set_subtitle(ADW_WINDOW_TITLE(context.title), "Batch Image Processor");
    // Label and tooltip together: the tooltip is what the button tells a
    // screen reader it does.
    update_nav_buttons(0, wizard.total_steps, context.back_button, context.next_button);
    gtk_widget_set_visible(context.next_button, TRUE);
    if (!state.loaded_files->empty()) {
        // As files opened from outside: the Images page lists them and shows.
        refresh_images(context);
        show_step(context, StepId::Images);
    }
    // What was opened while the last batch ran belongs to this one.
    add_held_opens(context);
}

void show_process_more(WindowContext& context) {
    context.process_more = true;
    context.files_at_results = *context.state.loaded_files;
    gtk_button_set_label(GTK_BUTTON(context.next_button), "Process More");
    gtk_widget_set_visible(context.next_button, TRUE);
}

}  // namespace zintavel::gtk
