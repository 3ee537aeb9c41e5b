/*
 * Keeps a window's queue sidebar, header toggle and "Process queue" action in step with its
 * BatchQueue, and runs queued batches one at a time. Adding captures the wizard's included images
 * as absolute paths, together with an output folder and settings fixed at that moment. Starting
 * takes the next pending batch, pops the processing and results pages, and 100 ms later hands the
 * window's BatchHost a state built from that batch alone. When the run ends, the batch's outcome
 * is recorded and the next start is scheduled 500 ms later. Every deferred callback first checks
 * that the window is still open.
 */
#include "batch/batch_queue.hpp"

#include <adwaita.h>
#include <fmt/format.h>

#include <string>

#include "compat/navigation_view.hpp"
#include "compat/plain_text.hpp"
#include "support/accessible.hpp"
#include "support/gobject_ptr.hpp"
#include "support/icon_widgets.hpp"

namespace zintavel::gtk {

namespace fs = std::filesystem;

namespace {

// Data key on the GtkWindow whose non-null value means a 500 ms start is already pending; the
// timer clears it when it fires.
constexpr const char* kScheduledKey = "zintavel-queue-scheduled";

// The accessible label lets a screen reader announce the batch's status text instead of the icon's
// name.
GtkWidget* status_icon(const QueuedBatch& batch) {
    GtkWidget* icon = gtk_image_new_from_icon_name(batch.status_icon());
    set_accessible_label(icon, batch.status_text().c_str());
    return icon;
}

// The queued batch's own state for its run; the window's cells stay as the
// pages show them.
AppState run_state(const AppState& window_state, const QueuedBatch& batch) {
    // Copying AppState copies its shared pointers, so each field is given a new cell instead of
    // being written through; the exclusion set starts empty because the batch's files were already
    // filtered to the included ones when it was queued.
    AppState s = window_state;
    s.loaded_files = std::make_shared<std::vector<fs::path>>(batch.files);
    s.excluded_files = std::make_shared<std::set<fs::path>>();
    s.output_dir = std::make_shared<std::optional<fs::path>>(batch.output_dir);
    s.job_config = std::make_shared<JobConfig>(batch.job_config);
    return s;
}

// An unset `is_open` counts as closed, so every callback then does nothing.
bool is_open(const QueueWindow& window) {
    return window.is_open && window.is_open();
}

// The batch is looked up by id because the queue can change during the 100 ms delay; if the id is
// gone, or the window lends no host, nothing runs.
void start_run(const QueueWindow& window, uint64_t id) {
    const auto& batches = window.state.batch_queue->batches();
    auto it = std::find_if(batches.begin(), batches.end(),
                           [id](const QueuedBatch& b) { return b.id == id; });
    if (it == batches.end()) return;
    if (!window.batch_host) return;
    BatchHost host = window.batch_host();
    host.state = run_state(window.state, *it);
    // A non-null `result` means the batch finished; an error pointer becomes optional text for the
    // queue's record.
    host.ended = [window, id](const BatchResult* result, const std::string* error) {
        if (!is_open(window)) return;
        window.state.batch_queue->finish(id, result != nullptr,
                                         error ? std::optional(*error) : std::nullopt);
        // Results on screen keep them until the user leaves them.
        const bool results = window.showing_results && window.showing_results();
        if (!results && window.release_held_opens) window.release_held_opens();
        refresh_queue_list(window);
        schedule_next_queued_batch(window);
    };
    // Before the run starts, run_processing may ask about existing files, so `ended` can arrive
    // only after that dialog.
    run_processing(host);
}

}  // namespace

// Drops every row and appends one row per batch in queue order; only pending batches get a remove
// button.
void refresh_queue_list(const QueueWindow& window) {
    GtkWidget* list = window.queue_list;
    if (!list) return;
    while (GtkWidget* row = gtk_widget_get_first_child(list))
        gtk_list_box_remove(GTK_LIST_BOX(list), row);
    const BatchQueue& queue = *window.state.batch_queue;
    // The placeholder is the first child of the list's parent, and it is changed only if it is a
    // label.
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
            // The button captures the batch id rather than the row, so it removes the right batch
            // even after the list is rebuilt.
            connect<void(GtkButton*)>(remove, "clicked", [window, id = batch.id](GtkButton*) {
                if (!is_open(window)) return;
                window.state.batch_queue->remove(id);
                refresh_queue_list(window);
            });
            adw_action_row_add_suffix(ADW_ACTION_ROW(row), remove);
        }
        gtk_list_box_append(GTK_LIST_BOX(list), row);
    }
    if (window.queue_toggle) {
        // With the toggle hidden nothing else could close the sidebar.
        if (queue.empty())
            gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(window.queue_toggle), FALSE);
        gtk_widget_set_visible(window.queue_toggle, !queue.empty());
    }
    update_process_queue_action(window, batch_running(window.window));
}

