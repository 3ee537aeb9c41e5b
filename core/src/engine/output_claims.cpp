/*
 * Holds the state one batch shares while writing outputs: the opened output folder, the names
 * reserved by its images, the temporaries still pending and the files published. Construction
 * stats every source to record its device and inode, header size and predicted cost, which
 * largest_first orders. Each image claims a name with claim_output, which reserves it and settles
 * collisions by the overwrite rule, then writes a pending file and publishes it under
 * publish_lock_. abandon takes that same lock, so an image either publishes before the batch stops
 * or is refused after it. lock_ guards the folder, reservations and cleaning; publish_lock_ guards
 * pending names, published identities and the shortened count.
 */
#include "engine/output_claims.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <numeric>

#include "base/text.hpp"
#include "engine/batch_schedule.hpp"
#include "engine/output_plan.hpp"
#include "image/header_size.hpp"

namespace zintavel {

namespace fs = std::filesystem;

namespace {

// Keys are absolute, lexically normalized paths, so "out/a.jpg" and "./out/a.jpg" reserve one
// name; links are not resolved, and when absolute fails the given path is normalized instead.
std::string reservation_key(const fs::path& p) {
    std::error_code ec;
    fs::path abs = fs::absolute(p, ec);
    return (ec ? p : abs).lexically_normal().native();
}

// A stem or extension that is not valid UTF-8 is replaced whole, so a stem with invalid bytes
// becomes "output".
std::string utf8_or(const std::string& s, const char* fallback) {
    return is_valid_utf8(s) ? s : std::string(fallback);
}

// True when anything is at `p` (in `folder`, when given), a link
// included: the name is taken.
bool name_taken(const fs::path& p, const storage::OpenFolder* folder = nullptr) {
    struct stat st;
    // With an open folder only the final name is looked up, relative to its descriptor;
    // AT_SYMLINK_NOFOLLOW and lstat make even a dangling link count as taken.
    if (folder) return ::fstatat(folder->fd(), p.filename().c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    return ::lstat(p.c_str(), &st) == 0;
}

// `p` as a path of names below `base`; empty when it is not below it.
fs::path below(const fs::path& p, const fs::path& base) {
    const fs::path rel = p.lexically_normal().lexically_relative(base);
    // Rejects base itself (relative "."), paths outside it (leading "..") and unrelated ones
    // (empty result), so callers fall back to handling by path.
    if (rel.empty() || *rel.begin() == ".." || *rel.begin() == ".") return {};
    return rel;
}

// Removes `temporary`, a file in the output folder `root` or below it,
// through the open folder and without following a link below it.
void remove_pending(const storage::OpenFolder* root, const fs::path& root_path,
                    const fs::path& temporary) {
    // Without an open root, or for a temporary outside it, the file is unlinked by its path.
    const fs::path rel = root ? below(temporary, root_path) : fs::path();
    if (rel.empty()) {
        ::unlink(temporary.c_str());
        return;
    }
    int at = root->fd();
    const fs::path folders = rel.parent_path();
    // Each folder is opened with O_NOFOLLOW relative to the one before, whose descriptor is closed
    // unless it is the root's; a missing part or a link stops the walk and nothing is removed.
    for (const fs::path& part : folders) {
        const int next = ::openat(at, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (at != root->fd()) ::close(at);
        if (next < 0) return;
        at = next;
    }
    ::unlinkat(at, rel.filename().c_str(), 0);
    if (at != root->fd()) ::close(at);
}

// The output folder's path with a name at its end, as links and folders
// are made and opened by.
fs::path folder_path(const fs::path& dir) {
    fs::path p = dir.empty() ? fs::path(".") : dir.lexically_normal();
    // Drops a trailing separator so "out/" becomes "out", leaving a root path as it is; an empty
    // dir means the current folder.
    if (!p.has_filename() && p.has_parent_path() && p != p.root_path()) p = p.parent_path();
    return p;
}

}  // namespace

BatchContext::BatchContext(const ProcessingJob& job, MemoryLimits memory)
    : output_dir_(folder_path(job.output_dir)), memory_([&] {
          // A zero batch budget means no limits were given, so the machine's defaults apply; the
          // gate admits out of order, letting any image that fits go ahead.
          const MemoryLimits limits = memory.batch == 0 ? default_memory_limits() : memory;
          return MemoryGate(limits.batch, false, limits.ceiling);
      }()) {
    // A link there now is the user's choice, and followed this once.
    if (auto root = storage::OpenFolder::open(output_dir_, true))
        output_root_ = std::make_shared<const storage::OpenFolder>(std::move(*root));
    else {
        struct stat st;
        // Remembered so output_folder can follow a link present at the start and refuse one put
        // there later.
        output_link_at_start_ = ::lstat(output_dir_.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
    }
    costs_.reserve(job.sources.size());
    headers_.reserve(job.sources.size());
    identities_.reserve(job.sources.size());
    for (const auto& src : job.sources) {
        struct stat st;
        std::optional<uint64_t> size;
        std::optional<Dimensions> header;
        // Identities, headers and costs are pushed for every source, even one that cannot be
        // stat'ed, so each vector is indexed by the source's position in the job.
        identities_.push_back(storage::identify_source(src.path));
        if (::stat(src.path.c_str(), &st) == 0) {
            // Every reachable source's device and inode, links followed, lets is_source spot an
            // output name that is one of the inputs.
            sources_.emplace(st.st_dev, st.st_ino);
            if (S_ISREG(st.st_mode)) {
                size = static_cast<uint64_t>(st.st_size);
                header = header_dimensions(src.path);
            }
        }
        headers_.push_back(header);
        std::optional<uint64_t> work;
        // Work is predicted only for a regular file with a readable header size; otherwise
        // predicted_cost receives no work estimate.
        if (header && size)
            work = predicted_work(job, src.original_format, *header, *size,
                                  output_format_for(job, src));
        costs_.push_back(predicted_cost(work, size));
    }
}

std::vector<size_t> BatchContext::largest_first() const {
    return zintavel::largest_first(costs_);
}

std::optional<Dimensions> BatchContext::header_size(size_t index) const {
    // An index past the sources gives none, as an unreadable header does.
    return index < headers_.size() ? headers_[index] : std::nullopt;
}

std::optional<storage::FileIdentity> BatchContext::source_identity(size_t index) const {
    return index < identities_.size() ? identities_[index] : std::nullopt;
}

Result<BatchContext::Folder> BatchContext::output_folder(const fs::path& folder) {
    Folder root;
    {
        std::lock_guard lock(lock_);
        // The root is opened at most once, under lock_; later calls share the same descriptor.
        if (!output_root_) {
            // Missing when the batch began: made now, and a link found in
            // its place was put there since.
            std::error_code ec;
            // With a link there at the start nothing is created and the link is followed;
            // otherwise the folder is made and opened without following, so a link that appeared
            // since fails with too many symbolic link levels.
            if (!output_link_at_start_) fs::create_directories(output_dir_, ec);
            if (ec) return std::unexpected(ZintavelError::io(ec));
            auto opened = storage::OpenFolder::open(output_dir_, output_link_at_start_);
            if (!opened && !output_link_at_start_ &&
                opened.error() == std::errc::too_many_symbolic_link_levels)
                return std::unexpected(ZintavelError(ZintavelError::Processing{
                    "output", "output folder " + display_path(output_dir_) +
                                  " was replaced by a link after the batch began"}));
            if (!opened) return std::unexpected(ZintavelError::io(opened.error()));
            output_root_ = std::make_shared<const storage::OpenFolder>(std::move(*opened));
        }
        root = output_root_;
    }
    const fs::path within = folder.empty() ? fs::path(".") : folder.lexically_normal();
    // The output folder itself, with or without a trailing separator, shares the root.
    if (within == output_dir_ || folder_path(within) == output_dir_) return root;
    const fs::path rel = below(within, output_dir_);
    // Folders outside the output folder are made and opened by path with links followed; a create
    // error is reported ahead of the open error.
    if (rel.empty()) {
        // Not below the output folder: by its path, as given.
        std::error_code ec;
        fs::create_directories(within, ec);
        auto opened = storage::OpenFolder::open(within, true);
        if (!opened) return std::unexpected(ZintavelError::io(ec ? ec : opened.error()));
        return std::make_shared<const storage::OpenFolder>(std::move(*opened));
    }
    // Folders below the output folder are made through the root's descriptor, so a link in the way
    // is refused rather than followed out of it.
    auto made = root->make_below(rel);
    if (!made && made.error() == std::errc::too_many_symbolic_link_levels)
        return std::unexpected(ZintavelError(ZintavelError::Processing{
            "output", "output folder " + display_path(folder) + " passes through a link out of " +
                          display_path(output_dir_)}));
    if (!made) return std::unexpected(ZintavelError::io(made.error()));
    return std::make_shared<const storage::OpenFolder>(std::move(*made));
}

bool BatchContext::is_source(const storage::OpenFolder& folder, const fs::path& name) const {
    struct stat st;
    // Unlike name_taken this follows links, so a link at the output name pointing to a source also
    // counts as that source.
    if (::fstatat(folder.fd(), name.filename().c_str(), &st, 0) != 0) return false;
    return sources_.contains({st.st_dev, st.st_ino});
}

void BatchContext::clean_folder_once(const storage::OpenFolder& folder) {
    {
        std::lock_guard lock(lock_);
        // Only the first call for a folder's key removes stale temporaries, and the removal runs
        // outside lock_.
        if (!cleaned_.insert(reservation_key(folder.path())).second) return;
    }
    storage::remove_stale_temporaries(folder.fd());
}

void BatchContext::hold_pending(const fs::path& temporary) {
    // A temporary with no name is not recorded; as abandon notes, it vanishes with the process.
    if (temporary.empty()) return;
    std::lock_guard lock(publish_lock_);
    pending_names_.insert(temporary.native());
}

std::vector<storage::OutputIdentity> BatchContext::published() const {
    std::lock_guard lock(publish_lock_);
    return published_;
}

std::vector<storage::OutputIdentity> BatchContext::abandon() {
    std::lock_guard lock(publish_lock_);
    // Set under publish_lock_, so a publish_output waiting on that lock sees it and refuses.
    abandoned_.store(true);
    // A process that ends next leaves no temporary file behind (unnamed
    // pending files vanish with it).
    Folder root;
    {
        std::lock_guard folder_lock(lock_);
        root = output_root_;
    }
    // Pending temporaries are removed relative to the output root without following links below
    // it; published files stay, and their identities are returned.
    for (const std::string& name : pending_names_)
        remove_pending(root.get(), output_dir_, name);
    pending_names_.clear();
    return published_;
}

size_t BatchContext::names_shortened() const {
    std::lock_guard lock(publish_lock_);
    return names_shortened_;
}

bool BatchContext::try_reserve(const fs::path& path) {
    std::lock_guard lock(lock_);
    // Reservations are never released within a batch, so a name given to one image is never given
    // to another.
    return reserved_.insert(reservation_key(path)).second;
}

// Compares canonical paths when both resolve; otherwise the canonical parent plus the file name,
// which also covers an output not yet written; failing that, the raw text.
bool paths_are_same(const fs::path& a, const fs::path& b) {
    std::error_code ea, eb;
    fs::path ca = fs::canonical(a, ea), cb = fs::canonical(b, eb);
    if (!ea && !eb) return ca == cb;
    const auto parent_form = [](const fs::path& p) -> std::optional<fs::path> {
        if (!p.has_filename()) return std::nullopt;
        std::error_code ec;
        fs::path parent = p.parent_path().empty() ? fs::path(".") : p.parent_path();
        fs::path cp = fs::canonical(parent, ec);
        if (ec) return std::nullopt;
        return cp / p.filename();
    };
    auto pa = parent_form(a), pb = parent_form(b);
    if (pa && pb) return *pa == *pb;
    return a.native() == b.native();
}

fs::path find_unique_path(const fs::path& path, BatchContext* context, bool* shortened,
                          const storage::OpenFolder* open_folder) {
    const std::string whole = utf8_or(path.stem().native(), "output");
    std::string ext = path.extension().native();
    ext = ext.empty() ? std::string("bin") : utf8_or(ext.substr(1), "bin");
    if (ext.size() > 200) ext = "bin";
    const fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    const size_t limit = storage::name_limit(folder);
    // Room for "_9999." and the extension, so every number shares one stem.
    const auto room = [&](size_t number) {
        const size_t fixed = 2 + number + ext.size();
        return limit > fixed ? limit - fixed : 1;
    };
    std::string stem = shortened_stem(whole, room(4));
    if (shortened) *shortened = stem != whole;
    // A number is used only when nothing is on disk at it and the batch has not reserved it;
    // reserving it here claims it.
    for (int n = 1; n <= 9999; ++n) {
        fs::path candidate = folder / (stem + "_" + std::to_string(n) + "." + ext);
        if (name_taken(candidate, open_folder)) continue;
        if (context && !context->try_reserve(candidate)) continue;
        return candidate;
    }
    // After 9999 taken numbers the name falls back to milliseconds since the epoch, with room for
    // 14 digits; that name is neither checked on disk nor reserved.
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const long long ms =
        std::max<long long>(0, std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
    stem = shortened_stem(whole, room(14));
    if (shortened) *shortened = stem != whole;
    return folder / (stem + "_" + std::to_string(ms) + "." + ext);
}

Result<OutputClaim> claim_output(const fs::path& path, OverwriteAction overwrite,
                                 BatchContext& context, BatchContext::Folder folder) {
    OutputClaim claim;
    claim.path = path;
    claim.folder = std::move(folder);
    // `requested` keeps the first name so every renumbering, publish_output's retries included,
    // starts from it rather than from a numbered name.
    claim.requested = path;
    const storage::OpenFolder* in = claim.folder.get();
    // A name already held by another image of this batch always moves on to
    // a numbered one: outputs of one batch never replace each other.
    if (!context.try_reserve(path)) {
        claim.path = find_unique_path(path, &context, &claim.shortened, in);
        claim.numbered = true;
        return claim;
    }
    // Overwrite keeps the name even when a file is there; Skip marks the claim skipped only when
    // the name is taken on disk; AutoRename numbers only then.
    switch (overwrite) {
        case OverwriteAction::Overwrite:
            return claim;
        case OverwriteAction::Skip:
            claim.skip = name_taken(path, in);
            return claim;
        case OverwriteAction::AutoRename:
            if (name_taken(path, in)) {
                claim.path = find_unique_path(path, &context, &claim.shortened, in);
                claim.numbered = true;
            }
            return claim;
    }
    return claim;
}

Result<void> publish_output(storage::PendingFile& file, OutputClaim& claim,
                            OverwriteAction overwrite, BatchContext& context) {
    std::lock_guard lock(context.publish_lock_);
    // The temporary leaves the pending set first, so abandon no longer removes it whether this
    // publish succeeds or is refused.
    context.pending_names_.erase(file.temporary_path().native());
    if (context.abandoned_.load())
        return std::unexpected(ZintavelError(
            ZintavelError::Processing{"output", "the batch was stopped before this image ended"}));
    for (int attempt = 0; attempt < 10000; ++attempt) {
        // Only an unnumbered Overwrite claim may replace; a numbered name was chosen as free, so
        // finding it taken means someone else took it.
        const bool replace = overwrite == OverwriteAction::Overwrite && !claim.numbered;
        const std::error_code ec = file.publish(claim.path, replace);
        if (!ec) {
            // The identity of the file this batch wrote, whatever is at the
            // name by the time the batch ends.
            struct stat st;
            // The identity comes from the written file's descriptor; if fstat fails the publish
            // still succeeds, without a record.
            if (::fstat(file.fd(), &st) == 0) {
                storage::OutputIdentity id;
                id.path = reservation_key(claim.path);
                id.device = static_cast<uint64_t>(st.st_dev);
                id.inode = static_cast<uint64_t>(st.st_ino);
                id.size = static_cast<uint64_t>(st.st_size);
                id.mtime_ns =
                    static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
                context.published_.push_back(std::move(id));
            }
            if (claim.shortened) ++context.names_shortened_;
            return {};
        }
        if (ec != std::errc::file_exists) return std::unexpected(ZintavelError::io(ec));
        // Another program took the name while this image was made.
        if (overwrite == OverwriteAction::Skip && !claim.numbered) {
            claim.skip = true;
            return {};
        }
        bool numbered_shorter = false;
        // Numbers already reserved in this batch are passed over by try_reserve inside
        // find_unique_path.
        claim.path =
            find_unique_path(claim.requested, &context, &numbered_shorter, claim.folder.get());
        claim.shortened = claim.shortened || numbered_shorter;
        claim.numbered = true;
    }
    // After 10000 names found taken, the image fails with EEXIST.
    return std::unexpected(ZintavelError::io_errno(EEXIST));
}

}  // namespace zintavel
