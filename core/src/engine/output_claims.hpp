// Collision handling for the outputs of a batch. Every output path is
// claimed before it is written, so two images of one batch never write the
// same file and no output replaces a source of the batch.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/error.hpp"
#include "operations/watermark.hpp"
#include "records/job.hpp"

namespace zintavel {

// State shared by all images of one batch: the identities (device, inode)
// of its sources and the output paths already claimed by its images.
class BatchContext {
  public:
    explicit BatchContext(const ProcessingJob& job);

    // True when `path` names the same file as one of the batch's sources.
    bool is_source(const std::filesystem::path& path) const;
    // Reserves `path` for this batch; false when an image of the batch
    // already holds it.
    bool try_reserve(const std::filesystem::path& path);
    // Source indexes, largest file first, so a pool never ends the batch
    // waiting on one big image. Sources that are not readable files come
    // before all others: they fail at once and their errors show early.
    std::vector<size_t> largest_first() const;
    // The batch's image watermark, made once and shared by its images.
    operations::MarkCache& watermark_marks() { return marks_; }

  private:
    operations::MarkCache marks_;
    std::set<std::pair<dev_t, ino_t>> sources_;
    std::vector<uint64_t> sizes_;  // per source, UINT64_MAX when not a readable file
    std::mutex lock_;
    std::set<std::string> reserved_;
};

// An output path this image may write, and whether it made a placeholder
// file there that must go if the image fails.
struct OutputClaim {
    std::filesystem::path path;
    bool skip = false;  // Skip rule: the output exists, nothing is written
    bool placeholder = false;
    dev_t device = 0;
    ino_t inode = 0;
};

// True when both paths name the same file: canonical paths when both exist,
// else canonical parents joined with the file names, else the paths as given.
bool paths_are_same(const std::filesystem::path& a, const std::filesystem::path& b);

// A free numbered sibling stem_N.ext (N from 1 to 9999), created exclusively
// with one byte in it; with a context, names held by the batch are passed over.
std::filesystem::path find_unique_path(const std::filesystem::path& path,
                                       BatchContext* context = nullptr);

// Resolves the collision rule for `path` and claims the result.
Result<OutputClaim> claim_output(const std::filesystem::path& path, OverwriteAction overwrite,
                                 BatchContext& context);

// Removes the placeholder this image made, and only that: a file somebody
// else put there meanwhile stays.
void cleanup_placeholder(const OutputClaim& claim);

}  // namespace zintavel
