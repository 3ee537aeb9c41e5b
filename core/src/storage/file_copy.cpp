#include "storage/file_copy.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "storage/atomic_write.hpp"
#include "storage/file_io.hpp"

namespace zintavel::storage {

namespace fs = std::filesystem;

namespace {

std::error_code err(int e) {
    return std::error_code(e, std::system_category());
}

// Copies everything from `in` to `out` and gives `out` the permission bits
// `mode` (the umask must not narrow the copy's).
std::error_code copy_content(int in, int out, mode_t mode) {
    char buf[1 << 16];
    for (;;) {
        ssize_t n = ::read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return err(errno);
        if (n == 0) break;
        if (auto w = write_all(out, std::string_view(buf, static_cast<size_t>(n)))) return w;
    }
    ::fchmod(out, mode);
    return {};
}

}  // namespace

std::error_code copy_file_atomic(const fs::path& src, const fs::path& dst) {
    int in = ::open(src.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (in < 0) return err(errno);
    struct stat st;
    std::error_code ec;
    if (::fstat(in, &st) != 0)
        ec = err(errno);
    else
        ec = replace_file(dst, st.st_mode & 07777,
                          [&](int out) { return copy_content(in, out, st.st_mode & 07777); });
    ::close(in);
    return ec;
}

std::expected<PendingFile, std::error_code> pending_edited_copy(
    const fs::path& src, const fs::path& dst, const std::function<void(std::string&)>& edit) {
    int in = ::open(src.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (in < 0) return std::unexpected(err(errno));
    struct stat st;
    std::string content;
    int e = ::fstat(in, &st) != 0 ? errno : S_ISREG(st.st_mode) ? 0 : EINVAL;
    char buf[1 << 16];
    while (e == 0) {
        const ssize_t n = ::read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) e = errno;
        if (n <= 0) break;
        content.append(buf, static_cast<size_t>(n));
    }
    ::close(in);
    if (e != 0) return std::unexpected(err(e));
    edit(content);
    const mode_t mode = st.st_mode & 07777;
    auto pending = PendingFile::create(dst, mode);
    if (!pending) return pending;
    if (auto ec = write_all(pending->fd(), content)) return std::unexpected(ec);
    // The umask must not narrow the copy's permissions.
    ::fchmod(pending->fd(), mode);
    return pending;
}

std::expected<PendingFile, std::error_code> pending_copy(const fs::path& src, const fs::path& dst) {
    int in = ::open(src.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (in < 0) return std::unexpected(err(errno));
    struct stat st;
    const int e = ::fstat(in, &st) != 0 ? errno : S_ISREG(st.st_mode) ? 0 : EINVAL;
    if (e != 0) {
        ::close(in);
        return std::unexpected(err(e));
    }
    auto pending = PendingFile::create(dst, st.st_mode & 07777);
    std::error_code ec =
        pending ? copy_content(in, pending->fd(), st.st_mode & 07777) : pending.error();
    ::close(in);
    if (ec) return std::unexpected(ec);
    return std::move(*pending);
}

}  // namespace zintavel::storage
