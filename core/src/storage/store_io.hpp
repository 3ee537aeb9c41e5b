// File steps shared by the stores: the existence test of a load, whole-file
// UTF-8 reads, the save of a JSON text and the load and save of a settings
// record kept as one JSON file.
#pragma once

#include <cerrno>
#include <exception>
#include <filesystem>
#include <new>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "storage/config_dir.hpp"

namespace zintavel::storage {

// Refuses a path holding a NUL byte, which the system would cut short.
Result<void> check_path(const std::filesystem::path& path);

// True when the file system can report a status for `path` (links followed).
bool has_status(const std::filesystem::path& path);

// The largest settings file read: far above any real one.
inline constexpr uint64_t kSettingsFileLimit = uint64_t{1} << 20;

// The whole file as UTF-8 text. Only a regular file of at most `max_bytes`
// is read, and opening never waits (a pipe would block for ever); a folder,
// a device or pipe, a larger file, an unreadable file or invalid UTF-8 is an
// Io error naming the file.
Result<std::string> read_text(const std::filesystem::path& path,
                              uint64_t max_bytes = kSettingsFileLimit);

// Where a save of the per-user file `path` goes. A symbolic link is never
// replaced by a file: when it leads to a file in the same folder, that file
// is saved (atomically, beside itself) and the link stays; a link that leads
// out of the folder, or on to another link, is refused with an Io error
// saying the file was not saved.
Result<std::filesystem::path> save_target(const std::filesystem::path& path);

// The path a chain of symbolic links starting at `path` ends at, wherever it
// leads and whether or not a file is there yet; `path` itself when it is no
// link. A link that cannot be read, or a loop, is an Io error.
Result<std::filesystem::path> link_end(const std::filesystem::path& path);

// Creates the file's folder when `create_folder`, then replaces the file
// (or the file its link leads to, see save_target) atomically with `text`.
// Failures are Io errors.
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

// A settings record kept whole in one JSON file (`T::from_json`,
// `to_json`): a missing file reads as the default record, a file that does
// not parse is a Config error.
template <typename T>
Result<T> load_json_file(const std::filesystem::path& path) {
    return guarded([&]() -> Result<T> {
        if (!has_status(path)) return T{};
        auto text = read_text(path);
        if (!text) return std::unexpected(text.error());
        auto value = T::from_json(*text);
        if (!value) return std::unexpected(ZintavelError(ZintavelError::Config{value.error()}));
        return std::move(*value);
    });
}

// Creates the file's folder (ensure_dir), then replaces the file atomically
// with the record's JSON text.
template <typename T>
Result<void> save_json_file(const std::filesystem::path& path, const T& value) {
    return guarded([&]() -> Result<void> {
        if (auto ok = ensure_dir(path.parent_path()); !ok) return ok;
        auto text = value.to_json();
        if (!text) return std::unexpected(ZintavelError(ZintavelError::Config{text.error()}));
        return write_text(path, *text, false);
    });
}

}  // namespace zintavel::storage
