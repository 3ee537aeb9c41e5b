// File steps shared by the stores: the existence test of a load, whole-file
// UTF-8 reads and the save of a JSON text.
#pragma once

#include <cerrno>
#include <exception>
#include <filesystem>
#include <new>
#include <string>
#include <string_view>

#include "../error.hpp"

namespace zintavel::storage {

// Refuses a path holding a NUL byte, which the system would cut short.
Result<void> check_path(const std::filesystem::path& path);

// True when the file system can report a status for `path` (links followed).
bool has_status(const std::filesystem::path& path);

// The whole file as UTF-8 text; a folder, an unreadable file or invalid
// UTF-8 is an Io error.
Result<std::string> read_text(const std::filesystem::path& path);

// Creates the file's folder when `create_folder`, then replaces the file
// atomically with `text`. Failures are Io errors.
Result<void> write_text(const std::filesystem::path& path, std::string_view text,
                        bool create_folder = true);

// Runs a store operation so that no exception leaves it: running out of
// memory and file-system exceptions become Io errors.
template <typename F>
auto guarded(F&& operation) -> decltype(operation()) {
    try {
        return operation();
    } catch (const std::bad_alloc&) {
        return std::unexpected(ZintavelError::io_errno(ENOMEM));
    } catch (const std::exception& e) {
        return std::unexpected(ZintavelError::io_text(e.what()));
    }
}

}  // namespace zintavel::storage
