// Watching the active watch folders for a main window's lifetime: one core
// folder watcher per active existing folder, all sending into one channel
// whose events wake the main loop; new images grouped by preset and processed into
// `processed` beside them. All watch batches of a window share one runner,
// so groups arriving together run one after another on the machine's cores
// instead of each starting a pool of every core.
#pragma once

#include <gtk/gtk.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "base/error.hpp"
#include "records/job.hpp"
#include "records/watch_folder.hpp"

namespace zintavel::gtk {

// A toast on the main window, shown for `timeout_seconds`.
using WatchMonitorToast = std::function<void(const std::string& text, int timeout_seconds)>;

// Watches for as long as `window` lives; each group of new images is told
// with `toast`.
void start_watch_monitoring(GtkWindow* window, WatchMonitorToast toast);
// Starts watching `folder` at once in the window's monitoring (nothing when
// it is watched already); the reason when it cannot, also when the window
// does no monitoring.
Result<void> watch_folder_now(GtkWindow* window, const watcher::WatchFolder& folder);
// Whether the window's monitoring watches `folder` now.
bool is_watched(GtkWindow* window, const std::filesystem::path& folder);

// Runs watch jobs one at a time on one thread of its own, started when a job
// arrives and ended when none waits. Safe to drop while it runs.
class WatchRunner {
  public:
    WatchRunner();
    void submit(ProcessingJob job) const;
    // Jobs waiting or running.
    size_t busy() const;

  private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
};

}  // namespace zintavel::gtk
