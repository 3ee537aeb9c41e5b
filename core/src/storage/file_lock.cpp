/*
 * Opens the lock file, waits for an exclusive flock on it and hands the descriptor to a FileLock,
 * whose destructor closes it and so releases the lock.
 */
#include "storage/file_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace zintavel::storage {

Result<FileLock> FileLock::acquire(const std::filesystem::path& lock_path) {
    const int fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) return std::unexpected(ZintavelError::last_os_error());
    while (::flock(fd, LOCK_EX) != 0) {
        // A signal cut the wait short; wait again.
        if (errno == EINTR) continue;
        const int err = errno;
        ::close(fd);
        return std::unexpected(ZintavelError::io_errno(err));
    }
    return FileLock(fd);
}

FileLock::~FileLock() {
    // Closing the descriptor releases the lock.
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace zintavel::storage
