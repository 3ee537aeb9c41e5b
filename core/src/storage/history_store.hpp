// The batch history, history.json in the configuration directory: one entry
// per finished batch, oldest first. Shared by both programs; every
// read-modify-write holds an advisory lock on history.lock beside it.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"

namespace zintavel::storage {

// What an output file was when the batch wrote it: undo takes back only a
// regular file that still matches.
struct OutputIdentity {
    // Absolute.
    std::string path;
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t size = 0;
    // Modification time in nanoseconds since 1970.
    int64_t mtime_ns = 0;

    friend bool operator==(const OutputIdentity&, const OutputIdentity&) = default;
};

struct HistoryEntry {
    // Unix time in whole seconds as decimal digits.
    std::string timestamp;
    std::string input_dir;
    std::string output_dir;
    std::optional<std::string> preset_name;
    uint64_t total = 0;
    uint64_t succeeded = 0;
    uint64_t failed = 0;
    uint64_t total_input_bytes = 0;
    uint64_t total_output_bytes = 0;
    uint64_t elapsed_ms = 0;
    // The files the batch wrote, in the order it reported them.
    std::vector<std::string> output_files;
    // The batch was stopped before every image ran (older files lack the key).
    bool interrupted = false;
    // Identities of the output files, where they were recorded (older files
    // lack the key).
    std::vector<OutputIdentity> outputs;

    friend bool operator==(const HistoryEntry&, const HistoryEntry&) = default;
};

// The pretty JSON array of a history, or the writer's message.
std::expected<std::string, std::string> history_to_json(const std::vector<HistoryEntry>& entries);
// A history from JSON text, or the reader's message with its position.
std::expected<std::vector<HistoryEntry>, std::string> history_from_json(std::string_view text);

// The largest history.json the store writes: what every reader of the file
// takes, older versions of both programs included.
inline constexpr uint64_t kHistoryWriteLimit = uint64_t{64} << 20;

// What a save left out to keep history.json within the store's size limit:
// the output lists of the oldest entries first, then the oldest entries.
struct HistoryTrim {
    // Entries kept without their output files: they can no longer be undone.
    size_t file_lists = 0;
    // Entries removed whole.
    size_t entries = 0;

    bool any() const { return file_lists > 0 || entries > 0; }
    // The one warning the front ends show for it (empty when nothing was
    // left out); `limit` is the size the file was held to.
    std::string warning(uint64_t limit = kHistoryWriteLimit) const;

    friend bool operator==(const HistoryTrim&, const HistoryTrim&) = default;
};

// Drops, in order, every entry whose timestamp is an unsigned decimal
// (optional leading "+") below `cutoff`; other texts always survive.
void retain_recent_entries(std::vector<HistoryEntry>& entries, uint64_t cutoff);

class HistoryStore {
  public:
    // The store for history.json in the configuration directory; touches no file.
    HistoryStore();
    // `write_limit` is the largest file written; files up to eight times
    // that are read, so a history an older version let grow past the limit
    // still reads, and is cut down by the next save.
    explicit HistoryStore(std::filesystem::path path, uint64_t write_limit = kHistoryWriteLimit)
        : path_(std::move(path)), write_limit_(write_limit) {}

    const std::filesystem::path& path() const { return path_; }

    // The entries in file order; empty when the file is missing or blank.
    Result<std::vector<HistoryEntry>> list() const;
    // Appends the entry, then prunes to the two limits. Every save keeps
    // the file within the write limit, leaving out what it must (see
    // HistoryTrim); `add` says what it left out, the others leave it out
    // silently.
    Result<HistoryTrim> add(HistoryEntry entry, uint64_t max_entries, uint32_t max_days) const;
    // Removes entries older than `max_days`, then all but the newest `max_entries`.
    Result<void> prune(uint64_t max_entries, uint32_t max_days) const;
    // Leaves an empty list.
    Result<void> clear() const;
    // Replaces the file with exactly `entries`.
    Result<void> write_all(const std::vector<HistoryEntry>& entries) const;

    // Runs `change` on the current list and writes back what it leaves, all
    // under the history lock, so concurrent writers lose nothing. `change`
    // returns false to leave the file untouched. `change` must not call the
    // store itself: the lock is not re-entrant.
    Result<void> update(const std::function<bool(std::vector<HistoryEntry>&)>& change) const;

  private:
    std::filesystem::path path_;
    uint64_t write_limit_ = kHistoryWriteLimit;
};

}  // namespace zintavel::storage
