/*
 * Gathers image paths for the list. It recognises image files and image URLs, walks folders,
 * merges new paths without duplicates and keeps a private temporary folder for downloaded or
 * pasted files. Folder walks go through Walker, which remembers each directory by device and inode
 * so link cycles are walked once. PrivateFolder makes its folder lazily in get() and records
 * written files with add_source. remove() deletes the folder only when it holds nothing but those
 * files. The text helpers word the status messages.
 */
#include "state/intake/image_intake.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <set>
#include <utility>

#include "base/formats.hpp"
#include "base/text.hpp"
#include "base/types.hpp"
#include "state/texts/wording.hpp"

namespace zintavel::gtk {
namespace {

using FileKey = std::pair<dev_t, ino_t>;

// Appends into the caller's vector. visited_ is shared across the whole recursive walk, keyed by
// device and inode.
class Walker {
  public:
    explicit Walker(std::vector<std::filesystem::path>& out) : out_(out) {}

    // False when the folder was seen before (a link cycle) or cannot be read.
    bool enter(const std::filesystem::path& dir) {
        struct stat st;
        // stat follows links, so a link to a folder is accepted and keyed by its target.
        if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
        return visited_.insert({st.st_dev, st.st_ino}).second;
    }

    // Walks `dir`, which enter() accepted; files first-come in listing order,
    // folders walked as they are met when `recursive`.
    void walk(const std::filesystem::path& dir, bool recursive, bool files) {
        DIR* d = opendir(dir.c_str());
        if (!d) return;
        // All names are read and the handle closed before any recursion, so only one directory
        // handle is open at a time, however deep the walk goes.
        std::vector<std::string> names;
        while (dirent* e = readdir(d)) {
            std::string_view n = e->d_name;
            if (n != "." && n != "..") names.emplace_back(n);
        }
        closedir(d);
        for (const auto& name : names) {
            const auto path = dir / name;
            struct stat st;
            if (stat(path.c_str(), &st) != 0) continue;  // dangling link, vanished entry
            if (S_ISDIR(st.st_mode)) {
                // The same visited set as enter() is used, so a folder reached twice through links
                // is walked once. When not recursive, subfolders are skipped.
                if (recursive && visited_.insert({st.st_dev, st.st_ino}).second)
                    walk(path, true, true);
            } else if (files && S_ISREG(st.st_mode) && is_image_file(path)) {
                out_.push_back(path);
            }
        }
    }

