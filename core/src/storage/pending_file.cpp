/*
 * Writes a file with no name, or under a hidden temporary name, and gives it its final name only
 * once it is flushed. create prefers an anonymous O_TMPFILE file, later linked in through
 * /proc/self/fd; otherwise it uses a random dot-prefixed name held under a non-blocking flock.
 * publish syncs, then links or renames into place, with or without replacing; the destructor
 * unlinks a temporary name never published. remove_stale_temporaries deletes such names that no
 * process holds locked.
 */
#include "storage/pending_file.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <ctime>
#include <random>

#include "base/text.hpp"

namespace zintavel::storage {

namespace fs = std::filesystem;

namespace {

// Length of the random part of a temporary name; is_temporary_name checks the same count.
constexpr size_t kRandomChars = 8;

std::error_code errno_code(int e) {
    return std::error_code(e, std::system_category());
}

bool is_random_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

std::string random_chars() {
    static constexpr char kChars[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // One generator per thread, seeded from random_device mixed with the process id shifted into
    // the upper half.
    thread_local std::mt19937_64 rng{std::random_device{}() ^
                                     (static_cast<uint64_t>(::getpid()) << 32)};
    std::string s(kRandomChars, 'x');
    for (auto& c : s)
        c = kChars[rng() % (sizeof kChars - 1)];
    return s;
}

// True for "." + name + "." + eight random characters + the suffix.
bool is_temporary_name(std::string_view name) {
    // The two dots, the random part and the suffix; a longer name keeps at least one character of
    // the target's own name.
    const size_t fixed = 1 + 1 + kRandomChars + kTemporarySuffix.size();
    if (name.size() <= fixed || name.front() != '.' || !name.ends_with(kTemporarySuffix))
        return false;
    const std::string_view random =
        name.substr(name.size() - kTemporarySuffix.size() - kRandomChars, kRandomChars);
    for (char c : random)
        if (!is_random_char(c)) return false;
    // The character just before the random part must be the dot that temporary_name_for puts
    // there.
    return name[name.size() - kTemporarySuffix.size() - kRandomChars - 1] == '.';
}

bool proc_fd_usable() {
    // Checked once per process; without /proc/self/fd an anonymous file could not be given a name,
    // so create goes straight to named files.
    static const bool usable = ::access("/proc/self/fd", X_OK) == 0;
    return usable;
}

// Renames `from` to `to` in the open folder `dir` without replacing: EEXIST
// when `to` exists.
int rename_no_replace(int dir, const char* from, const char* to) {
    if (::renameat2(dir, from, dir, to, RENAME_NOREPLACE) == 0) return 0;
    // EINVAL or ENOSYS mean the kernel or file system does not take RENAME_NOREPLACE; any other
    // error is final.
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // File systems without the flag: a hard link never replaces either.
    if (::linkat(dir, from, dir, to, 0) == 0) {
        ::unlinkat(dir, from, 0);
        return 0;
    }
    // These mean hard links are refused here; fall back to a check followed by a plain rename.
    if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK) return errno;
    // Neither: the check and the rename are two steps.
    struct stat st;
    if (::fstatat(dir, to, &st, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
    return ::renameat(dir, from, dir, to) == 0 ? 0 : errno;
}

}  // namespace

std::string temp_file_name(const fs::path& target) {
    std::string name = target.filename().native();
    const auto dot = name.rfind('.');
    // A dot at position 0 starts a hidden name, not an extension: ".config" gives ".config.tmp",
    // while "photo.jpg" gives "photo.tmp".
    if (dot != std::string::npos && dot != 0) name.erase(dot);
    return name + ".tmp";
}

size_t name_limit(const fs::path& folder) {
    fs::path at = folder.empty() ? fs::path(".") : folder;
    for (;;) {
        errno = 0;
        const long n = ::pathconf(at.c_str(), _PC_NAME_MAX);
        if (n > 0) return std::min(static_cast<size_t>(n), size_t{NAME_MAX});
        // Only a folder not yet made sends the search to its parent; any other error gives
        // NAME_MAX.
        if (errno != ENOENT && errno != ENOTDIR) return NAME_MAX;
        fs::path parent = at.parent_path();
        if (parent.empty()) parent = ".";
        if (parent == at) return NAME_MAX;
        at = std::move(parent);
    }
}

std::string temporary_name_for(const fs::path& target) {
    std::string base = temp_file_name(target);
    base.erase(base.size() - 4);  // the ".tmp" of the classic rule
    const size_t fixed = 2 + kRandomChars + kTemporarySuffix.size();
    // The room left for the target's name; the max keeps it at one byte or more when the limit is
    // below the fixed part, so the subtraction cannot wrap.
    const size_t room = std::max(name_limit(target.parent_path()), fixed + 1) - fixed;
    return "." + utf8_prefix(base, room) + "." + random_chars() + std::string(kTemporarySuffix);
}

std::expected<PendingFile, std::error_code> PendingFile::create(const fs::path& target,
                                                                mode_t permissions, int folder) {
    // Only the read and write bits are kept: no execute, set-id or sticky bit reaches the new
    // file.
    const mode_t mode = permissions & 0666;
    const fs::path path = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    // A given folder descriptor is duplicated, so the caller keeps its own and this value closes
    // only the copy.
    const int dir = folder >= 0 ? ::fcntl(folder, F_DUPFD_CLOEXEC, 0)
                                : ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return std::unexpected(errno_code(errno));
    PendingFile file(-1, dir, path);
    if (proc_fd_usable()) {
        file.fd_ = ::openat(dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
        // An anonymous file: it has no name until publish links it in, and it disappears if never
        // published.
        if (file.fd_ >= 0) return file;
        // These errors mean the file system or kernel has no O_TMPFILE; fall through to named
        // files.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return std::unexpected(errno_code(errno));
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string temp = temporary_name_for(target);
        file.fd_ =
            ::openat(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (file.fd_ >= 0) {
            // Held until the file is published or removed: the clean-up
            // takes only files nobody holds.
            ::flock(file.fd_, LOCK_EX | LOCK_NB);
            file.temp_ = path / temp;
            file.temp_name_ = std::move(temp);
            return file;
        }
        // Only a name clash earns another random name; 100 clashes in a row give EEXIST.
        if (errno != EEXIST) return std::unexpected(errno_code(errno));
    }
    return std::unexpected(errno_code(EEXIST));
}

PendingFile::PendingFile(PendingFile&& other) noexcept
    : fd_(other.fd_),
      dir_(other.dir_),
      folder_(std::move(other.folder_)),
      temp_(std::move(other.temp_)),
      temp_name_(std::move(other.temp_name_)),
      synced_(other.synced_),
      published_(other.published_) {
    other.fd_ = -1;
    other.dir_ = -1;
    other.temp_.clear();
    other.temp_name_.clear();
    other.published_ = true;
}

PendingFile::~PendingFile() {
    // A named, unpublished file is removed by its name in the held folder; an anonymous one goes
    // when its descriptor closes.
    if (!published_ && !temp_name_.empty()) ::unlinkat(dir_, temp_name_.c_str(), 0);
    if (fd_ >= 0) ::close(fd_);
    if (dir_ >= 0) ::close(dir_);
}

std::error_code PendingFile::sync() {
    if (synced_) return {};
    // Flushed before it gets a final name, so a crash never leaves an
    // empty file there.
    if (::fsync(fd_) != 0 && errno != EINVAL) return errno_code(errno);
    synced_ = true;
    return {};
}

std::error_code PendingFile::name_temporarily() {
    // The open file's entry under /proc lets linkat with AT_SYMLINK_FOLLOW give the anonymous file
    // a name.
    const fs::path proc = "/proc/self/fd/" + std::to_string(fd_);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string temp = temporary_name_for(folder_ / "output");
        if (::linkat(AT_FDCWD, proc.c_str(), dir_, temp.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            ::flock(fd_, LOCK_EX | LOCK_NB);
            temp_ = folder_ / temp;
            temp_name_ = std::move(temp);
            return {};
        }
        if (errno != EEXIST) return errno_code(errno);
    }
    return errno_code(EEXIST);
}

std::error_code PendingFile::publish(const fs::path& target, bool replace) {
    if (fd_ < 0 || published_) return errno_code(EBADF);
    if (auto ec = sync()) return ec;
    const fs::path name = target.filename();
    // An anonymous file is linked straight to the final name; linkat fails with EEXIST rather than
    // replace.
    if (temp_name_.empty() && !replace) {
        const fs::path proc = "/proc/self/fd/" + std::to_string(fd_);
        if (::linkat(AT_FDCWD, proc.c_str(), dir_, name.c_str(), AT_SYMLINK_FOLLOW) != 0)
            return errno_code(errno);
        published_ = true;
        return {};
    }
    // A replace goes through a temporary name: only a rename replaces
    // atomically.
    if (temp_name_.empty())
        if (auto ec = name_temporarily()) return ec;
    if (replace) {
        if (::renameat(dir_, temp_name_.c_str(), dir_, name.c_str()) != 0) return errno_code(errno);
    } else if (const int e = rename_no_replace(dir_, temp_name_.c_str(), name.c_str()); e != 0) {
        return errno_code(e);
    }
    // The temporary name has become the final name; cleared so the destructor removes nothing.
    temp_.clear();
    temp_name_.clear();
    published_ = true;
    return {};
}

size_t remove_stale_temporaries(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return 0;
    const size_t removed = remove_stale_temporaries(fd);
    ::close(fd);
    return removed;
}

size_t remove_stale_temporaries(int folder) {
    // Opened for reading, since the folder descriptor may be O_PATH, which cannot be listed;
    // fdopendir takes it over and closedir closes it.
    const int listed = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listed < 0) return 0;
    DIR* dir = ::fdopendir(listed);
    if (!dir) {
        ::close(listed);
        return 0;
    }
    size_t removed = 0;
    const int dfd = ::dirfd(dir);
    const std::time_t now = std::time(nullptr);
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (!is_temporary_name(name)) continue;
        // O_NONBLOCK keeps a fifo under a matching name from stalling the open; anything not a
        // regular file is then passed over.
        const int fd = ::openat(dfd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st, now_there;
        // A live writer holds its lock; one that has just created its file
        // may not hold it yet, so a fresh empty file stays too.
        const bool stale = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                           ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
                           (st.st_size > 0 || now - st.st_ctim.tv_sec > 10);
        // The name must still lead to the file just checked, so a file put in under that name
        // since the open is left alone.
        if (stale && ::fstatat(dfd, entry->d_name, &now_there, AT_SYMLINK_NOFOLLOW) == 0 &&
            now_there.st_dev == st.st_dev && now_there.st_ino == st.st_ino &&
            ::unlinkat(dfd, entry->d_name, 0) == 0)
            ++removed;
        ::close(fd);
    }
    ::closedir(dir);
    return removed;
}

}  // namespace zintavel::storage
