// The road of a desktop batch on the main loop: the job from the wizard,
// the "Files Already Exist" question, the processing page fed by the worker,
// the results page, the history entry, the completion toast with Undo, the
// notification, sound and output folder; and undo of the newest batch.
// The window lends a BatchHost: its widgets and the few moves only it can
// make. The main loop never waits on the worker.
#pragma once

#include <adwaita.h>

#include <functional>
#include <string>

#include "batch/desktop_services.hpp"
#include "engine/executor.hpp"
#include "records/job.hpp"
#include "state/model/app_state.hpp"

namespace zintavel::gtk {

struct BatchHost {
    GtkWindow* window = nullptr;
    GtkWidget* nav_view = nullptr;
    GtkWidget* toast_overlay = nullptr;
    AppState state;
    DesktopServices desktop;
    // While a batch runs: the step indicator, Back and Next hidden and every
    // action that could start, change or undo a batch off; back on after.
    std::function<void(bool running)> set_running;
    std::function<void(const char* subtitle)> set_subtitle;
    // The results page is up: Next reads "Process More".
    std::function<void()> show_process_more;
    // Images dropped on the results page `page` join the next batch, as
    // those added with Ctrl+O there do.
    std::function<void(GtkWidget* page)> take_image_drops;
    // The results page's own actions.
    std::function<void()> process_another;
    std::function<void()> save_preset;
    std::function<void()> add_to_queue;
    // After a batch ended (result) or failed as a whole (error text); the
    // queue goes on from here.
    std::function<void(const BatchResult* result, const std::string* error)> ended;
};

// The process command: builds the job (nothing without included images),
// asks about existing files when it applies, then runs it.
void run_processing(const BatchHost& host);
// Runs a finished job.
void continue_processing(const BatchHost& host, ProcessingJob job);

// Whether a batch of this window is running.
bool batch_running(GtkWindow* window);

// For closing while a batch runs: cancels it (images already running
// finish), records what was done in the history, then calls `then`. False,
// and nothing done, when no batch runs.
bool finish_batch_before_close(GtkWindow* window, std::function<void()> then);

// Toasts about batches and the queue: each replaces the window's previous
// one and comes before any other waiting toast, so none is stale or waits
// behind an older one (`compat::toast_line_replace`). Takes the toast.
void show_batch_toast(GtkWidget* toast_overlay, AdwToast* toast);

// Moves the newest batch's outputs to the trash, only files that are still
// the batch's own; reports by toast.
void undo_last_batch(const BatchHost& host);

}  // namespace zintavel::gtk
