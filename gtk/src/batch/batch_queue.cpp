#include "batch/batch_queue.hpp"

#include <adwaita.h>
#include <fmt/format.h>

#include <string>

#include "batch/batch_window.hpp"
#include "compat/navigation_view.hpp"
#include "compat/plain_text.hpp"
#include "support/accessible.hpp"
#include "support/gobject_ptr.hpp"
#include "support/icon_widgets.hpp"

namespace zintavel::gtk {

namespace fs = std::filesystem;

namespace {

constexpr const char* kScheduledKey = "zintavel-queue-scheduled";

GtkWidget* status_icon(const QueuedBatch& batch) {
    GtkWidget* icon = gtk_image_new_from_icon_name(batch.status_icon());
    set_accessible_label(icon, batch.status_text().c_str());
    return icon;
}

// The queued batch's own state for its run; the window's cells stay as the
// pages show them.
AppState run_state(const AppState& window_state, const QueuedBatch& batch) {
    AppState s = window_state;
    s.loaded_files = std::make_shared<std::vector<fs::path>>(batch.files);
    s.excluded_files = std::make_shared<std::set<fs::path>>();
    s.output_dir = std::make_shared<std::optional<fs::path>>(batch.output_dir);
    s.job_config = std::make_shared<JobConfig>(batch.job_config);
    return s;
}

void start_run(WindowContext& context, uint64_t id) {
    const auto& batches = context.state.batch_queue->batches();
    auto it = std::find_if(batches.begin(), batches.end(),
                           [id](const QueuedBatch& b) { return b.id == id; });
    if (it == batches.end()) return;
    BatchHost host = batch_host(context);
    host.state = run_state(context.state, *it);
    host.ended = [weak = context.weak(), id](const BatchResult* result, const std::string* error) {
        auto c = weak.lock();
        if (!c) return;
        c->state.batch_queue->finish(id, result != nullptr,
                                     error ? std::optional(*error) : std::nullopt);
        refresh_queue_list(*c);
        schedule_next_queued_batch(*c);
    };
    run_processing(host);
}

}  // namespace

void refresh_queue_list(WindowContext& context) {
    GtkWidget* list = context.queue_list;
    if (!list) return;
    while (GtkWidget* row = gtk_widget_get_first_child(list))
        gtk_list_box_remove(GTK_LIST_BOX(list), row);
    const BatchQueue& queue = *context.state.batch_queue;
    GtkWidget* placeholder = gtk_widget_get_first_child(gtk_widget_get_parent(list));
    if (placeholder && GTK_IS_LABEL(placeholder))
        gtk_widget_set_visible(placeholder, queue.empty());
    gtk_widget_set_visible(list, !queue.empty());
    for (const QueuedBatch& batch : queue.batches()) {
        GtkWidget* row = compat::action_row_new(batch.name.c_str(), batch.subtitle().c_str());
        adw_action_row_add_prefix(ADW_ACTION_ROW(row), status_icon(batch));
        if (batch.status == BatchStatus::Pending) {
            GtkWidget* remove =
                flat_icon_button(gtk_button_new(), "user-trash-symbolic", "Remove from queue",
                                 fmt::format("Remove {}", batch.name).c_str());
            gtk_widget_set_valign(remove, GTK_ALIGN_CENTER);
            connect<void(GtkButton*)>(remove, "clicked",
                                      [weak = context.weak(), id = batch.id](GtkButton*) {
                                          auto c = weak.lock();
                                          if (!c) return;
                                          c->state.batch_queue->remove(id);
                                          refresh_queue_list(*c);
                                      });
            adw_action_row_add_suffix(ADW_ACTION_ROW(row), remove);
        }
        gtk_list_box_append(GTK_LIST_BOX(list), row);
    }
    if (context.queue_toggle) {
        // With the toggle hidden nothing else could close the sidebar.
        if (queue.empty())
            gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(context.queue_toggle), FALSE);
        gtk_widget_set_visible(context.queue_toggle, !queue.empty());
    }
    update_process_queue_action(context, batch_running(context.window));
}

