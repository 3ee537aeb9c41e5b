// Collision handling for the outputs of a batch. Every output path is
// reserved before it is written, so two images of one batch never write the
// same file and no output replaces a source of the batch. A file gets its
// final name only when complete (publish_output); until then nothing of it
// is under that name, so a batch that dies leaves no empty or partial file.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/error.hpp"
#include "engine/memory_gate.hpp"
#include "operations/watermark.hpp"
#include "records/job.hpp"
#include "storage/file_copy.hpp"
#include "storage/history_store.hpp"
#include "storage/open_folder.hpp"
#include "storage/pending_file.hpp"

namespace zintavel {

struct OutputClaim;

// State shared by all images of one batch: the identities (device, inode)
// of its sources, its output folder held open and the output paths already
// claimed by its images.
class BatchContext {
  public:
    // `memory` bounds what the batch's images hold at once and what one may
    // hold alone; a batch of 0 is the machine's limits (default_memory_limits).
    // The job's output folder is opened here, where it exists (a link there
    // now is followed, once): every output of the batch is made in that
    // folder, whatever its path leads to later.
    explicit BatchContext(const ProcessingJob& job, MemoryLimits memory = {});

    using Folder = std::shared_ptr<const storage::OpenFolder>;
    // The open folder for outputs in `folder`: the job's output folder, or
    // one below it made where missing (storage::OpenFolder::make_below: a
    // link below the output folder gives ELOOP). An output folder missing
    // when the batch began is made the first time it is needed; a link put
    // in its place by then is refused (ELOOP).
    Result<Folder> output_folder(const std::filesystem::path& folder);
    // True when `name` in `folder` (a link there followed) is one of the
    // batch's sources.
    bool is_source(const storage::OpenFolder& folder, const std::filesystem::path& name) const;
    // Reserves `path` for this batch; false when an image of the batch
    // already holds it.
    bool try_reserve(const std::filesystem::path& path);
    // Source indexes, the most pixels first (file size where the header
    // cannot be read), so a pool never ends the batch waiting on one big
    // image. Sources that are not readable files come before all others:
    // they fail at once and their errors show early.
    std::vector<size_t> largest_first() const;
    // The size the header of source `index` states, read when the batch began.
    std::optional<Dimensions> header_size(size_t index) const;
    // Which file source `index` was when the batch began; none when nothing
    // was there.
    std::optional<storage::FileIdentity> source_identity(size_t index) const;
    // The batch's image watermark, made once and shared by its images.
    operations::MarkCache& watermark_marks() { return marks_; }
    // Removes temporary files a dead writer left in `folder`, once per
    // folder and batch.
    void clean_folder_once(const storage::OpenFolder& folder);
    // Admission of the batch's encodes against its memory limits.
    MemoryGate& memory() { return memory_; }
    // Threads an AV1 encoder starting now may use, from what the batch's
    // other images are doing; 0 when the batch leaves that to the encoder's
    // own settings. A pool sets the rule before its workers start.
    void set_encoder_threads(std::function<uint32_t()> rule) { encoder_threads_ = std::move(rule); }
    uint32_t encoder_threads() const { return encoder_threads_ ? encoder_threads_() : 0; }

    // A pending file of an image with a temporary name, removed if the
    // batch is abandoned before it is published.
    void hold_pending(const std::filesystem::path& temporary);
    // The outputs named so far, in that order, each with the identity of the
    // file as written (read from its descriptor when it was named).
    std::vector<storage::OutputIdentity> published() const;
    // Stops the batch for good while images may still be running: from now
    // on publish_output refuses, and pending files with temporary names go
    // at once. Returns the outputs named before.
    std::vector<storage::OutputIdentity> abandon();
    bool abandoned() const { return abandoned_.load(); }
    // How many outputs named so far have a name shortened to fit the file
    // system's limit.
    size_t names_shortened() const;

  private:
    friend Result<void> publish_output(storage::PendingFile& file, OutputClaim& claim,
                                       OverwriteAction overwrite, BatchContext& context);
    operations::MarkCache marks_;
    std::set<std::pair<dev_t, ino_t>> sources_;
    std::vector<uint64_t> costs_;  // per source, see predicted_cost
    std::vector<std::optional<Dimensions>> headers_;
    std::vector<std::optional<storage::FileIdentity>> identities_;
    std::mutex lock_;
    std::set<std::string> reserved_;
    std::set<std::string> cleaned_;
    std::filesystem::path output_dir_;
    Folder output_root_;
    bool output_link_at_start_ = false;
    MemoryGate memory_;
    std::function<uint32_t()> encoder_threads_;
    // Naming an output and abandoning the batch exclude each other, so an
    // abandoned batch knows every output it named.
    mutable std::mutex publish_lock_;
    std::atomic<bool> abandoned_{false};
    std::vector<storage::OutputIdentity> published_;
    size_t names_shortened_ = 0;
    std::set<std::string> pending_names_;
};

// The output path this image means to write.
struct OutputClaim {
    std::filesystem::path path;
    // The open folder `path` lies in; names are tested and given there.
    BatchContext::Folder folder;
    // The path the rules started from; numbered names derive from it.
    std::filesystem::path requested;
    bool skip = false;  // Skip rule: the output exists, nothing is written
    // The path is a numbered name: it never replaces a file.
    bool numbered = false;
    // The name was cut to fit the file system's name limit.
    bool shortened = false;
};

// True when both paths name the same file: canonical paths when both exist,
// else canonical parents joined with the file names, else the paths as given.
bool paths_are_same(const std::filesystem::path& a, const std::filesystem::path& b);

// The first numbered sibling stem_N.ext (N from 1 to 9999) that does not
// exist, the stem shortened (shortened_stem) when stem_9999.ext would pass
// the folder's name limit, which `shortened` then reports; with a context,
// names held by the batch are passed over and the result is reserved.
// Nothing is created: publish_output makes the name its own. `folder`,
// when given, is the open folder `path` lies in, where names are tested.
std::filesystem::path find_unique_path(const std::filesystem::path& path,
                                       BatchContext* context = nullptr, bool* shortened = nullptr,
                                       const storage::OpenFolder* folder = nullptr);

// Resolves the collision rule for `path`, a name in the open `folder` (by
// its path when none), and reserves the result.
Result<OutputClaim> claim_output(const std::filesystem::path& path, OverwriteAction overwrite,
                                 BatchContext& context, BatchContext::Folder folder = {});

// Gives the complete file its final name under the collision rule: a file
// that appeared at the claimed path meanwhile (another program) is never
// replaced unless the rule is Overwrite; Skip then marks the claim skipped,
// AutoRename moves on to the next numbered name. `claim.path` ends as the
// name given.
Result<void> publish_output(storage::PendingFile& file, OutputClaim& claim,
                            OverwriteAction overwrite, BatchContext& context);

}  // namespace zintavel
