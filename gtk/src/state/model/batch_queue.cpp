/*
 * Holds the status wording of a queued batch, the output folder a queued batch keeps, and
 * BatchQueue's lifecycle. add appends a Pending batch with a fresh identity. start_next turns the
 * first pending batch into Processing, but only while none is running. finish moves that batch to
 * Completed or Failed, and remove drops only pending batches. Identities come from next_id_, which
 * only grows, so an identity is not reused within one queue.
 */
#include "state/model/batch_queue.hpp"
#include "state/texts/wording.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace zintavel::gtk {

namespace fs = std::filesystem;

std::string QueuedBatch::status_text() const {
    switch (status) {
        case BatchStatus::Pending:
            return "Pending";
        case BatchStatus::Processing:
            return "Processing...";
        case BatchStatus::Completed:
            return "Completed";
        case BatchStatus::Failed:
            return fmt::format("Failed: {}", error);
    }
    // Reached only for a value outside the four listed statuses.
    return "";
}

const char* QueuedBatch::status_icon() const {
    switch (status) {
        case BatchStatus::Pending:
            return "content-loading-symbolic";
        case BatchStatus::Processing:
            return "emblem-synchronizing-symbolic";
        case BatchStatus::Completed:
            return "emblem-ok-symbolic";
        case BatchStatus::Failed:
            return "dialog-error-symbolic";
    }
    return "";
}

std::string QueuedBatch::subtitle() const {
    return fmt::format("{} - {}", count_of(files.size(), "image"), status_text());
}

fs::path queued_output_dir(const std::vector<fs::path>& files,
                           const std::optional<fs::path>& chosen, const OutputDefaults& defaults,
                           const std::vector<fs::path>& private_folders) {
    // An empty chosen path counts as not chosen.
    if (chosen && !chosen->empty()) return *chosen;
    // The first file's own folder.
    const std::vector<fs::path> first(files.begin(), files.begin() + (files.empty() ? 0 : 1));
    // No chosen folder is passed, so batch_folders picks either the subfolder next to that file or
    // the default location for a private one.
    return batch_folders(first, std::nullopt, defaults, private_folders).output;
}

std::optional<uint64_t> BatchQueue::add(std::vector<fs::path> files, fs::path output_dir,
                                        JobConfig config) {
    if (files.empty()) return std::nullopt;
    QueuedBatch batch;
    batch.id = next_id_++;
    // The name counts the entries now held, while the identity comes from next_id_. With three
    // batches added and one removed, the next batch is named "Batch 3" and gets identity 4.
    batch.name = fmt::format("Batch {}", batches_.size() + 1);
    batch.files = std::move(files);
    batch.output_dir = std::move(output_dir);
    batch.job_config = std::move(config);
    batches_.push_back(std::move(batch));
    return batches_.back().id;
}

bool BatchQueue::remove(uint64_t id) {
    auto it = std::find_if(batches_.begin(), batches_.end(), [id](const QueuedBatch& b) {
        // Both must match. A Processing batch with this identity stays, and the call returns
        // false.
        return b.id == id && b.status == BatchStatus::Pending;
    });
    if (it == batches_.end()) return false;
    batches_.erase(it);
    return true;
}

std::optional<QueuedBatch> BatchQueue::start_next() {
    // Only one batch runs at a time, so a second call before finish yields none.
    if (running()) return std::nullopt;
    for (auto& b : batches_)
        if (b.status == BatchStatus::Pending) {
            b.status = BatchStatus::Processing;
            // This returns a copy, so a later finish does not change what the caller holds.
            return b;
        }
    return std::nullopt;
}

void BatchQueue::finish(uint64_t id, bool success, std::optional<std::string> error) {
    for (auto& b : batches_) {
        // An unknown identity, or a batch already ended, is ignored. A second finish therefore
        // keeps the first outcome.
        if (b.id != id || b.status != BatchStatus::Processing) continue;
        b.status = success ? BatchStatus::Completed : BatchStatus::Failed;
        if (!success) b.error = error ? std::move(*error) : std::string("Unknown error");
        return;
    }
}

std::optional<uint64_t> BatchQueue::running() const {
    // start_next never makes a second batch Processing, so the first match is the only one.
    for (const auto& b : batches_)
        if (b.status == BatchStatus::Processing) return b.id;
    return std::nullopt;
}

bool BatchQueue::has_pending() const {
    return std::any_of(batches_.begin(), batches_.end(),
                       [](const QueuedBatch& b) { return b.status == BatchStatus::Pending; });
}

bool BatchQueue::needs_files_in(const fs::path& folder) const {
    const fs::path root = folder.lexically_normal();
    for (const auto& b : batches_) {
        // Completed and Failed batches no longer hold their files, so their paths never count.
        if (b.status != BatchStatus::Pending && b.status != BatchStatus::Processing) continue;
        for (const auto& f : b.files) {
            const fs::path rel = f.lexically_normal().lexically_relative(root);
            // Unlike in_private_folder, this also counts the folder itself (relative path ".").
            // "/tmp/clip/a.png" against "/tmp/clip" matches, while "/tmp/other/b.png" gives
            // "../other/b.png" and does not.
            if (!rel.empty() && *rel.begin() != "..") return true;
        }
    }
    return false;
}

}  // namespace zintavel::gtk
