// Taking a batch back: its output files go to the trash, but only files that
// are still the batch's own (same file as recorded when it was written);
// anything else found at a recorded path is left alone and counted.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "state/batch_report.hpp"
#include "storage/history_store.hpp"

namespace zintavel::gtk {

// What an output was right after the batch wrote it.
struct OutputStamp {
    std::string path;
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t size = 0;
    int64_t mtime_ns = 0;
    friend bool operator==(const OutputStamp&, const OutputStamp&) = default;
};

// The stamps of the files that exist now (regular files only).
std::vector<OutputStamp> stamp_outputs(const std::vector<std::string>& paths);

using TrashFunction = std::function<Result<void>(const std::filesystem::path&)>;

// Trashes each path that is still the recorded file: with a stamp, the same
// device, inode, size and modification time; without one, a regular file.
// Missing files are counted apart.
UndoCount undo_outputs(const std::vector<std::string>& paths,
                       const std::vector<OutputStamp>& stamps, const TrashFunction& trash);

}  // namespace zintavel::gtk
