// The watch-folder record: a folder whose new images are processed with a
// named preset. Kept in config.json by the desktop program and in
// watches.json by the command-line program.
#pragma once

#include <filesystem>
#include <string>

namespace zintavel::watcher {

struct WatchFolder {
    std::filesystem::path path;
    std::string preset_name;
    // Also watch every folder below `path`.
    bool recursive = false;
    // The front ends start watchers only for active folders.
    bool active = false;

    friend bool operator==(const WatchFolder&, const WatchFolder&) = default;
};

}  // namespace zintavel::watcher
