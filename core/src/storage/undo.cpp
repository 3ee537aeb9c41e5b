/*
 * Records the output files of a batch with their device, inode, size and nanosecond modification
 * time. Later it takes a batch back by handing each recorded output to a caller-supplied trash
 * function, but only when the file on disk still matches. undo_batch places each recorded path,
 * lstats it, and checks it against the recorded identity, or against the entry's timestamp when
 * there is none. It sorts every file into moved, skipped or failed. undo_last runs undo_batch over
 * the newest entries and then rebuilds the history list around the results.
 */
#include "storage/undo.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>

#include "storage/store_io.hpp"

namespace zintavel::storage {

namespace fs = std::filesystem;

namespace {

// Packs seconds and nanoseconds into one count: 2 s plus 5 ns gives 2000000005. This is the unit
// stored in OutputIdentity::mtime_ns and compared exactly.
int64_t mtime_ns(const struct stat& st) {
    return static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
}

// Reads the stamp as whole seconds, allowing one leading '+'. So "+1700" gives 1700, while "",
// "+", "12a" or "-5" give nothing. A trailing character rejects the whole text, because `end` must
// reach the last byte.
std::optional<uint64_t> stamp_seconds(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    uint64_t v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return v;
}

// Whether the file at `path` (already lstat'ed) is still the batch's own.
std::optional<UndoSkip> check_identity(const struct stat& st, const HistoryEntry& entry,
                                       const OutputIdentity* recorded) {
    // This test comes first, so a link or folder at the path is NotAFile even when an identity was
    // recorded.
    if (!S_ISREG(st.st_mode)) return UndoSkip::NotAFile;
    if (recorded) {
        // Same name but a different device or inode means another file took the path. This is
        // tested before size and time.
        if (st.st_dev != recorded->device || st.st_ino != recorded->inode)
            return UndoSkip::Replaced;
        // Same inode but a different size or nanosecond mtime means the file was written in place
        // after it was recorded.
        if (static_cast<uint64_t>(st.st_size) != recorded->size ||
            mtime_ns(st) != recorded->mtime_ns)
            return UndoSkip::Changed;
        return std::nullopt;
    }
    // No identity recorded: a file modified after the batch ended is not
    // the batch's any more. A stamp that does not read leaves the file in place.
    const auto stamp = stamp_seconds(entry.timestamp);
    // Compares whole seconds only. If the stamp is 1700, an mtime of 1700 still counts as the
    // batch's file, but 1701 counts as Changed. Negative mtimes clamp to 0, and an unreadable
    // stamp also gives Changed.
    if (!stamp || static_cast<uint64_t>(std::max<int64_t>(st.st_mtim.tv_sec, 0)) > *stamp)
        return UndoSkip::Changed;
    return std::nullopt;
}

}  // namespace

std::string_view UndoSkip::reason() const {
    switch (*this) {
        case Missing:
            return "no longer there";
        case NotAFile:
            return "not a regular file any more";
        case Replaced:
            return "replaced by another file";
        case Changed:
            return "changed since the batch wrote it";
        case Unplaceable:
            return "recorded as a relative path that cannot be placed";
    }
    // Reached only for a value outside the five cases.
    return "";
}

// Counts every skip except Missing, so Unplaceable entries are counted too.
size_t BatchUndo::left_alone() const {
    return static_cast<size_t>(std::count_if(
        skipped.begin(), skipped.end(), [](const auto& s) { return s.why != UndoSkip::Missing; }));
}

std::optional<OutputIdentity> identify_output(const fs::path& path) {
    std::error_code ec;
    // A relative path is resolved against the current working directory. If that fails, the file
    // gets no identity.
    const fs::path abs = path.is_absolute() ? path : fs::absolute(path, ec);
    if (ec) return std::nullopt;
    struct stat st;
    // Uses lstat, so a symbolic link is refused instead of its target being identified.
    if (::lstat(abs.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    OutputIdentity id;
    // undo_batch later finds identities by exact string match against the normalised placed path,
    // so this path must be normalised the same way.
    id.path = abs.lexically_normal().native();
    id.device = static_cast<uint64_t>(st.st_dev);
    id.inode = static_cast<uint64_t>(st.st_ino);
    id.size = static_cast<uint64_t>(st.st_size);
    id.mtime_ns = mtime_ns(st);
    return id;
}

void record_outputs(HistoryEntry& entry, const std::vector<OutputIdentity>& published) {
    entry.output_files.clear();
    entry.outputs = published;
    for (const OutputIdentity& id : published)
        entry.output_files.push_back(id.path);
}

// A file that cannot be lstat'ed, or is not a regular file, still keeps a path in output_files but
// gets no identity. At undo it falls under the timestamp rule.
void record_outputs(HistoryEntry& entry, const std::vector<std::string>& output_files) {
    entry.output_files.clear();
    entry.outputs.clear();
    for (const std::string& file : output_files) {
        if (auto id = identify_output(file)) {
            entry.output_files.push_back(id->path);
            entry.outputs.push_back(std::move(*id));
        } else {
            std::error_code ec;
            const fs::path abs = fs::absolute(file, ec);
            // If making the path absolute fails, the name is stored as given, which may be
            // relative.
            entry.output_files.push_back(ec ? file : abs.lexically_normal().native());
        }
    }
}

// Example: output_dir "/home/u/out/img" and recorded "out/img/a.jpg". Then parts = [out, img,
// a.jpg] and out_parts = [/, home, u, out, img]. k starts at 2, [out, img] matches the last two
// out_parts, base becomes /home/u, and the result is /home/u/out/img/a.jpg.
std::optional<fs::path> placed_output_path(const std::string& recorded,
                                           const std::string& output_dir) {
    const fs::path p = fs::path(recorded).lexically_normal();
    if (p.is_absolute()) return p;
    const fs::path out(output_dir);
    if (!out.is_absolute()) return std::nullopt;
    std::vector<fs::path> parts(p.begin(), p.end());
    std::vector<fs::path> out_parts(out.begin(), out.end());
    // The empty check also keeps `parts.size() - 1` below from wrapping around.
    if (parts.empty() || parts.front() == "..") return std::nullopt;
    // The batch ran in a folder F with F/<first k parts> == output_dir; the
    // longest match wins.
    for (size_t k = std::min(parts.size() - 1, out_parts.size() - 1); k > 0; --k) {
        if (!std::equal(parts.begin(), parts.begin() + static_cast<std::ptrdiff_t>(k),
                        out_parts.end() - static_cast<std::ptrdiff_t>(k)))
            continue;
        fs::path base;
        for (auto it = out_parts.begin(); it != out_parts.end() - static_cast<std::ptrdiff_t>(k);
             ++it)
            base /= *it;
        return (base / p).lexically_normal();
    }
    // A bare name was written into the folder the batch ran in, which was
    // the output folder itself.
    if (parts.size() == 1) return (out / p).lexically_normal();
    return std::nullopt;
}

BatchUndo undo_batch(const HistoryEntry& entry, const TrashFunction& trash) {
    BatchUndo report;
    report.timestamp = entry.timestamp;
    report.input_dir = entry.input_dir;
    report.total = entry.total;
    report.had_outputs = !entry.output_files.empty();
    for (const std::string& file : entry.output_files) {
        const auto placed = placed_output_path(file, entry.output_dir);
        if (!placed) {
            report.skipped.push_back({file, UndoSkip::Unplaceable});
            continue;
        }
        // If several identities share the path, the last one wins.
        const OutputIdentity* recorded = nullptr;
        for (const auto& id : entry.outputs)
            if (id.path == placed->native()) recorded = &id;
        struct stat st;
        // Any lstat failure counts as Missing, not only a path that no longer exists.
        if (::lstat(placed->c_str(), &st) != 0) {
            report.skipped.push_back({file, UndoSkip::Missing});
            continue;
        }
        if (auto skip = check_identity(st, entry, recorded)) {
            report.skipped.push_back({file, *skip});
            continue;
        }
        if (auto trashed = trash(*placed); trashed) {
            ++report.moved;
        } else {
            // An Io error contributes its own text; any other error contributes its general
            // message.
            const auto* io = trashed.error().get_if<ZintavelError::Io>();
            report.failed.push_back({file, io ? io->text : trashed.error().message()});
        }
    }
    return report;
}

// Steps through the last `count` entries, oldest first. An entry whose outputs were all handled is
// dropped, even if some files were skipped. An entry without outputs is kept whole. An entry with
// trash failures is kept, reduced to the failed files.
std::vector<BatchUndo> undo_last(std::vector<HistoryEntry>& entries, size_t count,
                                 const TrashFunction& trash) {
    count = std::min(count, entries.size());
    const auto first = entries.end() - static_cast<std::ptrdiff_t>(count);
    std::vector<BatchUndo> reports;
    std::vector<HistoryEntry> keep;
    for (auto it = first; it != entries.end(); ++it) {
        BatchUndo report = undo_batch(*it, trash);
        if (!report.had_outputs) {
            keep.push_back(std::move(*it));
        } else if (!report.failed.empty()) {
            HistoryEntry left = std::move(*it);
            std::vector<std::string> files;
            for (const auto& f : report.failed)
                files.push_back(f.path);
            // Keeps only identities whose path is one of the failed files, and output_files
            // becomes exactly those paths.
            std::erase_if(left.outputs, [&](const OutputIdentity& id) {
                return std::find(files.begin(), files.end(), id.path) == files.end();
            });
            left.output_files = std::move(files);
            keep.push_back(std::move(left));
        }
        reports.push_back(std::move(report));
    }
    // The tail is erased only after the loop, since the kept entries were moved out of it. Kept
    // entries then follow the untouched ones in their original order.
    entries.erase(first, entries.end());
    for (auto& e : keep)
        entries.push_back(std::move(e));
    return reports;
}

}  // namespace zintavel::storage
