// A file copied beside its target and renamed over it, so a failed copy
// never leaves a truncated file behind.
#pragma once

#include <filesystem>
#include <system_error>

namespace zintavel::storage {

// Copies `src` to `dst` with its permission bits through a temporary sibling;
// an existing `dst` is replaced only when the copy is complete.
std::error_code copy_file_atomic(const std::filesystem::path& src,
                                 const std::filesystem::path& dst);

}  // namespace zintavel::storage