  private:
    std::vector<std::filesystem::path>& out_;
    std::set<FileKey> visited_;
};

}  // namespace

bool is_image_file(const std::filesystem::path& path) {
    const auto ext = file_extension(path.filename());
    // The extension is lower-cased before lookup, so "PHOTO.JPG" counts.
    if (!ext || ext->empty() || !is_valid_utf8(*ext)) return false;
    return is_known_image_extension(unicode_lower(*ext));
}

std::string_view trim_text(std::string_view text) {
    constexpr std::string_view kSpace = " \t\r\n\f\v";
    const auto first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(kSpace);
    // "  a b \n" becomes "a b"; all white space gives an empty view.
    return text.substr(first, last - first + 1);
}

bool is_image_url(std::string_view text) {
    const std::string lower = ascii_lower(trim_text(text));
    const bool http = lower.starts_with("http://") && lower.size() > 7;
    const bool https = lower.starts_with("https://") && lower.size() > 8;
    if (!http && !https) return false;
    // Nothing but the address: a URL holds no white space or control bytes.
    for (unsigned char c : lower)
        if (c <= ' ') return false;
    for (std::string_view ext :
         {".jpg", ".jpeg", ".png", ".webp", ".gif", ".avif", ".tiff", ".bmp"})
        if (lower.ends_with(ext)) return true;
    for (std::string_view ext : {".jpg?", ".jpeg?", ".png?", ".webp?"})
        if (lower.find(ext) != std::string::npos) return true;
    return false;
}

std::string download_file_name(std::string_view url) {
    url = url.substr(0, url.find_first_of("?#"));
    const auto slash = url.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? url : url.substr(slash + 1);
    if (name.empty() || name == "." || name == ".." || !is_valid_utf8(name) ||
        name.find('\0') != std::string_view::npos)
        return "downloaded.jpg";
    return std::string(name);
}

std::vector<std::filesystem::path> walk_image_folder(const std::filesystem::path& folder,
                                                     FolderWalk how) {
    std::vector<std::filesystem::path> out;
    // An exception part way, such as running out of memory, returns what was found so far.
    try {
        Walker walker(out);
        if (!walker.enter(folder)) return out;
        // subfolders_only forces recursion and turns off the top folder's own files.
        walker.walk(folder, how.recursive || how.subfolders_only, !how.subfolders_only);
    } catch (...) {
        // Out of memory part way: what was found so far.
    }
    return out;
}

// This stops at the first entry that is a directory, following links; an unreadable folder gives
// false.
bool has_subfolder(const std::filesystem::path& folder) {
    DIR* d = opendir(folder.c_str());
    if (!d) return false;
    bool found = false;
    while (dirent* e = readdir(d)) {
        std::string_view n = e->d_name;
        if (n == "." || n == "..") continue;
        struct stat st;
        if (stat((folder / e->d_name).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            found = true;
            break;
        }
    }
    closedir(d);
    return found;
}

size_t append_new_paths(std::vector<std::filesystem::path>& loaded,
                        const std::vector<std::filesystem::path>& paths) {
    // Paths are deduplicated against the list and within `paths`, in order. The comparison is
    // exact, so "a/./b" and "a/b" both stay.
    std::set<std::filesystem::path> seen(loaded.begin(), loaded.end());
    size_t added = 0;
    for (const auto& p : paths) {
        if (!seen.insert(p).second) continue;
        loaded.push_back(p);
        ++added;
    }
    return added;
}

std::vector<std::filesystem::path> paths_added_since(
    const std::vector<std::filesystem::path>& loaded,
    const std::vector<std::filesystem::path>& before) {
    const std::set<std::filesystem::path> old(before.begin(), before.end());
    std::vector<std::filesystem::path> added;
    for (const auto& p : loaded)
        if (!old.contains(p)) added.push_back(p);
    return added;
}

std::optional<std::filesystem::path> PrivateFolder::get() {
    if (path_) {
        struct stat st;
        // The cached folder is reused only if lstat shows a real directory, not a link, owned by
        // this user; otherwise a new one is made.
        if (lstat(path_->c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid())
            return path_;
        path_.reset();
    }
    std::filesystem::path base;
    // The base is XDG_RUNTIME_DIR when it is set, non-empty and a directory, else the system temp
    // directory, else "/tmp".
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) base = runtime;
    std::error_code ec;
    if (base.empty() || !std::filesystem::is_directory(base, ec)) {
        base = std::filesystem::temp_directory_path(ec);
        if (ec) base = "/tmp";
    }
    // mkdtemp makes a fresh folder with mode 0700, so nobody else owns or
    // fills it.
    std::string templ = (base / (prefix_ + "-XXXXXX")).string();
    // If mkdtemp fails, path_ stays empty and the next get() tries again.
    if (!mkdtemp(templ.data())) return std::nullopt;
    path_ = std::filesystem::path(templ);
    return path_;
}

void PrivateFolder::add_source(const std::filesystem::path& file) {
    // Only files directly inside the folder are recorded, by file name alone.
    if (path_ && file.parent_path() == *path_) sources_.insert(file.filename().native());
}

void PrivateFolder::remove() {
    if (!path_) return;
    // Anything but the saved sources (a batch's output, a folder) keeps the
    // whole folder: it may be all the user has of it.
    bool only_sources = true;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(*path_, ec), end; !ec && it != end;
         it.increment(ec)) {
        const bool source = sources_.contains(it->path().filename().native()) &&
                            it->symlink_status(ec).type() == std::filesystem::file_type::regular;
        if (!source) only_sources = false;
    }
    // An iteration error leaves ec set, which keeps the folder.
    if (!ec && only_sources) std::filesystem::remove_all(*path_, ec);
    // The path is forgotten even when the folder is kept, so the next get() makes a new one.
    path_.reset();
    sources_.clear();
}

CreatedFile create_exclusive(const std::filesystem::path& dir, const std::string& name) {
    // The name check and the exclusive creation race with nobody in a private
    // folder, but O_EXCL keeps even a lost race from touching another file.
    for (int attempt = 0; attempt < 100; ++attempt) {
        // lstat counts a dangling link as taken. Up to 100 attempts absorb other creators winning
        // the name; any error besides EEXIST stops at once.
        const std::string chosen = free_file_name(name, [&](const std::string& n) {
            struct stat st;
            return lstat((dir / n).c_str(), &st) == 0;
        });
        const auto path = dir / chosen;
        const int fd =
            open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) return {fd, path};
        if (errno != EEXIST) break;
    }
    return {};
}

std::string opened_images_text(size_t added, size_t given) {
    // "3 images added" when something was new; empty when nothing was given.
    if (added > 0) return count_of(added, "image") + " added";
    if (given == 0) return {};
    return given == 1 ? "The image was already in the list" : "The images were already in the list";
}

std::string held_opened_text(size_t images, size_t folders) {
    std::string what;
    if (images > 0) what = count_of(images, "image");
    // For 2 images and 1 folder, the counts are joined with " and " ahead of the suffix.
    if (images > 0 && folders > 0) what += " and ";
    if (folders > 0) what += count_of(folders, "folder");
    if (what.empty()) return {};
    return what + " will be added when this batch ends";
}

std::string not_openable_text(const std::vector<std::filesystem::path>& skipped) {
    if (skipped.empty()) return {};
    std::string names;
    for (const auto& p : skipped) {
        if (!names.empty()) names += ", ";
        // File names are shown via utf8_lossy, so non-UTF-8 names still display.
        names += utf8_lossy(p.filename().native());
    }
    return (skipped.size() == 1 ? "Not an image or folder: " : "Not images or folders: ") + names;
}

}  // namespace zintavel::gtk
