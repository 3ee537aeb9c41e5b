// Taking batches back: their outputs go to the trash, but only files that
// are still exactly what the batch wrote. Both programs' undo runs here.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "base/variant_record.hpp"
#include "storage/history_store.hpp"

namespace zintavel::storage {

// The identity of the regular file at `path` (made absolute), or nothing
// for anything else. Links are not followed.
std::optional<OutputIdentity> identify_output(const std::filesystem::path& path);

// The outputs of a batch as its entry records them: each path with the
// identity the batch read from the file it wrote when it named it.
void record_outputs(HistoryEntry& entry, const std::vector<OutputIdentity>& published);

// Absolute output paths and their identities taken from the files as they
// are now: for entries of files known to be untouched since they were written.
void record_outputs(HistoryEntry& entry, const std::vector<std::string>& output_files);

struct UndoSkipValues {
    enum Value : uint8_t {
        // Nothing is at the path any more.
        Missing,
        // A folder, link or other non-regular file is at the path.
        NotAFile,
        // Another file took the path.
        Replaced,
        // The file was changed after the batch wrote it.
        Changed,
        // A relative path of an older history that cannot be placed.
        Unplaceable,
    };
    static constexpr size_t kCount = 5;
    static constexpr std::array<std::string_view, kCount> kNames = {
        "Missing", "NotAFile", "Replaced", "Changed", "Unplaceable"};
};

class UndoSkip : public PlainEnum<UndoSkip, UndoSkipValues> {
  public:
    using PlainEnum::PlainEnum;
    // Why the file was left alone, for messages.
    std::string_view reason() const;
};

struct UndoSkipped {
    std::string path;
    UndoSkip why = UndoSkip::Missing;
};

struct UndoFailed {
    std::string path;
    // The trash's own text.
    std::string message;
};

// What undo did with one batch.
struct BatchUndo {
    std::string timestamp;
    std::string input_dir;
    uint64_t total = 0;
    // False when the entry recorded no output files: it stays in the history.
    bool had_outputs = true;
    int moved = 0;
    std::vector<UndoSkipped> skipped;
    std::vector<UndoFailed> failed;

    // Skipped files that were still there but are no longer the batch's own.
    size_t left_alone() const;
};

using TrashFunction = std::function<Result<void>(const std::filesystem::path&)>;

// Takes back one batch: each recorded output that is still the file the
// batch wrote goes to the trash. Relative paths of older histories are
// placed through the entry's output folder. Entries without identities
// (older histories) accept a regular file not modified after the batch.
BatchUndo undo_batch(const HistoryEntry& entry, const TrashFunction& trash);

// Takes back the last `count` entries of `entries` (oldest first) and
// leaves in the list the untouched entries, then the undone ones that must
// stay: those without recorded outputs, and those holding files the trash
// refused (only those files are kept).
std::vector<BatchUndo> undo_last(std::vector<HistoryEntry>& entries, size_t count,
                                 const TrashFunction& trash);

// The absolute form of a recorded output path. Relative paths (older
// histories stored them relative to the folder the batch ran in) are placed
// by matching their leading folders with the end of `output_dir`.
std::optional<std::filesystem::path> placed_output_path(const std::string& recorded,
                                                        const std::string& output_dir);

}  // namespace zintavel::storage
