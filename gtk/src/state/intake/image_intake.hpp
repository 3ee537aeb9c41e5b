// How images enter the window: the extension test for dropped files and
// folder walks, the web-address test for dropped text, download names, the
// folder walks themselves (run on a worker) and the private folder that
// pasted and downloaded images are saved in.
#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace zintavel::gtk {

// True when the file name's extension is valid UTF-8 and, lower-cased, one
// of the image and camera-raw extensions of the core's format tables. A name
// that starts with its only dot (".png") has no extension. Nothing is opened.
bool is_image_file(const std::filesystem::path& path);

// True for dropped text that, trimmed and lower-cased, is an http(s)
// address ending in an image extension or holding one before a query.
bool is_image_url(std::string_view text);

// The text without leading and trailing white space.
std::string_view trim_text(std::string_view text);

// The file name a download is saved under: the address's last path segment
// before any query, or "downloaded.jpg" when that is empty, a dot name or
// not UTF-8. Escapes are kept as they are.
std::string download_file_name(std::string_view url);

// `name` itself when `taken` says it is free, else "{stem}_{n}.{ext}" for the
// first n from 1 that is free ("downloaded" / "jpg" stand in for a missing
// stem or extension).
template <typename Taken>
std::string free_file_name(const std::string& name, Taken taken);

// The walk of a dropped folder: `recursive` walks all levels below, else only
// its own entries; `subfolders_only` walks only the folders below it (the
// top level was added before). Links are followed, but no folder is entered
// twice (device and inode), so a link cycle ends. Only regular files that
// pass is_image_file are returned, in listing order, depth first.
struct FolderWalk {
    bool recursive = false;
    bool subfolders_only = false;
};
std::vector<std::filesystem::path> walk_image_folder(const std::filesystem::path& folder,
                                                     FolderWalk how);

// True when `folder` (links followed) holds at least one folder.
bool has_subfolder(const std::filesystem::path& folder);

// What opening images from outside the window says: "3 images added",
// "1 image added", or that they were all in the list already ("" when
// nothing was given). The program cannot know who asked, so no source is named.
std::string opened_images_text(size_t added, size_t given);
// The toast for images and folders handed over while a batch runs, which
// wait for the next batch: "2 images will be added when this batch ends".
std::string held_opened_text(size_t images, size_t folders);
// The one toast for opened paths that are neither images nor folders
// ("" for none): "Not an image or folder: notes.txt".
std::string not_openable_text(const std::vector<std::filesystem::path>& skipped);

// Appends the paths not yet in `loaded`; returns how many were added.
size_t append_new_paths(std::vector<std::filesystem::path>& loaded,
                        const std::vector<std::filesystem::path>& paths);
// The paths of `loaded` that are not in `before`, in their order: what was
// added since `before` was taken.
std::vector<std::filesystem::path> paths_added_since(
    const std::vector<std::filesystem::path>& loaded,
    const std::vector<std::filesystem::path>& before);

// A folder of this user's only (mode 0700), made on first use under
// $XDG_RUNTIME_DIR, else the temporary directory, with a random name so no
// other user can pre-create or fill it. Only a folder this object made is
// ever removed, and only while it holds nothing but the sources saved in it.
class PrivateFolder {
  public:
    explicit PrivateFolder(std::string prefix) : prefix_(std::move(prefix)) {}
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;
    ~PrivateFolder() { remove(); }

    // The folder, made now when needed; empty optional when it cannot be made.
    std::optional<std::filesystem::path> get();
    // The folder when it was made, without making it.
    const std::optional<std::filesystem::path>& made() const { return path_; }
    // Records a pasted or downloaded image saved in the folder.
    void add_source(const std::filesystem::path& file);
    // Removes the folder with its sources when it holds nothing else (an
    // output written there is the user's) and lets it go either way; the
    // next get() makes a new one.
    void remove();

  private:
    std::string prefix_;
    std::optional<std::filesystem::path> path_;
    std::set<std::string> sources_;
};

// Creates `dir/name` (or a free variant of it) exclusively, without following
// links; returns the open descriptor and the path, or -1.
struct CreatedFile {
    int fd = -1;
    std::filesystem::path path;
};
CreatedFile create_exclusive(const std::filesystem::path& dir, const std::string& name);

template <typename Taken>
std::string free_file_name(const std::string& name, Taken taken) {
    if (!taken(name)) return name;
    const auto dot = name.rfind('.');
    const bool has_ext = dot != std::string::npos && dot > 0 && dot + 1 < name.size();
    const std::string stem = has_ext ? name.substr(0, dot) : (name.empty() ? "downloaded" : name);
    const std::string ext = has_ext ? name.substr(dot + 1) : "jpg";
    for (unsigned n = 1;; ++n) {
        std::string candidate = stem + "_" + std::to_string(n) + "." + ext;
        if (!taken(candidate)) return candidate;
    }
}

}  // namespace zintavel::gtk
