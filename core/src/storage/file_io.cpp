/*
 * Descriptor helpers for complete writes, positional reads, and whole-file or head-only reads with
 * a limit. Both file readers open through `open_regular`, which refuses folders and other files
 * that are not regular before any byte is read. For `read_file` it also refuses a file that is
 * already over the size limit. Each path closes the descriptor before returning.
 */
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

// A descriptor of a regular file of at most `max_bytes`, opened without
// waiting; the errors read_file gives.
std::expected<int, std::error_code> open_regular(const fs::path& path, uint64_t max_bytes) {
    // Without O_NONBLOCK, a pipe would wait here for a writer; with it, the pipe opens and is then
    // refused with EINVAL.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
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
    return fd;
}

}  // namespace

std::error_code write_all(int fd, std::string_view bytes) {
    size_t off = 0;
    while (off < bytes.size()) {
        // write can write fewer bytes than asked, so the loop resumes from the offset; EINTR is
        // retried.
        ssize_t n = ::write(fd, bytes.data() + off, bytes.size() - off);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno_code(errno);
        }
        off += static_cast<size_t>(n);
    }
    return {};
}

// Returns the number of bytes read. A short count means end of file or a read error, without
// saying which. pread leaves the file offset unmoved.
size_t read_at(int fd, uint64_t offset, void* buffer, size_t n) {
    size_t got = 0;
    while (got < n) {
        const ssize_t r = ::pread(fd, static_cast<char*>(buffer) + got, n - got,
                                  static_cast<off_t>(offset + got));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        got += static_cast<size_t>(r);
    }
    return got;
}

std::expected<std::string, std::error_code> read_file(const fs::path& path, uint64_t max_bytes) {
    const auto opened = open_regular(path, max_bytes);
    if (!opened) return std::unexpected(opened.error());
    const int fd = *opened;
    std::string out;
    char buf[65536];
    for (;;) {
        // Checked before each read, so up to one 64 KiB buffer past the limit can arrive before
        // the error. With a limit of 100 and a 100-byte file, the size reaches exactly 100, the
        // check passes and the next read returns 0.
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

std::expected<std::string, std::error_code> read_file_head(const fs::path& path, size_t limit) {
    // UINT64_MAX lets a file of any size through, since at most `limit` bytes are read.
    const auto opened = open_regular(path, UINT64_MAX);
    if (!opened) return std::unexpected(opened.error());
    std::string head(limit, '\0');
    size_t got = 0;
    while (got < limit) {
        const ssize_t n = ::read(*opened, head.data() + got, limit - got);
        if (n < 0 && errno == EINTR) continue;
        // A read error ends the loop like end of file, so the bytes read so far are returned
        // without an error.
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    ::close(*opened);
    // The string is sized to `limit` up front and then cut down to what was read; a shorter file
    // gives a shorter string.
    head.resize(got);
    return head;
}

}  // namespace zintavel::storage
