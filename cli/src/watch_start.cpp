// `watch start`: one folder watcher per active folder, all sending into one
// channel; the main thread handles one new image at a time, first those
// still without output from before. A stop signal (SIGINT, SIGTERM, SIGHUP,
// SIGQUIT, or any other that would end the program) ends the watch at once: an image being
// processed is abandoned, like one still waited for, and taken up by the next watch.
#include <sys/stat.h>

#include <optional>
#include <string>
#include <thread>

#include <algorithm>
#include <cerrno>

#include "base/channel.hpp"
#include "base/text.hpp"
#include "engine/batch_history.hpp"
#include "engine/image_task.hpp"
#include "engine/output_plan.hpp"
#include "process_run.hpp"
#include "stop_signals.hpp"
#include "storage/config_store.hpp"
#include "storage/store_io.hpp"
#include "storage/undo.hpp"
#include "watch/discovery.hpp"
#include "watch/watcher.hpp"
#include "watch_cmd.hpp"

namespace zintavel::cli {

namespace fs = std::filesystem;
using watcher::FolderWatcher;
using watcher::WatchEvent;

namespace {

uint64_t size_of(const fs::path& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

bool stop_asked() {
    return stop_signal_received() != 0;
}

// Up to ten polls until two readings agree and are not 0; a stop ends the
// wait at once.
void wait_until_stable(const fs::path& p, std::chrono::milliseconds poll) {
    std::optional<uint64_t> previous;
    for (int round = 0; round < 10 && !stop_asked(); ++round) {
        std::this_thread::sleep_for(poll);
        const uint64_t size = size_of(p);
        if (size != 0 && previous == size) return;
        previous = size;
    }
}

// Present but not a regular file (a link, a folder, a pipe).
bool is_other_than_file(const fs::path& p) {
    struct stat st;
    return ::lstat(p.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
}

// The list as `start` reads it: problems are warnings and leave it empty.
std::vector<WatchFolder> read_with_warnings(const fs::path& file, Console& console) {
    auto list = read_watches(file);
    if (list) return std::move(*list);
    if (const auto* io = list.error().get_if<ZintavelError::Io>())
        console.err << "Warning: failed to read watches.json: " << io->text << "\n";
    else if (const auto* config = list.error().get_if<ZintavelError::Config>())
        console.err << "Warning: failed to parse watches.json: " << config->text
                    << ". Using empty config.\n";
    return {};
}

// Whether an image already in a watched folder still waits for its output:
// the name its preset gives it is free in `processed` beside it. Unknown
// (false) when the preset cannot be used or names the output's size.
bool lacks_output(const fs::path& path, const WatchFolder& folder, const UserPresets& presets) {
    auto found = lookup_preset(folder.preset_name, presets);
    if (!found || !*found) return false;
    const fs::path input_dir = path.has_parent_path() ? path.parent_path() : fs::path(".");
    const ProcessingJob job = (*found)->to_job(input_dir, input_dir / kProcessedFolder);
    const ImageSource source = ImageSource::from_path(path);
    fs::path planned;
    if (takes_copy_path(job, source)) {
        planned = copied_output_path(job, source, 0);
    } else {
        if (rename_names_size(job)) return false;
        planned = encoded_output_path(job, source, output_format_for(job, source), 0, {});
    }
    struct stat st;
    return ::lstat(planned.c_str(), &st) != 0 && errno == ENOENT;
}

// Images that came while no watch ran, or that a watch ended before it
// wrote them (killed mid-image, or stopped), are taken up at the start.
void take_up_waiting(WatchState& state, Console& console, const BatchServices& services,
                     const UserPresets& presets) {
    for (const WatchFolder& w : state.active) {
        const fs::path processed = w.path / kProcessedFolder;
        if (std::find(state.processed.begin(), state.processed.end(), processed) ==
            state.processed.end())
            continue;
        for (const fs::path& image : discover_images(w.path, w.recursive, processed)) {
            if (stop_asked()) return;
            if (lacks_output(image, w, presets))
                handle_new_image(image, state, console, services, presets);
        }
    }
}

}  // namespace

void handle_new_image(const fs::path& path, WatchState& state, Console& console,
                      const BatchServices& services, const UserPresets& presets,
                      std::chrono::milliseconds poll) {
    for (const fs::path& processed : state.processed)
        if (path_within(path, processed)) return;
    if (path.parent_path().filename() == kProcessedFolder)
        for (const WatchFolder& w : state.active)
            if (path_within(path, w.path)) return;

    const auto taken = state.taken.find(path.native());
    if (taken != state.taken.end() && storage::identify_output(path) == taken->second) return;

    console.out << "New image: " << display_path(path) << "\n";
    console.out.flush();
    wait_until_stable(path, poll);
    // Stopped before the image was taken: it is left for the next watch.
    if (stop_asked()) return;
    // Checked again after the wait: the name may have been replaced.
    if (is_other_than_file(path)) {
        console.err << "  Skipped: " << display_path(path) << " is not a regular file\n";
        return;
    }
    if (auto id = storage::identify_output(path)) state.taken[path.native()] = std::move(*id);

    const WatchFolder* folder = nullptr;
    for (const WatchFolder& w : state.active)
        if (path_within(path, w.path)) {
            folder = &w;
            break;
        }
    if (!folder) {
        console.err << "  Warning: no matching watch folder for " << display_path(path)
                    << ", skipping\n";
        return;
    }
    auto found = lookup_preset(folder->preset_name, presets);
    if (!found) {
        console.err << "  Preset '" << folder->preset_name
                    << "' cannot be used, skipping: " << found.error().message() << "\n";
        return;
    }
    if (!*found) {
        console.err << "  Preset '" << folder->preset_name << "' not found, skipping\n";
        return;
    }
    const auto& preset = *found;

    const fs::path input_dir = path.has_parent_path() ? path.parent_path() : fs::path(".");
    const fs::path output_dir = input_dir / kProcessedFolder;
    ProcessingJob job = preset->to_job(input_dir, output_dir);
    job.sources = {ImageSource::from_path(path)};
    auto result = services.execute(job, [](const ProgressUpdate&) {});
    // Stopped before the batch started the image: nothing was written.
    if (result && result->cancelled && result->succeeded + result->failed == 0) return;
    if (result) {
        for (const auto& [file, message] : result->warnings)
            console.err << "Warning: " << message << "\n";
    }
    if (!result) {
        console.err << "  Failed: " << result.error().message() << "\n";
        return;
    }
    if (result->failed > 0) {
        for (const auto& failure : result->errors)
            console.err << "  Failed: " << failure.file_name << " - " << failure.text() << "\n";
    } else {
        console.out << "  Processed: " << format_size(result->total_input_bytes) << " -> "
                    << format_size(result->total_output_bytes) << "\n";
        console.out.flush();
    }

    HistoryEntry entry = batch_history_entry(*result, display_path(input_dir),
                                             display_path(output_dir), unix_timestamp());
    entry.preset_name = folder->preset_name;
    storage::record_outputs(entry, result->outputs);
    // A file that failed while it was still being written (closed, then
    // written on) is no failure once it comes through whole.
    const auto earlier = state.failed.find(path.native());
    if (earlier != state.failed.end() && result->failed == 0) {
        if (services.remove_history) (void)services.remove_history(earlier->second);
        state.failed.erase(earlier);
    }
    if (result->failed > 0) state.failed[path.native()] = entry;
    // A history that cannot be saved does not stop the watch.
    const config::AppConfig settings = storage::ConfigStore().load_or_default();
    const auto saved = services.add_history(std::move(entry), settings.history_max_entries,
                                            settings.history_max_days);
    if (saved && saved->any()) console.err << "Warning: " << saved->warning() << "\n";
}

int watch_start_with(const fs::path& file, Console& console, const BatchServices& services,
                     const UserPresets& presets) {
    // Installed before anything is printed: a stop asked from the first
    // line on is handled. Each batch's own flag is set by its own value.
    const StopSignals stop(nullptr);
    WatchState state;
    for (WatchFolder& w : read_with_warnings(file, console))
        if (w.active) state.active.push_back(std::move(w));
    if (state.active.empty()) {
        console.out << "No active watch folders. Use 'zintavel watch add' first.\n";
        return 0;
    }
    std::string header =
        "Starting watch on " + std::to_string(state.active.size()) + " folder(s)...\n";
    for (const WatchFolder& w : state.active)
        header += "  " + display_path(w.path) + " -> '" + w.preset_name + "'\n";
    header += "Press Ctrl+C to stop.\n";
    console.out << header;
    console.out.flush();

    auto [sender, receiver] = make_channel<WatchEvent>();
    std::vector<FolderWatcher> watchers;
    for (const WatchFolder& w : state.active) {
        FolderWatcher watcher;
        if (auto started = watcher.start(w, sender); !started) {
            console.err << "Failed to start watching " << display_path(w.path) << ": "
                        << started.error().message() << "\n";
            continue;
        }
        watchers.push_back(watcher);
        state.processed.push_back(w.path / kProcessedFolder);
    }
    // The channel closes once every watcher's thread has ended.
    sender.close();
    if (watchers.empty()) {
        console.err << "Failed to start any watchers. Check that watch folders exist and are "
                       "accessible.\n";
        return 0;
    }
    take_up_waiting(state, console, services, presets);
    // Polled, so a stop is seen while no image arrives.
    while (!stop_asked()) {
        auto event = receiver.receive_for(std::chrono::milliseconds(100));
        if (!event) {
            if (receiver.closed()) break;
            continue;
        }
        if (const auto* error = event->get_if<WatchEvent::Error>())
            console.err << "Watch error: " << error->text << "\n";
        else if (const auto* image = event->get_if<WatchEvent::NewImage>())
            handle_new_image(image->path, state, console, services, presets);
    }
    for (const FolderWatcher& w : watchers)
        w.stop();
    return 0;
}

}  // namespace zintavel::cli