void update_process_queue_action(const QueueWindow& window, bool running) {
    if (window.enable_process_queue)
        window.enable_process_queue(!running && window.state.batch_queue->has_pending());
}

void add_current_batch_to_queue(const QueueWindow& window) {
    const auto toast = [&window](const std::string& text) {
        if (window.toast) window.toast(text);
    };
    if (window.showing_results && window.showing_results()) {
        // The batch on the results page has run already.
        toast("Add the next batch's images, then choose Add to Queue");
        return;
    }
    // Only the included images are taken; excluded ones never enter the queue.
    auto files = window.state.included_files();
    if (files.empty()) {
        toast("No images to queue. Go to Step 2 to add images first.");
        return;
    }
    // A path that fs::absolute fails on stays as it was, so the batch still holds every file.
    for (auto& p : files) {
        std::error_code ec;
        if (auto abs = fs::absolute(p, ec); !ec) p = std::move(abs);
    }
    // The output folder is resolved now from the current choice and defaults, so later edits on
    // the pages do not move a queued batch's output.
    const fs::path output =
        queued_output_dir(files, *window.state.output_dir, *window.state.output_defaults,
                          window.state.private_folders());
    window.state.batch_queue->add(std::move(files), output, *window.state.job_config);
    if (window.queue_toggle) gtk_widget_set_visible(window.queue_toggle, TRUE);
    refresh_queue_list(window);
    show_batch_toast(window.toast_overlay, compat::toast_new("Batch added to queue"));
}

void process_next_queued_batch(const QueueWindow& window) {
    if (batch_running(window.window)) return;
    // Marks the first pending batch as started and returns it, or returns nothing when no batch
    // waits.
    const auto batch = window.state.batch_queue->start_next();
    if (!batch) return;
    refresh_queue_list(window);
    show_batch_toast(window.toast_overlay,
                     compat::toast_new(fmt::format("Starting queued batch: {}", batch->name)));
    // Pops until neither page is on top; with results above processing, that takes two pops.
    for (;;) {
        GtkWidget* shown = compat::navigation_view_get_visible_page(window.nav_view);
        const std::string tag = shown ? compat::navigation_page_get_tag(shown) : "";
        if (tag != "processing" && tag != "results") break;
        compat::navigation_view_pop(window.nav_view);
    }
    if (window.showing_results && window.showing_results() && window.leave_results)
        window.leave_results();
    // Waits 100 ms so the navigation and the toast settle before the run pushes its own page.
    timeout_add_once(100, [window, id = batch->id] {
        if (!is_open(window)) return;
        if (batch_running(window.window)) {
            // Another run took the window meanwhile: the batch waits again.
            window.state.batch_queue->finish(id, false, "Another batch was running");
            refresh_queue_list(window);
            return;
        }
        start_run(window, id);
    });
}

void schedule_next_queued_batch(const QueueWindow& window) {
    // An empty queue schedules nothing, so the chain stops after the last batch.
    if (!window.state.batch_queue->has_pending()) return;
    // One pending start at a time, however many ends arrive.
    if (g_object_get_data(G_OBJECT(window.window), kScheduledKey)) return;
    g_object_set_data(G_OBJECT(window.window), kScheduledKey, GINT_TO_POINTER(1));
    timeout_add_once(500, [window] {
        if (!is_open(window)) return;
        // The flag is cleared before starting, so the end of this batch can schedule the next one.
        g_object_set_data(G_OBJECT(window.window), kScheduledKey, nullptr);
        process_next_queued_batch(window);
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
    // Either a label change or a visibility change on Next re-evaluates whether the button shows.
    for (const char* signal : {"notify::label", "notify::visible"})
        connect<void(GtkWidget*, GParamSpec*)>(
            next_button, signal,
            [button, follow](GtkWidget* next, GParamSpec*) { follow(next, button); });
    return button;
}

}  // namespace zintavel::gtk