void update_process_queue_action(WindowContext& context, bool running) {
    auto* group =
        static_cast<GActionGroup*>(g_object_get_data(G_OBJECT(context.window), kWinGroupKey));
    if (!group || !G_IS_ACTION_MAP(group)) return;
    GAction* action = g_action_map_lookup_action(G_ACTION_MAP(group), "process-queue");
    if (action && G_IS_SIMPLE_ACTION(action))
        g_simple_action_set_enabled(G_SIMPLE_ACTION(action),
                                    !running && context.state.batch_queue->has_pending());
}

void add_current_batch_to_queue(WindowContext& context) {
    if (context.process_more) {
        // The batch on the results page has run already.
        context.toast("Add the next batch's images, then choose Add to Queue");
        return;
    }
    auto files = context.state.included_files();
    if (files.empty()) {
        context.toast("No images to queue. Go to Step 2 to add images first.");
        return;
    }
    for (auto& p : files) {
        std::error_code ec;
        if (auto abs = fs::absolute(p, ec); !ec) p = std::move(abs);
    }
    const fs::path output = queued_output_dir(files, *context.state.output_dir);
    context.state.batch_queue->add(std::move(files), output, *context.state.job_config);
    if (context.queue_toggle) gtk_widget_set_visible(context.queue_toggle, TRUE);
    refresh_queue_list(context);
    show_batch_toast(context.toast_overlay, compat::toast_new("Batch added to queue"));
}

void process_next_queued_batch(WindowContext& context) {
    if (batch_running(context.window)) return;
    const auto batch = context.state.batch_queue->start_next();
    if (!batch) return;
    refresh_queue_list(context);
    show_batch_toast(context.toast_overlay,
                     compat::toast_new(fmt::format("Starting queued batch: {}", batch->name)));
    for (;;) {
        GtkWidget* shown = compat::navigation_view_get_visible_page(context.nav_view);
        const std::string tag = shown ? compat::navigation_page_get_tag(shown) : "";
        if (tag != "processing" && tag != "results") break;
        compat::navigation_view_pop(context.nav_view);
    }
    if (context.process_more) {
        // Back to the wizard's own step below the results page.
        context.process_more = false;
        context.wizard_moves.refresh_buttons();
        if (context.step_indicator)
            gtk_widget_set_visible(context.step_indicator->container(), TRUE);
    }
    timeout_add_once(100, [weak = context.weak(), id = batch->id] {
        auto c = weak.lock();
        if (!c) return;
        if (batch_running(c->window)) {
            // Another run took the window meanwhile: the batch waits again.
            c->state.batch_queue->finish(id, false, "Another batch was running");
            refresh_queue_list(*c);
            return;
        }
        start_run(*c, id);
    });
}

void schedule_next_queued_batch(WindowContext& context) {
    if (!context.state.batch_queue->has_pending()) return;
    // One pending start at a time, however many ends arrive.
    if (g_object_get_data(G_OBJECT(context.window), kScheduledKey)) return;
    g_object_set_data(G_OBJECT(context.window), kScheduledKey, GINT_TO_POINTER(1));
    timeout_add_once(500, [weak = context.weak()] {
        auto c = weak.lock();
        if (!c) return;
        g_object_set_data(G_OBJECT(c->window), kScheduledKey, nullptr);
        process_next_queued_batch(*c);
    });
}

GtkWidget* build_add_to_queue_button(GtkWidget* next_button) {
    GtkWidget* button = gtk_button_new_with_label("Add to Queue");
    gtk_widget_set_tooltip_text(button, "Queue this batch and prepare another");
    gtk_actionable_set_action_name(GTK_ACTIONABLE(button), "win.add-to-queue");
    gtk_widget_set_visible(button, FALSE);
    // Beside Process only: the batch is complete on the last step.
    const auto follow = [](GtkWidget* next, GtkWidget* b) {
        const char* label = gtk_button_get_label(GTK_BUTTON(next));
        gtk_widget_set_visible(
            b, label && std::string(label) == "Process" && gtk_widget_get_visible(next));
    };
    follow(next_button, button);
    for (const char* signal : {"notify::label", "notify::visible"})
        connect<void(GtkWidget*, GParamSpec*)>(
            next_button, signal,
            [button, follow](GtkWidget* next, GParamSpec*) { follow(next, button); });
    return button;
}

}  // namespace zintavel::gtk
