#include "storage/file_copy.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "storage/file_io.hpp"

namespace zintavel::storage {

namespace fs = std::filesystem;

namespace {

std::error_code err(int e) {
    return std::error_code(e, std::system_category());
}

// The source opened for reading: a regular file only (a pipe would wait for
// a writer), or the error.
std::expected<int, std::error_code> open_source(const fs::path& src) {
    const int in = ::open(src.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (in < 0) return std::unexpected(err(errno));
    struct stat st;
    const int e = ::fstat(in, &st) != 0 ? errno : S_ISREG(st.st_mode) ? 0 : EINVAL;
    if (e == 0) return in;
    ::close(in);
    return std::unexpected(err(e));
}

// Reads `in` to its end, handing each piece to `take`.
template <typename Take>
std::error_code read_all(int in, Take&& take) {
    char buf[1 << 16];
    for (;;) {
        const ssize_t n = ::read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return err(errno);
        if (n == 0) return {};
        if (auto ec = take(std::string_view(buf, static_cast<size_t>(n)))) return ec;
    }
}

}  // namespace

std::expected<PendingFile, std::error_code> pending_edited_copy(
    const fs::path& src, const fs::path& dst, const std::function<void(std::string&)>& edit) {
    auto in = open_source(src);
    if (!in) return std::unexpected(in.error());
    std::string content;
    const std::error_code read = read_all(*in, [&](std::string_view piece) {
        content.append(piece);
        return std::error_code();
    });
    ::close(*in);
    if (read) return std::unexpected(read);
    edit(content);
    auto pending = PendingFile::create(dst);
    if (!pending) return pending;
    if (auto ec = write_all(pending->fd(), content)) return std::unexpected(ec);
    return pending;
}

std::expected<PendingFile, std::error_code> pending_copy(const fs::path& src, const fs::path& dst) {
    auto in = open_source(src);
    if (!in) return std::unexpected(in.error());
    auto pending = PendingFile::create(dst);
    const std::error_code ec =
        pending
            ? read_all(*in, [&](std::string_view piece) { return write_all(pending->fd(), piece); })
            : pending.error();
    ::close(*in);
    if (ec) return std::unexpected(ec);
    return std::move(*pending);
}

}  // namespace zintavel::storage
