// The atomic file replace every saved file goes through: the new content is
// written to a fresh sibling and renamed over the target.
#pragma once

#include <filesystem>
#include <functional>
#include <string_view>
#include <system_error>

namespace zintavel::storage {

// Replaces `target` with exactly `bytes`. The bytes go to a fresh, uniquely
// named sibling ending in ".tmp" (created exclusively, never through a
// symbolic link), which is then renamed over the target; on failure the
// temporary file is removed and the target is untouched. Creates no folder.
std::error_code atomic_write(const std::filesystem::path& target, std::string_view bytes);

// The mechanism behind atomic_write: `write_content` fills the fresh
// temporary file (0666 before the umask), which then replaces `target`; on
// any failure the temporary file is removed.
std::error_code replace_file(const std::filesystem::path& target,
                             const std::function<std::error_code(int fd)>& write_content);

}  // namespace zintavel::storage
