/*
 * Lists the image files an input path stands for. discover_images stats the path once. A regular
 * file is returned on its own. A folder is opened and its descriptor handed to Walker, which reads
 * each folder's entries, sorts them, and descends through openat relative to the open folder.
 * Matches are appended to one shared vector in walk order.
 */
#include "watch/discovery.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "base/text.hpp"
#include "base/types.hpp"

namespace zintavel {

namespace {

struct FileId {
    dev_t dev = 0;
    ino_t ino = 0;
};

class Walker {
  public:
    Walker(bool recursive, std::optional<FileId> skip, std::vector<std::filesystem::path>& out)
        : recursive_(recursive), skip_(skip), out_(out) {}

    // Takes over `fd`, an open folder whose path is `dir`.
    void walk(int fd, const std::filesystem::path& dir) {
        // On success fdopendir takes over the descriptor and closedir closes it later. On failure
        // it is closed here.
        DIR* d = fdopendir(fd);
        if (!d) {
            close(fd);
            return;
        }
        // Name and listed type of each entry; the type saves a stat per file.
        std::vector<std::pair<std::string, unsigned char>> entries;
        while (dirent* e = readdir(d)) {
            std::string_view n = e->d_name;
            if (n != "." && n != "..") entries.emplace_back(n, e->d_type);
        }
        // Byte order, so counters and summaries do not depend on the file system.
        std::sort(entries.begin(), entries.end());
        const int dfd = dirfd(d);
        for (const auto& [name, type] : entries) {
            bool is_file = type == DT_REG;
            bool is_dir = type == DT_DIR;
            struct stat st;
            // Stats only when the listed type is unknown, or when a folder is about to be entered,
            // since the skip check needs its device and inode. With AT_SYMLINK_NOFOLLOW a link
            // stays a link, so it is neither a file nor a folder.
            if (type == DT_UNKNOWN || (is_dir && recursive_)) {
                if (fstatat(dfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
                is_file = S_ISREG(st.st_mode);
                is_dir = S_ISDIR(st.st_mode);
            }
            if (is_file) {
                if (has_image_extension(name)) out_.push_back(dir / name);
            } else if (is_dir && recursive_) {
                // Matching by device and inode skips the folder however its path is spelled.
                if (skip_ && skip_->dev == st.st_dev && skip_->ino == st.st_ino) continue;
                const int child =
                    openat(dfd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                // Each level keeps its folder open until its own walk ends, so open descriptors
                // grow with tree depth.
                if (child >= 0) walk(child, dir / name);
            }
        }
        closedir(d);
    }

  private:
    bool recursive_;
    std::optional<FileId> skip_;
    std::vector<std::filesystem::path>& out_;
};

}  // namespace

std::vector<std::filesystem::path> discover_images(
    const std::filesystem::path& path, bool recursive,
    const std::optional<std::filesystem::path>& skip) {
    std::vector<std::filesystem::path> out;
    struct stat st;
    // Unlike the walk, this stat follows links. Any failure returns an empty list.
    if (stat(path.c_str(), &st) != 0) return out;
    if (S_ISREG(st.st_mode)) {
        if (has_image_extension(path)) out.push_back(path);
        return out;
    }
    if (!S_ISDIR(st.st_mode)) return out;
    std::optional<FileId> skip_id;
    struct stat sk;
    // The skip folder is resolved with links followed. If it does not exist, nothing is skipped.
    if (skip && stat(skip->c_str(), &sk) == 0) skip_id = FileId{sk.st_dev, sk.st_ino};
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return out;
    Walker(recursive, skip_id, out).walk(fd, path);
    return out;
}

}  // namespace zintavel
