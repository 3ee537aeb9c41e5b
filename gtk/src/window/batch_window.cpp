/*
 * Connects a main window's WindowContext to batch processing and the batch queue. batch_host and
 * queue_window fill value structs with callbacks that capture only a weak reference to the
 * context. A callback that fires after the window is gone therefore does nothing or returns a
 * default. set_batch_running switches the wizard navigation, the queue toggle and every action in
 * kBatchLockedActions together, and puts the wizard buttons back when a run ends.
 */
#include "window/batch_window.hpp"

#include "intake/intake_window.hpp"
#include "window/window_actions.hpp"
#include "window/window_services.hpp"

namespace zintavel::gtk {

void set_batch_running(WindowContext& c, bool running) {
    // The step indicator and the queue toggle may be absent and are checked; Back and Next are
    // always expected.
    if (c.step_indicator) gtk_widget_set_visible(c.step_indicator->container(), !running);
    gtk_widget_set_visible(c.back_button, !running);
    gtk_widget_set_visible(c.next_button, !running);
    if (c.queue_toggle) gtk_widget_set_sensitive(c.queue_toggle, !running);
    auto* group = static_cast<GActionGroup*>(g_object_get_data(G_OBJECT(c.window), kWinGroupKey));
    // Without the window's action group the function returns here, so the process-queue update and
    // the button refresh below are skipped as well.
    if (!group || !G_IS_ACTION_MAP(group)) return;
    for (const char* name : kBatchLockedActions) {
        GAction* action = g_action_map_lookup_action(G_ACTION_MAP(group), name);
        // A name with no action in the group, or a non-simple action, is skipped.
        if (action && G_IS_SIMPLE_ACTION(action))
            g_simple_action_set_enabled(G_SIMPLE_ACTION(action), !running);
    }
    // Without a waiting batch there is no queue to process.
    update_process_queue_action(queue_window(c), running);
    if (!running) {
        // Back to the wizard as it was: Back and Next as the step has them.
        c.wizard_moves.refresh_buttons();
    }
}

// Each call makes a new host; only the plain widget pointers and the state are copied, and
// everything else goes through the weak context.
BatchHost batch_host(WindowContext& context) {
    BatchHost host;
    host.window = context.window;
    host.nav_view = context.nav_view;
    host.toast_overlay = context.toast_overlay;
    host.state = context.state;
    host.desktop = context.services.desktop;
    const WindowContext::Weak weak = context.weak();
    host.set_running = [weak](bool running) {
        if (auto c = weak.lock()) set_batch_running(*c, running);
    };
    host.set_subtitle = [weak](const char* subtitle) {
        if (auto c = weak.lock())
            adw_window_title_set_subtitle(ADW_WINDOW_TITLE(c->title), subtitle);
    };
    host.show_process_more = [weak] {
        if (auto c = weak.lock()) {
            gtk_widget_set_visible(c->back_button, FALSE);
            if (c->step_indicator) gtk_widget_set_visible(c->step_indicator->container(), FALSE);
            c->wizard_moves.show_process_more();
        }
    };
    // Drops on the given page go into the window's intake with say_added set, so a toast reports
    // them.
    host.take_image_drops = [weak](GtkWidget* page) {
        auto c = weak.lock();
        if (!c) return;
        // The images are not listed there: a toast says what came in.
        IntakeWindow intake = intake_window(*c);
        intake.say_added = true;
        install_image_drop(page, intake);
    };
    host.process_another = [weak] {
        if (auto c = weak.lock()) c->wizard_moves.reset();
    };
    host.save_preset = [weak] {
        if (auto c = weak.lock())
            gtk_widget_activate_action(GTK_WIDGET(c->window), "win.save-preset", nullptr);
    };
    host.add_to_queue = [weak] {
        auto c = weak.lock();
        if (!c) return;
        // The wizard is reset even when no queue service is set.
        if (c->services.add_current_batch_to_queue) c->services.add_current_batch_to_queue(*c);
        c->wizard_moves.reset();
    };
    // A non-null error marks a failed run; held files are added back only then, and batch_ended is
    // called in both cases.
    host.ended = [weak](const BatchResult* result, const std::string* error) {
        auto c = weak.lock();
        if (!c) return;
        // A failed run leaves the wizard as it was: files held meanwhile join it.
        if (error) add_held_opens(*c);
        if (c->services.batch_ended) c->services.batch_ended(*c, result, error);
    };
    return host;
}

QueueWindow queue_window(WindowContext& context) {
    const WindowContext::Weak weak = context.weak();
    QueueWindow window;
    window.window = context.window;
    window.state = context.state;
    window.queue_list = context.queue_list;
    window.queue_toggle = context.queue_toggle;
    window.toast_overlay = context.toast_overlay;
    window.nav_view = context.nav_view;
    window.toast = [weak](const std::string& text) {
        if (auto c = weak.lock()) c->toast(text);
    };
    window.enable_process_queue = [weak](bool enabled) {
        auto c = weak.lock();
        if (!c) return;
        auto* group =
            static_cast<GActionGroup*>(g_object_get_data(G_OBJECT(c->window), kWinGroupKey));
        if (!group || !G_IS_ACTION_MAP(group)) return;
        GAction* action = g_action_map_lookup_action(G_ACTION_MAP(group), "process-queue");
        if (action && G_IS_SIMPLE_ACTION(action))
            g_simple_action_set_enabled(G_SIMPLE_ACTION(action), enabled);
    };
    window.showing_results = [weak] {
        auto c = weak.lock();
        // False once the window is gone, as well as when its results page is not shown.
        return c && c->process_more;
    };
    window.leave_results = [weak] {
        auto c = weak.lock();
        if (!c) return;
        // process_more is cleared before the buttons are refreshed, so the refresh happens outside
        // the results state.
        c->process_more = false;
        c->wizard_moves.refresh_buttons();
        if (c->step_indicator) gtk_widget_set_visible(c->step_indicator->container(), TRUE);
    };
    window.batch_host = [weak] {
        auto c = weak.lock();
        // Returns an empty BatchHost once the window is gone, so its callbacks are all empty.
        return c ? batch_host(*c) : BatchHost{};
    };
    // Checks expiry only, without locking the context.
    window.is_open = [weak] { return !weak.expired(); };
    window.release_held_opens = [weak] {
        if (auto c = weak.lock()) add_held_opens(*c);
    };
    return window;
}

// The host is built fresh for each command, so it always carries the context's current widgets.
void run_processing_in(WindowContext& context) {
    run_processing(batch_host(context));
}

void undo_last_batch_in(WindowContext& context) {
    undo_last_batch(batch_host(context));
}

}  // namespace zintavel::gtk
