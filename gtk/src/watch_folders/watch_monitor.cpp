#include "watch_folders/watch_monitor.hpp"

#include <algorithm>
#include <deque>
#include <iostream>
#include <mutex>
#include <vector>

#include "base/channel.hpp"
#include "base/text.hpp"
#include "engine/executor.hpp"
#include "records/preset.hpp"
#include "state/intake/watch_groups.hpp"
#include "storage/config_store.hpp"
#include "storage/preset_store.hpp"
#include "support/gobject_ptr.hpp"
#include "support/main_wake.hpp"
#include "support/thread_owner.hpp"
#include "watch/watcher.hpp"

namespace zintavel::gtk {

namespace fs = std::filesystem;
using watcher::FolderWatcher;
using watcher::WatchEvent;

struct WatchRunner::Shared {
    std::mutex mutex;
    std::deque<ProcessingJob> jobs;
    size_t busy = 0;
    bool thread_running = false;
};

WatchRunner::WatchRunner() : shared_(std::make_shared<Shared>()) {}

size_t WatchRunner::busy() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->busy;
}

void WatchRunner::submit(ProcessingJob job) const {
    std::lock_guard lock(shared_->mutex);
    shared_->jobs.push_back(std::move(job));
    ++shared_->busy;
    if (shared_->thread_running) return;
    const bool started = start_owned_thread([shared = shared_] {
        for (;;) {
            std::optional<ProcessingJob> job;
            {
                std::lock_guard lock(shared->mutex);
                // At quit the jobs still waiting are left unrun.
                if (shared->jobs.empty() || quitting()) {
                    shared->thread_running = false;
                    return;
                }
                job = std::move(shared->jobs.front());
                shared->jobs.pop_front();
            }
            // A name replaced by a link (or anything else) while the batch
            // waited its turn is not followed.
            for (const fs::path& gone : drop_replaced_sources(*job))
                std::cerr << "Watch folder: skipped " << display_path(gone)
                          << ", which is no regular file now\n";
            if (job->sources.empty()) {
                std::lock_guard lock(shared->mutex);
                --shared->busy;
                continue;
            }
            try {
                // Quitting stops the batch between images.
                const PipelineExecutor executor = PipelineExecutor::with_cancel_and_pause(
                    quit_flag(), std::make_shared<std::atomic<bool>>(false));
                auto result = executor.execute(*job, [](ProgressUpdate) {});
                if (!result)
                    std::cerr << "Watch folder processing error: " << result.error().message()
                              << "\n";
            } catch (const std::exception& e) {
                std::cerr << "Watch folder processing error: " << e.what() << "\n";
            } catch (...) {
                std::cerr << "Watch folder processing error: unknown failure\n";
            }
            std::lock_guard lock(shared->mutex);
            --shared->busy;
        }
    });
    if (started) {
        shared_->thread_running = true;
        return;
    }
    shared_->jobs.pop_back();
    --shared_->busy;
    std::cerr << "Watch folder processing error: no thread could be started\n";
}

