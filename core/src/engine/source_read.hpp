// A source of the batch opened once and checked to be the file the batch
// found, for both roads: the copy path reads it in pieces, the re-encode
// path whole, so that its header, orientation, pixels and metadata all come
// from one reading of one file.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "base/error.hpp"
#include "storage/file_copy.hpp"

namespace zintavel {

// Opens a source for reading. In a batch (`in_batch`), a path that was no
// link when the batch found it (or where nothing was) is not followed as
// one, and the file must be the one `found` names, when it names one:
// anything else fails as "The file changed while it was being read".
// Outside a batch the path is opened as it stands.
Result<storage::SourceFile> open_source(const std::filesystem::path& path, bool in_batch,
                                        const std::optional<storage::FileIdentity>& found);

// A source's whole file in memory.
struct SourceBytes {
    std::unique_ptr<uint8_t[]> data;
    size_t size = 0;
    // The read and write bits of the file they were read from.
    mode_t permissions = 0;

    std::span<const uint8_t> bytes() const { return {data.get(), size}; }
    std::string_view text() const { return {reinterpret_cast<const char*>(data.get()), size}; }
};

// Every byte of `src` from its start, read while it stays the same file:
// one that changed while it was read is read once more, and fails as "The
// file changed while it was being read" if it changes again. A file above
// the loader's limit is refused as the loader refuses it. `after_read` runs
// after each reading, before the file is checked for a change (tests change
// it there).
Result<SourceBytes> read_whole_source(storage::SourceFile& src, const std::filesystem::path& path,
                                      const std::function<void()>& after_read = {});

// The file at `path` opened as it stands and read whole, as above: for a
// picture read outside a batch (a preview).
Result<SourceBytes> read_source(const std::filesystem::path& path);

}  // namespace zintavel
