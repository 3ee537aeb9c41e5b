// A file copied beside its target and renamed over it, so a failed copy
// never leaves a truncated file behind.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>

#include "storage/pending_file.hpp"

namespace zintavel::storage {

// Copies `src` to `dst` with its permission bits through a temporary sibling;
// an existing `dst` is replaced only when the copy is complete.
std::error_code copy_file_atomic(const std::filesystem::path& src,
                                 const std::filesystem::path& dst);

// A pending copy of `src` beside `dst` with the source's permission bits,
// complete but not yet named; the caller publishes it.
std::expected<PendingFile, std::error_code> pending_copy(const std::filesystem::path& src,
                                                         const std::filesystem::path& dst);

// As pending_copy, with the content passed through `edit` (the whole file in
// memory) before any of it is written.
std::expected<PendingFile, std::error_code> pending_edited_copy(
    const std::filesystem::path& src, const std::filesystem::path& dst,
    const std::function<void(std::string&)>& edit);

}  // namespace zintavel::storage
