/*
 * Pins down the source of a copy. `identify_source` records which file a path named.
 * `SourceFile::open` opens the file once and keeps a stat snapshot; `is` compares that snapshot
 * and the birth time with a recorded identity; `read` counts the bytes read; and `unchanged`
 * compares a fresh fstat with the snapshot. `rewind` takes a new snapshot, so a second reading is
 * checked against the file's state at that point.
 */
#include "storage/file_copy.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace zintavel::storage {

namespace fs = std::filesystem;

namespace {

std::error_code err(int e) {
    return std::error_code(e, std::system_category());
}

bool same_time(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The birth time of the file at `path` (relative to `dir`, or `dir` itself
// when empty), where the file system keeps one.
std::optional<std::pair<int64_t, uint32_t>> birth_of(int dir, const char* path, int flags) {
    struct statx sx;
    // statx can succeed without filling in the birth time; the mask test treats that case as
    // having none.
    if (::statx(dir, path, flags, STATX_BTIME, &sx) != 0 || !(sx.stx_mask & STATX_BTIME))
        return std::nullopt;
    return std::pair{static_cast<int64_t>(sx.stx_btime.tv_sec), sx.stx_btime.tv_nsec};
}

}  // namespace

std::optional<FileIdentity> identify_source(const fs::path& path) {
    struct stat at, target;
    // lstat tells whether the path itself is a link, while stat follows it to the file whose
    // identity is kept; a broken link fails stat and gives none.
    if (::lstat(path.c_str(), &at) != 0 || ::stat(path.c_str(), &target) != 0) return std::nullopt;
    return FileIdentity{target.st_dev, target.st_ino, birth_of(AT_FDCWD, path.c_str(), 0),
                        S_ISLNK(at.st_mode)};
}

std::expected<SourceFile, std::error_code> SourceFile::open(const fs::path& path, bool no_link) {
    // O_NONBLOCK keeps a pipe from waiting for a writer; O_NOFOLLOW makes a link as the last path
    // component fail with ELOOP.
    const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | (no_link ? O_NOFOLLOW : 0);
    const int fd = ::open(path.c_str(), flags);
    if (fd < 0) return std::unexpected(err(errno));
    struct stat st;
    // The fstat error comes first, then EISDIR for a folder and EINVAL for any other kind of file
    // that is not regular.
    const int e = ::fstat(fd, &st) != 0 ? errno
                  : S_ISDIR(st.st_mode) ? EISDIR
                  : S_ISREG(st.st_mode) ? 0
                                        : EINVAL;
    if (e != 0) {
        ::close(fd);
        return std::unexpected(err(e));
    }
    // Read once, front to back.
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return SourceFile(fd, st);
}

SourceFile::SourceFile(SourceFile&& other) noexcept
    : fd_(other.fd_), before_(other.before_), read_(other.read_), at_end_(other.at_end_) {
    // The moved-from object gets -1, so only one destructor closes the descriptor.
    other.fd_ = -1;
}

SourceFile::~SourceFile() {
    if (fd_ >= 0) ::close(fd_);
}

bool SourceFile::is(const FileIdentity& id) const {
    if (before_.st_dev != id.device || before_.st_ino != id.inode) return false;
    // Without a recorded birth time, device and inode decide. Otherwise the birth time is read
    // through the open descriptor (AT_EMPTY_PATH with an empty path), and if it cannot be read
    // now, the comparison fails.
    return !id.birth || birth_of(fd_, "", AT_EMPTY_PATH) == id.birth;
}

std::expected<size_t, std::error_code> SourceFile::read(char* buffer, size_t n) {
    for (;;) {
        const ssize_t got = ::read(fd_, buffer, n);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::unexpected(err(errno));
        // Only a read of at least one byte that returns 0 marks the end; a zero-byte request
        // returns 0 and leaves the flag alone.
        if (got == 0 && n > 0) at_end_ = true;
        read_ += static_cast<uint64_t>(got);
        return static_cast<size_t>(got);
    }
}

std::expected<bool, std::error_code> SourceFile::unchanged() const {
    struct stat now;
    if (::fstat(fd_, &now) != 0) return std::unexpected(err(errno));
    // Once the end was reached, the byte count must equal the recorded size. For example, with
    // 1000 bytes recorded and the end hit after 900, the result is false even if stat still shows
    // 1000.
    return now.st_size == before_.st_size && same_time(now.st_ctim, before_.st_ctim) &&
           same_time(now.st_mtim, before_.st_mtim) &&
           (!at_end_ || read_ == static_cast<uint64_t>(before_.st_size));
}

std::error_code SourceFile::rewind() {
    // lseek returns the new offset, so any value other than 0 (including -1) is an error.
    if (::lseek(fd_, 0, SEEK_SET) != 0) return err(errno);
    // The new snapshot replaces the old one, so `size` and `unchanged` then refer to the moment of
    // the rewind.
    if (::fstat(fd_, &before_) != 0) return err(errno);
    read_ = 0;
    at_end_ = false;
    return {};
}

}  // namespace zintavel::storage
