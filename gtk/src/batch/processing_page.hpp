// The page shown while a batch runs: count, progress bar, time estimate, a
// log of finished images, a visible paused state, and Pause/Cancel.
#pragma once

#include <gtk/gtk.h>

#include <string>

#include "state/job/batch_report.hpp"

namespace zintavel::gtk {

struct ProcessingPage {
    GtkWidget* page = nullptr;  // navigation page, tag "processing"
    GtkWidget* count_label = nullptr;
    GtkWidget* progress = nullptr;
    GtkWidget* eta_label = nullptr;
    GtkWidget* log_box = nullptr;
    GtkWidget* log_scroller = nullptr;
    GtkWidget* paused_revealer = nullptr;
    GtkWidget* paused_label = nullptr;
    GtkWidget* pause_button = nullptr;
    GtkWidget* cancel_button = nullptr;
};

ProcessingPage build_processing_page();

// One Progress message: bar, accessible value, labels and, with
// `log_line`, its line in the activity log.
// `failure`: the image's problem in plain words when it failed.
void show_progress(const ProcessingPage& page, size_t current, size_t total,
                   const std::string& file_name, const std::string& time_text,
                   const std::string& failure = {}, bool log_line = true);
// Adds a line to the activity log, marked as an error when `failed`.
void append_log_line(const ProcessingPage& page, const std::string& text, bool failed);

// The paused look: the button reads "Resume" and the page says why; or back
// to running.
enum class PauseCause { User, Error };
// `failed_image` names the image an error pause stopped for, when known.
void show_paused(const ProcessingPage& page, PauseCause cause,
                 const std::string& failed_image = {});
void show_running(const ProcessingPage& page);
bool shows_paused(const ProcessingPage& page);

// Cancel pressed: the button goes insensitive and reads "Cancelling...".
void show_cancelling(const ProcessingPage& page);

}  // namespace zintavel::gtk
