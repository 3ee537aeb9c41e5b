// The per-user configuration directory, the atomic file replace every saved
// file goes through, and whole-file reads with system-call errors.
#pragma once

#include <sys/types.h>
#include <cstdint>
#include <expected>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "base/error.hpp"

namespace zintavel::storage {

// The home folder named by the user's account entry (the password
// database), as stored; none when the entry is missing or names none. Each
// caller applies its own rule for $HOME first.
std::optional<std::string> account_home();

// `zintavel` inside $XDG_CONFIG_HOME (when absolute), else ~/.config, else the
// temporary directory. Computed anew on each call; creates nothing.
std::filesystem::path default_config_dir();

// True when `dir` is the shared-temporary-folder fall-back of the
// configuration directory.
bool is_temp_fallback(const std::filesystem::path& dir);

// The name rule for a target's temporary file: the final component with its
// extension replaced by "tmp" (config.json -> config.tmp, .hidden -> .hidden.tmp).
std::string temp_file_name(const std::filesystem::path& target);

// Replaces `target` with exactly `bytes`. The bytes go to a fresh, uniquely
// named sibling ending in ".tmp" (created exclusively, never through a
// symbolic link), which is then renamed over the target; on failure the
// temporary file is removed and the target is untouched. Creates no folder.
std::error_code atomic_write(const std::filesystem::path& target, std::string_view bytes);

// The mechanism behind atomic_write: `write_content` fills the fresh
// temporary file (created with `mode` before the umask), which then replaces
// `target`; on any failure the temporary file is removed.
std::error_code replace_file(const std::filesystem::path& target, mode_t mode,
                             const std::function<std::error_code(int fd)>& write_content);

// Writes every byte to `fd`, retrying interrupted and short writes.
std::error_code write_all(int fd, std::string_view bytes);

// Creates `folder` with all missing parents (0777 before the umask). When the
// folder lies in the temporary-folder fall-back of the configuration
// directory, that directory is created private (0700) and refused when
// another user owns it.
Result<void> ensure_dir(const std::filesystem::path& folder);

// Refuses a temporary-folder fall-back configuration directory that another
// user owns or that is not a plain directory; anything else passes.
Result<void> check_config_dir(const std::filesystem::path& path);

// Reads a whole regular file with system calls, never waiting to open it:
// a folder gives EISDIR, another kind of file (a pipe, a device) EINVAL, a
// file above `max_bytes` EFBIG, a missing file ENOENT, an unreadable one its
// own error.
std::expected<std::string, std::error_code> read_file(const std::filesystem::path& path,
                                                      uint64_t max_bytes = UINT64_MAX);

}  // namespace zintavel::storage
