// The `watch` subcommands and the command-line program's own watch list,
// watches.json in the configuration folder.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "batch.hpp"
#include "commands.hpp"
#include "common.hpp"
#include "records/watch_folder.hpp"
#include "storage/history_store.hpp"

namespace zintavel::cli {

using watcher::WatchFolder;

// The shared configuration folder.
std::filesystem::path watch_config_dir();

// The list in `file`: missing gives an empty list, an unreadable file an Io
// error, text that is not a list of watch folders a Config error.
Result<std::vector<WatchFolder>> read_watches(const std::filesystem::path& file);

// The list in `file`, empty whenever it cannot be read.
std::vector<WatchFolder> load_watches(const std::filesystem::path& file);

// Path equality and containment by components: empty and "." components
// in the middle or at the end do not count, nothing is resolved.
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);
bool path_within(const std::filesystem::path& path, const std::filesystem::path& base);

// What `watch start` knows while it handles new images.
struct WatchState {
    // Active folders in file order.
    std::vector<WatchFolder> active;
    // The `processed` folder of each folder whose watcher started.
    std::vector<std::filesystem::path> processed;
    // What each image was when it was taken: the same file reported again
    // unchanged is not taken twice.
    std::map<std::string, storage::OutputIdentity> taken;
    // The entry recorded for each image that failed: taken back when the
    // same file, written further (it was incomplete), then succeeds.
    std::map<std::string, storage::HistoryEntry> failed;
};

// One new image: skipped in a `processed` folder, when it is no regular
// file, or when it is unchanged since it was last taken; otherwise processed, once its size stopped
// changing, into `processed` beside it with its folder's preset, and recorded in the history.
void handle_new_image(const std::filesystem::path& path, WatchState& state, Console& console,
                      const BatchServices& services, const UserPresets& presets,
                      std::chrono::milliseconds poll = std::chrono::milliseconds(200));

// Watches every active folder of `file` until a stop signal (SIGINT,
// SIGTERM, SIGHUP, SIGQUIT, stop_signal_numbers) asks it to stop (the caller then ends the
// program as signalled) or the process ends.
int watch_start_with(const std::filesystem::path& file, Console& console,
                     const BatchServices& services, const UserPresets& presets);

}  // namespace zintavel::cli
