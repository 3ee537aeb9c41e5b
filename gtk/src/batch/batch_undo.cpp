/*
 * Records each output file's identity when it is written and, on undo, trashes only files whose
 * identity still matches that record. A path with no recorded stamp is trashed if it is still a
 * regular file.
 */
#include "batch/batch_undo.hpp"

#include <sys/stat.h>

#include <map>

namespace zintavel::gtk {

namespace {

std::optional<OutputStamp> stamp_of(const std::string& path) {
    struct stat st {};
    // lstat does not follow a symlink, so a link or other non-regular file gets no stamp.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    OutputStamp s;
    s.path = path;
    s.device = static_cast<uint64_t>(st.st_dev);
    s.inode = static_cast<uint64_t>(st.st_ino);
    s.size = static_cast<uint64_t>(st.st_size);
    // Nanoseconds since the epoch; for example, 5 s and 20 ns gives 5000000020.
    s.mtime_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    return s;
}

}  // namespace

// Paths that are missing or not regular files are dropped, so there can be fewer stamps than
// paths.
std::vector<OutputStamp> stamp_outputs(const std::vector<std::string>& paths) {
    std::vector<OutputStamp> out;
    for (const auto& p : paths)
        if (auto s = stamp_of(p)) out.push_back(std::move(*s));
    return out;
}

UndoCount undo_outputs(const std::vector<std::string>& paths,
                       const std::vector<OutputStamp>& stamps, const TrashFunction& trash) {
    // If a path is stamped twice, its last stamp is the one compared.
    std::map<std::string, const OutputStamp*> recorded;
    for (const auto& s : stamps)
        recorded[s.path] = &s;
    UndoCount count;
    for (const auto& p : paths) {
        struct stat st {};
        if (::lstat(p.c_str(), &st) != 0) {
            ++count.missing;
            continue;
        }
        const auto now = stamp_of(p);
        bool ours = now.has_value();
        if (ours) {
            if (auto it = recorded.find(p); it != recorded.end()) {
                // An edit in place keeps the inode but not the size or time;
                // a file put there later is another inode.
                const OutputStamp& then = *it->second;
                ours = now->device == then.device && now->inode == then.inode &&
                       now->size == then.size && now->mtime_ns == then.mtime_ns;
            }
        }
        // Counts a symlink, directory or changed file as left alone.
        if (!ours) {
            ++count.left_alone;
            continue;
        }
        // A failed move to the trash also counts as left alone.
        if (trash(p))
            ++count.moved;
        else
            ++count.left_alone;
    }
    return count;
}

}  // namespace zintavel::gtk