namespace {

constexpr const char* kMonitorKey = "zintavel-watch-monitor";

// The watchers of one window and the relay that wakes its main loop. The
// channel, its relay thread and the wake are made with the first watcher.
struct Monitor {
    explicit Monitor(WatchMonitorToast t) : toast(std::move(t)) {}
    Monitor(const Monitor&) = delete;
    Monitor& operator=(const Monitor&) = delete;
    // Given to each new watcher; the channel closes once the monitor and
    // every watcher have let go of it.
    std::optional<Sender<WatchEvent>> sender;
    // What the relay passed on from the watchers.
    std::optional<Receiver<WatchEvent>> events;
    std::vector<FolderWatcher> watchers;
    std::vector<WatchedFolder> folders;
    WatchRunner runner;
    WatchMonitorToast toast;
    ~Monitor() {
        for (const auto& w : watchers)
            w.stop();
    }
};

std::optional<Preset> find_preset(const std::string& name) {
    for (auto& p : Preset::all_builtins())
        if (p.name == name) return std::move(p);
    auto saved = storage::PresetStore().list();
    if (!saved) return std::nullopt;
    for (auto& p : *saved)
        if (p.name == name) return std::move(p);
    return std::nullopt;
}

void tick(Monitor& m) {
    std::vector<fs::path> arrived;
    while (auto event = m.events->try_receive()) {
        if (const auto* e = event->get_if<WatchEvent::Error>())
            std::cerr << "Watch folder error: " << e->text << "\n";
        else if (const auto* n = event->get_if<WatchEvent::NewImage>())
            arrived.push_back(n->path);
    }
    if (arrived.empty()) return;
    for (auto& group : group_new_images(arrived, m.folders)) {
        const auto preset = find_preset(group.preset_name);
        if (!preset) continue;
        const fs::path output = watch_output_dir(group.images);
        ProcessingJob job = preset->to_job(
            output.parent_path().empty() ? fs::path(".") : output.parent_path(), output);
        for (const auto& p : group.images)
            job.sources.push_back(ImageSource::from_path(p));
        m.runner.submit(std::move(job));
        if (m.toast) m.toast(watch_toast_text(group.images.size()), 3);
    }
}

// Makes the channel, its relay thread and the main loop's wake; false
// when no thread could be started.
bool open_channel(const std::shared_ptr<Monitor>& monitor) {
    auto [sender, receiver] = make_channel<WatchEvent>();
    // A relay thread sleeps on the watchers' channel and wakes the main loop
    // for each event; it ends once every watcher and the monitor have let go.
    auto [relayed, from_relay] = make_channel<WatchEvent>();
    auto wake = MainWake::create([weak = std::weak_ptr<Monitor>(monitor)] {
        auto m = weak.lock();
        if (!m) return false;
        tick(*m);
        return !m->events->closed();
    });
    // It ends within a watcher's turn of the window's end: its watchers
    // stop with the window, and their ends of the channel go with them.
    const bool started =
        start_owned_thread([receiver = std::move(receiver), relayed = std::move(relayed),
                            waker = wake->waker()]() mutable {
            try {
                while (auto event = receiver.receive()) {
                    relayed.send(std::move(*event));
                    waker();
                }
            } catch (...) {
                // Out of memory: the events of this window are lost.
            }
        });
    if (!started) {
        std::cerr << "Watch folder error: no thread could be started\n";
        wake->stop();
        return false;
    }
    monitor->sender.emplace(std::move(sender));
    monitor->events.emplace(std::move(from_relay));
    return true;
}

Result<void> watch(const std::shared_ptr<Monitor>& monitor, const watcher::WatchFolder& folder) {
    if (!monitor->sender && !open_channel(monitor))
        return std::unexpected(ZintavelError(
            ZintavelError::Processing{"watch", "no thread could be started to watch it"}));
    FolderWatcher w;
    if (auto started = w.start(folder, *monitor->sender); !started) return started;
    monitor->watchers.push_back(w);
    monitor->folders.emplace_back(folder.path, folder.preset_name);
    return {};
}

// The window's monitor; none before monitoring started.
std::shared_ptr<Monitor> monitor_of(GtkWindow* window) {
    auto* held = window ? get_data<std::shared_ptr<Monitor>>(window, kMonitorKey) : nullptr;
    return held ? *held : nullptr;
}

}  // namespace

void start_watch_monitoring(GtkWindow* window, WatchMonitorToast toast) {
    auto loaded = storage::ConfigStore().load();
    const config::AppConfig settings = loaded ? std::move(*loaded) : config::AppConfig{};
    // Kept with the window even with nothing to watch yet: a folder added
    // later is watched from then on.
    auto monitor = std::make_shared<Monitor>(std::move(toast));
    set_data(window, kMonitorKey, monitor);
    for (const auto& f : settings.watch_folders) {
        std::error_code ec;
        if (!f.active || !fs::exists(f.path, ec)) continue;
        if (auto started = watch(monitor, f); !started)
            std::cerr << "Failed to start watching " << display_path(f.path) << ": "
                      << started.error().message() << "\n";
    }
}

Result<void> watch_folder_now(GtkWindow* window, const watcher::WatchFolder& folder) {
    std::shared_ptr<Monitor> monitor = monitor_of(window);
    if (!monitor)
        return std::unexpected(
            ZintavelError(ZintavelError::Processing{"watch", "this window watches no folders"}));
    if (is_watched(window, folder.path)) return {};
    return watch(monitor, folder);
}

bool is_watched(GtkWindow* window, const fs::path& folder) {
    const std::shared_ptr<Monitor> monitor = monitor_of(window);
    if (!monitor) return false;
    const auto& folders = monitor->folders;
    return std::any_of(folders.begin(), folders.end(),
                       [&](const auto& f) { return f.first == folder; });
}

}  // namespace zintavel::gtk
