// The batch queue: batches lined up with their own images, output folder and
// a full copy of the settings, run one after another. Each batch has an
// identity of its own, so a row, a run and its end always name one batch.
// Pure logic; the sidebar and the runs live in batch/.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "state/job/output_folder.hpp"
#include "state/model/job_config.hpp"

namespace zintavel::gtk {

enum class BatchStatus { Pending, Processing, Completed, Failed };

struct QueuedBatch {
    uint64_t id = 0;
    std::string name;
    std::vector<std::filesystem::path> files;
    std::filesystem::path output_dir;
    JobConfig job_config;
    BatchStatus status = BatchStatus::Pending;
    std::string error;  // with Failed

    // "Pending", "Processing...", "Completed", "Failed: {error}".
    std::string status_text() const;
    const char* status_icon() const;
    // "{} images - {status}".
    std::string subtitle() const;
};

// The output folder a queued batch keeps: the chosen folder, else the
// subfolder in the first file's own folder ("." without one), or the default
// output location when that file waits in one of `private_folders`.
std::filesystem::path queued_output_dir(
    const std::vector<std::filesystem::path>& files,
    const std::optional<std::filesystem::path>& chosen, const OutputDefaults& defaults = {},
    const std::vector<std::filesystem::path>& private_folders = {});

class BatchQueue {
  public:
    const std::vector<QueuedBatch>& batches() const { return batches_; }
    bool empty() const { return batches_.empty(); }

    // Appends a pending batch named "Batch {n}" (entries + 1) holding copies
    // of the arguments; its identity, or none when `files` is empty.
    std::optional<uint64_t> add(std::vector<std::filesystem::path> files,
                                std::filesystem::path output_dir, JobConfig config);
    // Removes the batch with this identity while it is pending; false when
    // there is none (already started, or gone).
    bool remove(uint64_t id);
    // The first pending batch becomes Processing; a copy of it, or none when
    // nothing is pending or a batch is already running.
    std::optional<QueuedBatch> start_next();
    // Ends the run of the batch with this identity; only a Processing batch
    // changes. Failed without a text reads "Unknown error".
    void finish(uint64_t id, bool success, std::optional<std::string> error = std::nullopt);
    // The identity of the batch being processed.
    std::optional<uint64_t> running() const;
    bool has_pending() const;
    // Whether a batch not yet done reads files inside `folder`.
    bool needs_files_in(const std::filesystem::path& folder) const;

  private:
    std::vector<QueuedBatch> batches_;
    uint64_t next_id_ = 1;
};

}  // namespace zintavel::gtk
