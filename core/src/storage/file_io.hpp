// Whole-file reads and complete writes with system calls, their errors as
// the system's codes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace zintavel::storage {

// Writes every byte to `fd`, retrying interrupted and short writes.
std::error_code write_all(int fd, std::string_view bytes);

// Reads up to `n` bytes at `offset` without moving the file's own offset,
// retrying interrupted and short reads; fewer where the file ends or a read
// fails.
size_t read_at(int fd, uint64_t offset, void* buffer, size_t n);

// Reads a whole regular file with system calls, never waiting to open it:
// a folder gives EISDIR, another kind of file (a pipe, a device) EINVAL, a
// file above `max_bytes` EFBIG, a missing file ENOENT, an unreadable one its
// own error.
std::expected<std::string, std::error_code> read_file(const std::filesystem::path& path,
                                                      uint64_t max_bytes = UINT64_MAX);

// Up to `limit` bytes from the start of a regular file, fewer when the file
// is shorter or a read fails part way; opening fails as read_file does.
std::expected<std::string, std::error_code> read_file_head(const std::filesystem::path& path,
                                                           size_t limit);

}  // namespace zintavel::storage
