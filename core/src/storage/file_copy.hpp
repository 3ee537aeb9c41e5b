// Copies of a file made beside their target and named only once complete,
// so a failed copy never leaves a truncated file behind.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>

#include "storage/pending_file.hpp"

namespace zintavel::storage {

// A pending copy of `src` beside `dst`, complete but not yet named; the
// caller publishes it. Only the bytes are copied: the copy has the
// permissions of every file written here (PendingFile::create), never the
// source's, which may carry set-user-ID or execute bits.
std::expected<PendingFile, std::error_code> pending_copy(const std::filesystem::path& src,
                                                         const std::filesystem::path& dst);

// As pending_copy, with the content passed through `edit` (the whole file in
// memory) before any of it is written.
std::expected<PendingFile, std::error_code> pending_edited_copy(
    const std::filesystem::path& src, const std::filesystem::path& dst,
    const std::function<void(std::string&)>& edit);

}  // namespace zintavel::storage
