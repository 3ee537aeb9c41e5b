#include "storage/file_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace zintavel::storage {

namespace fs = std::filesystem;

namespace {

std::error_code errno_code(int e) {
    return std::error_code(e, std::system_category());
}

}  // namespace

std::error_code write_all(int fd, std::string_view bytes) {
    size_t off = 0;
    while (off < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + off, bytes.size() - off);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno_code(errno);
        }
        off += static_cast<size_t>(n);
    }
    return {};
}

std::expected<std::string, std::error_code> read_file(const fs::path& path, uint64_t max_bytes) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::unexpected(errno_code(errno));
    struct stat st;
    int e = 0;
    if (::fstat(fd, &st) != 0)
        e = errno;
    else if (S_ISDIR(st.st_mode))
        e = EISDIR;
    else if (!S_ISREG(st.st_mode))
        e = EINVAL;
    else if (static_cast<uint64_t>(st.st_size) > max_bytes)
        e = EFBIG;
    if (e != 0) {
        ::close(fd);
        return std::unexpected(errno_code(e));
    }
    std::string out;
    char buf[65536];
    for (;;) {
        if (out.size() > max_bytes) {
            // The file grew while it was read.
            ::close(fd);
            return std::unexpected(errno_code(EFBIG));
        }
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            ::close(fd);
            return std::unexpected(errno_code(err));
        }
        if (n == 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return out;
}

}  // namespace zintavel::storage
