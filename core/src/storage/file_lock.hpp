// An advisory whole-file lock (flock) on a lock file, held for the lifetime
// of the value. It excludes other processes and other threads alike, as each
// holder opens the lock file on its own.
#pragma once

#include <filesystem>

#include "base/error.hpp"

namespace zintavel::storage {

class FileLock {
  public:
    // Creates the lock file when needed (its folder must exist) and waits
    // for the exclusive lock.
    static Result<FileLock> acquire(const std::filesystem::path& lock_path);

    FileLock(FileLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    FileLock& operator=(FileLock&&) = delete;
    FileLock(const FileLock&) = delete;
    ~FileLock();

  private:
    explicit FileLock(int fd) : fd_(fd) {}
    int fd_;
};

}  // namespace zintavel::storage
