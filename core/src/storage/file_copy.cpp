#include "storage/file_copy.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "storage/storage.hpp"

namespace zintavel::storage {

namespace fs = std::filesystem;

std::error_code copy_file_atomic(const fs::path& src, const fs::path& dst) {
    const auto err = [](int e) { return std::error_code(e, std::system_category()); };
    int in = ::open(src.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return err(errno);
    struct stat st;
    std::error_code ec;
    if (::fstat(in, &st) != 0) {
        ec = err(errno);
    } else {
        ec = replace_file(dst, st.st_mode & 07777, [&](int out) -> std::error_code {
            char buf[1 << 16];
            for (;;) {
                ssize_t n = ::read(in, buf, sizeof buf);
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) return err(errno);
                if (n == 0) break;
                if (auto w = write_all(out, std::string_view(buf, static_cast<size_t>(n))))
                    return w;
            }
            // The umask must not narrow the copy's permissions.
            ::fchmod(out, st.st_mode & 07777);
            return {};
        });
    }
    ::close(in);
    return ec;
}

}  // namespace zintavel::storage
