/*
 * Sorts the paths found by a watch-folder poll into per-preset batches. within() compares paths
 * component by component. is_watch_output screens out files the watch wrote itself.
 * group_new_images gives each remaining image the preset of the first watched folder holding it.
 * drop_replaced_sources prunes sources that are no longer regular files just before a batch runs.
 */
#include "state/intake/watch_groups.hpp"

#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>

namespace zintavel::gtk {

namespace fs = std::filesystem;

namespace {

// Whether `path` is `folder` or lies below it, component by component.
bool within(const fs::path& path, const fs::path& folder) {
    // Walks the folder's components alongside the path's; the path may be longer but must match
    // every folder component, so /a/bc is not within /a/b.
    auto p = path.begin();
    for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
        if (f->empty()) continue;  // a trailing separator
        if (p == path.end() || *p != *f) return false;
    }
    return true;
}

}  // namespace

bool is_watch_output(const fs::path& image, const std::vector<WatchedFolder>& folders) {
    // The quick test: any image whose direct parent is named processed counts as output, whether
    // or not it lies in a watched folder.
    if (image.parent_path().filename() == "processed") return true;
    // Below a watched folder, any `processed` folder on the way holds outputs
    // (a recursive folder's groups write beside their own first file).
    return std::any_of(folders.begin(), folders.end(), [&](const WatchedFolder& f) {
        if (!within(image, f.first)) return false;
        // The folders between the watched folder and the image: watched /w and image
        // /w/a/processed/x.jpg give a/processed, which matches.
        const fs::path rel = image.lexically_relative(f.first).parent_path();
        return std::any_of(rel.begin(), rel.end(),
                           [](const fs::path& c) { return c == "processed"; });
    });
}

std::vector<WatchGroup> group_new_images(const std::vector<fs::path>& images,
                                         const std::vector<WatchedFolder>& folders) {
    std::vector<WatchGroup> groups;
    for (const auto& image : images) {
        if (is_watch_output(image, folders)) continue;
        auto folder = std::find_if(folders.begin(), folders.end(),
                                   [&](const WatchedFolder& f) { return within(image, f.first); });
        if (folder == folders.end()) continue;
        // Groups are found by preset name, so two folders with the same preset share one group,
        // and groups keep the order of their first image.
        auto group = std::find_if(groups.begin(), groups.end(), [&](const WatchGroup& g) {
            return g.preset_name == folder->second;
        });
        if (group == groups.end()) {
            groups.push_back({folder->second, {}});
            // push_back may reallocate, so the iterator is taken afresh from the new end.
            group = groups.end() - 1;
        }
        group->images.push_back(image);
    }
    return groups;
}

fs::path watch_output_dir(const std::vector<fs::path>& images) {
    // Only the first image decides; an empty list or a bare file name gives a relative processed.
    const fs::path parent = images.empty() ? fs::path() : images.front().parent_path();
    return parent.empty() ? fs::path("processed") : parent / "processed";
}

std::string watch_toast_text(size_t count) {
    return fmt::format("Watch: processing {} new image{}", count, count == 1 ? "" : "s");
}

std::vector<fs::path> drop_replaced_sources(ProcessingJob& job) {
    std::vector<fs::path> dropped;
    std::erase_if(job.sources, [&](const ImageSource& source) {
        struct stat st;
        // lstat does not follow links, so a name that is now a link fails S_ISREG and is dropped;
        // a failed lstat, as for a removed file, drops it too.
        if (::lstat(source.path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return false;
        dropped.push_back(source.path);
        return true;
    });
    return dropped;
}

}  // namespace zintavel::gtk
