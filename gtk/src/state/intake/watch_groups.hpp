// What a tick of the watch-folder poll makes of the new images: outputs of
// earlier watch runs left out, each other image given the preset of the
// watched folder holding it, the images grouped by preset in arrival order.
// Also where a group's outputs go and the toast. Pure logic.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "records/job.hpp"

namespace zintavel::gtk {

// A watched folder and its preset, as the window started watching it.
using WatchedFolder = std::pair<std::filesystem::path, std::string>;

struct WatchGroup {
    std::string preset_name;
    std::vector<std::filesystem::path> images;
};

// True when `image` lies in a folder named `processed`, or below a
// `processed` folder inside one of `folders`.
bool is_watch_output(const std::filesystem::path& image, const std::vector<WatchedFolder>& folders);

// The images grouped by the preset of the first folder holding each (compared
// component by component); images in no folder and outputs are dropped.
// Groups in order of their first image.
std::vector<WatchGroup> group_new_images(const std::vector<std::filesystem::path>& images,
                                         const std::vector<WatchedFolder>& folders);

// `processed` beside the group's first image.
std::filesystem::path watch_output_dir(const std::vector<std::filesystem::path>& images);

// Takes out of a watch batch's sources, just before it runs, each that is
// no regular file now (a name replaced by a link, a folder or a pipe since
// it arrived, or gone), as the command line's watch does; returns them. The
// batch then holds each image left to the file it finds.
std::vector<std::filesystem::path> drop_replaced_sources(ProcessingJob& job);

// "Watch: processing {n} new image{s}".
std::string watch_toast_text(size_t count);

}  // namespace zintavel::gtk
