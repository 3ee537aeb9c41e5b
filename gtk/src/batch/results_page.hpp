// The page shown when a batch has ended: its figures, its failed images and
// what to do next. A batch with failures, or stopped part-way, leads with
// that: a warning, how many of how many were processed, and its errors
// open right below.
#pragma once

#include <gtk/gtk.h>

#include <filesystem>
#include <functional>
#include <string>

#include "engine/executor.hpp"

namespace zintavel::gtk {

struct ResultsActions {
    std::function<void()> open_output_folder;
    std::function<void()> process_another;
    std::function<void()> save_preset;
    std::function<void()> add_to_queue;
};

struct ResultsPage {
    GtkWidget* page = nullptr;  // navigation page, tag "results"
    GtkWidget* title = nullptr;
    GtkWidget* summary = nullptr;  // "3 of 5 images processed, 2 failed"
    GtkWidget* errors_group = nullptr;
    GtkWidget* errors_expander = nullptr;
};

// `output_folder`: where the batch wrote. `notice`: a line about the batch
// beyond its images (its history entry could not be written), shown under
// the title; "" for none.
ResultsPage build_results_page(const BatchResult& result,
                               const std::filesystem::path& output_folder, ResultsActions actions,
                               const std::string& notice = {});

}  // namespace zintavel::gtk
