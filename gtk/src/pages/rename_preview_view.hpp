// The Rename page's left column: the new name of every image the batch will
// process, a duplicate warning and a statistics line. Names come from the
// engine's own naming (state/forms/rename_preview.hpp); the EXIF values and
// sizes a template can name are read once per file on a worker thread, ahead
// of need, and kept. Main thread only.
#pragma once

#include <gtk/gtk.h>

#include <chrono>
#include <memory>
#include <vector>

#include "state/forms/rename_preview.hpp"
#include "state/model/app_state.hpp"

namespace zintavel::gtk::steps {

class RenamePreviewView : public std::enable_shared_from_this<RenamePreviewView> {
  public:
    static std::shared_ptr<RenamePreviewView> create(const AppState& state);

    GtkWidget* root() const { return root_; }
    // Recomputes every name from the job settings on a worker thread; the
    // newest refresh's names replace the list when they are ready.
    void refresh();
    // The names the list shows now.
    const RenamePreview& last() const;

    // The newest shown refresh: when it was asked for and handed its work
    // on, when its names were made, and when they arrived on the main thread
    // and were in the list; kept for measuring the page. `main_thread_cpu`
    // is the processor time the main thread spent on it, which a busy
    // machine does not inflate as it does the times between.
    struct Timings {
        std::chrono::steady_clock::time_point requested, handed_on, computed, arrived, shown;
        std::chrono::nanoseconds main_thread_cpu{0};
    };
    const Timings& timings() const { return timings_; }
    // Files whose facts were read, over the view's life.
    size_t files_read() const { return files_read_; }

  private:
    explicit RenamePreviewView(const AppState& state);
    void build();
    void read_facts(std::vector<std::filesystem::path> paths);
    void show(RenamePreview preview);

    AppState state_;
    GtkWidget* root_ = nullptr;
    GtkWidget* count_label_ = nullptr;
    GtkWidget* toggle_ = nullptr;
    GtkWidget* list_ = nullptr;
    GListModel* model_ = nullptr;  // one placeholder per visible row
    GtkWidget* warning_box_ = nullptr;
    GtkWidget* warning_label_ = nullptr;
    GtkWidget* stats_label_ = nullptr;
    Timings timings_;
    size_t files_read_ = 0;
    bool show_all_ = false;
    bool reading_ = false;
    uint32_t generation_ = 0;  // only the newest refresh's result is shown
    // Shared with the list's row factory, which reads the rows by position.
    struct ListRows;
    std::shared_ptr<ListRows> rows_;
    // Replaced, never changed in place: workers read the snapshot they got.
    std::shared_ptr<const FileFactsCache> facts_ = std::make_shared<FileFactsCache>();
};

// The preview view inside `page` (the Rename page or a widget holding it),
// or null; it lives as long as its widgets.
RenamePreviewView* find_rename_preview(GtkWidget* page);

}  // namespace zintavel::gtk::steps
