// The batch road in a main window: lends the window's widgets and moves to
// the batch run, and locks everything that could start, change or undo a
// batch while one runs.
#pragma once

#include "batch/batch_queue.hpp"
#include "batch/batch_run.hpp"
#include "window/window_context.hpp"

namespace zintavel::gtk {

// The window actions a running batch turns off: they could start another
// batch, change its inputs, leave its page or undo the previous batch.
// Files the desktop hands over meanwhile are held for the next batch.
inline constexpr const char* kBatchLockedActions[] = {
    "process",       "next-step",         "prev-step",           "goto-step",       "add-files",
    "paste-images",  "select-all-images", "deselect-all-images", "undo-last-batch", "choose-output",
    "import-preset", "add-to-queue",      "process-queue"};

BatchHost batch_host(WindowContext& context);
// What the batch queue asks of the window of `context`.
QueueWindow queue_window(WindowContext& context);

// The window's process and undo commands.
void run_processing_in(WindowContext& context);
void undo_last_batch_in(WindowContext& context);

// Hides the wizard's navigation and turns the locked actions off, or back.
void set_batch_running(WindowContext& context, bool running);

}  // namespace zintavel::gtk
