// The batch queue in a main window: its sidebar rows, lining up the wizard's
// batch, and running the queued batches one after another, each with its own
// images, settings and output folder. A queued batch runs on a state of its
// own: the wizard keeps showing, and a manual batch keeps using, the pages'
// settings.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>

#include "batch/batch_run.hpp"
#include "state/model/app_state.hpp"

namespace zintavel::gtk {

// What the queue asks of the main window.
struct QueueWindow {
    GtkWindow* window = nullptr;
    AppState state;
    // The sidebar's list and the header's toggle (either may be null).
    GtkWidget* queue_list = nullptr;
    GtkWidget* queue_toggle = nullptr;
    GtkWidget* toast_overlay = nullptr;
    GtkWidget* nav_view = nullptr;
    std::function<void(const std::string& text)> toast;
    // Turns the window's "Process queue" action on or off.
    std::function<void(bool enabled)> enable_process_queue;
    // Whether the results page is up (Next reads "Process More"), and back
    // to the wizard's own step below it.
    std::function<bool()> showing_results;
    std::function<void()> leave_results;
    // The window's batch host, for a queued batch's run.
    std::function<BatchHost()> batch_host;
    // Adds the files opened while a batch ran to the wizard.
    std::function<void()> release_held_opens;
    // False once the window has closed.
    std::function<bool()> is_open;
};

// Rebuilds the sidebar rows, the toggle and the "Process queue" action from
// the queue.
void refresh_queue_list(const QueueWindow& window);
// Turns the "Process queue" action on exactly while a batch waits and
// `running` says no batch runs.
void update_process_queue_action(const QueueWindow& window, bool running);
// Queues the wizard's included images with a copy of its settings, then
// clears the images so the next batch can be prepared. While the results
// page is up the wizard still holds the batch that just ran, which is never
// queued again: the wizard is only made ready for the next one.
void add_current_batch_to_queue(const QueueWindow& window);
// Starts the first pending batch unless a batch runs; its run begins 100 ms
// later.
void process_next_queued_batch(const QueueWindow& window);
// After any batch ended: the next pending batch 500 ms later.
void schedule_next_queued_batch(const QueueWindow& window);

// The bottom bar's "Add to Queue" button, shown beside Process.
GtkWidget* build_add_to_queue_button(GtkWidget* next_button);

}  // namespace zintavel::gtk
