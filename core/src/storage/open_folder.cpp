/*
 * Opens folders as O_PATH descriptors and walks down from one level by level, each made with
 * mkdirat and opened relative to the level above, so a path renamed mid-walk cannot redirect where
 * folders are made.
 */
#include "storage/open_folder.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace zintavel::storage {

namespace fs = std::filesystem;

namespace {

constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;

std::error_code errno_code(int e) {
    return std::error_code(e, std::system_category());
}

// `name` in `at`, not followed if it is a link; -1 and errno as make_below says.
int open_plain_folder(int at, const char* name) {
    const int fd = ::openat(at, name, kFolderFlags | O_NOFOLLOW);
    // With O_NOFOLLOW a link at the end fails as ENOTDIR or ELOOP alike; fstatat without following
    // sorts them: ELOOP for a link, ENOTDIR for anything else.
    if (fd >= 0 || (errno != ENOTDIR && errno != ELOOP)) return fd;
    struct stat st;
    errno =
        ::fstatat(at, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode) ? ELOOP : ENOTDIR;
    return -1;
}

}  // namespace

std::expected<OpenFolder, std::error_code> OpenFolder::open(const fs::path& path, bool follow) {
    const fs::path at = path.empty() ? fs::path(".") : path;
    const int fd =
        follow ? ::open(at.c_str(), kFolderFlags) : open_plain_folder(AT_FDCWD, at.c_str());
    if (fd < 0) return std::unexpected(errno_code(errno));
    return OpenFolder(fd, path);
}

OpenFolder::OpenFolder(OpenFolder&& other) noexcept
    : fd_(other.fd_), path_(std::move(other.path_)) {
    other.fd_ = -1;
}

OpenFolder::~OpenFolder() {
    if (fd_ >= 0) ::close(fd_);
}

std::expected<OpenFolder, std::error_code> OpenFolder::make_below(const fs::path& relative) const {
    // A duplicate, so this folder stays open whatever happens below.
    const int first = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    if (first < 0) return std::unexpected(errno_code(errno));
    OpenFolder at(first, path_);
    for (const fs::path& part : relative) {
        if (part == "." || part.empty()) continue;
        // A part that climbs up or restarts at the root gives EXDEV, so no part leads out of this
        // folder.
        if (part == ".." || part == "/") return std::unexpected(errno_code(EXDEV));
        // EEXIST is accepted: whether what exists is a folder is settled by the open that follows.
        if (::mkdirat(at.fd_, part.c_str(), 0777) != 0 && errno != EEXIST)
            return std::unexpected(errno_code(errno));
        const int fd = open_plain_folder(at.fd_, part.c_str());
        if (fd < 0) return std::unexpected(errno_code(errno));
        ::close(at.fd_);
        at.fd_ = fd;
        at.path_ /= part;
    }
    return at;
}

}  // namespace zintavel::storage
