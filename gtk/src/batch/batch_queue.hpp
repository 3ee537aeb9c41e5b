// The batch queue in a main window: its sidebar rows, lining up the wizard's
// batch, and running the queued batches one after another, each with its own
// images, settings and output folder. A queued batch runs on a state of its
// own: the wizard keeps showing, and a manual batch keeps using, the pages'
// settings.
#pragma once

#include <gtk/gtk.h>

#include "window/window_context.hpp"

namespace zintavel::gtk {

// Rebuilds the sidebar rows, the toggle and the "Process queue" action from
// the queue.
void refresh_queue_list(WindowContext& context);
// Turns the "Process queue" action on exactly while a batch waits and
// `running` says no batch runs.
void update_process_queue_action(WindowContext& context, bool running);
// Queues the wizard's included images with a copy of its settings, then
// clears the images so the next batch can be prepared. While the results
// page is up the wizard still holds the batch that just ran, which is never
// queued again: the wizard is only made ready for the next one.
void add_current_batch_to_queue(WindowContext& context);
// Starts the first pending batch unless a batch runs; its run begins 100 ms
// later.
void process_next_queued_batch(WindowContext& context);
// After any batch ended: the next pending batch 500 ms later.
void schedule_next_queued_batch(WindowContext& context);

// The bottom bar's "Add to Queue" button, shown beside Process.
GtkWidget* build_add_to_queue_button(GtkWidget* next_button);

}  // namespace zintavel::gtk
