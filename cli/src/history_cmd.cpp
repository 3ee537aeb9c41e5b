#include "history_cmd.hpp"

#include <sys/stat.h>

#include <charconv>
#include <cstdint>
#include <vector>

#include <fmt/format.h>

#include "commands.hpp"
#include "process_run.hpp"
#include "storage/history_store.hpp"
#include "storage/trash.hpp"

namespace zintavel::cli {

namespace {

using storage::HistoryEntry;

bool is_leap(uint64_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// Moves the files of the last `count` entries to the trash. An entry stays,
// holding only the files that failed, when some failed or it recorded none.
int undo_last(std::vector<HistoryEntry>& entries, size_t count, Console& console) {
    const auto first = entries.end() - static_cast<std::ptrdiff_t>(count);
    std::vector<HistoryEntry> keep;
    int moved = 0;
    for (auto it = first; it != entries.end(); ++it) {
        HistoryEntry& batch = *it;
        if (batch.output_files.empty()) {
            console.out << "Batch from " << format_timestamp(batch.timestamp)
                        << " has no recorded output files - cannot undo\n";
            keep.push_back(std::move(batch));
            continue;
        }
        console.out << "Undoing batch: " << batch.total << " images from " << batch.input_dir
                    << "\n";
        std::vector<std::string> failed;
        for (const std::string& file : batch.output_files) {
            struct stat st;
            if (::stat(file.c_str(), &st) != 0) continue;
            if (auto trashed = move_to_trash(file); trashed) {
                ++moved;
            } else {
                const auto* io = trashed.error().get_if<ZintavelError::Io>();
                console.err << "  Failed to trash " << file << ": "
                            << (io ? io->text : trashed.error().message()) << "\n";
                failed.push_back(file);
            }
        }
        if (!failed.empty()) {
            batch.output_files = std::move(failed);
            keep.push_back(std::move(batch));
        }
    }
    entries.erase(first, entries.end());
    for (auto& e : keep)
        entries.push_back(std::move(e));
    return moved;
}

}  // namespace

std::string format_timestamp(std::string_view stamp) {
    std::string_view digits = stamp;
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    uint64_t secs = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), secs);
    if (digits.empty() || digits.front() == '-' || ec != std::errc() ||
        end != digits.data() + digits.size())
        return std::string(stamp);
    uint64_t days = secs / 86400;
    const uint64_t rest = secs % 86400;
    // The calendar repeats every 400 years (146097 days); skipping whole
    // cycles keeps far stamps from looping for ages.
    uint64_t year = 1970 + days / 146097 * 400;
    days %= 146097;
    while (days >= (is_leap(year) ? 366u : 365u)) {
        days -= is_leap(year) ? 366 : 365;
        ++year;
    }
    const unsigned lengths[] = {31, is_leap(year) ? 29u : 28u, 31, 30, 31, 30, 31, 31, 30, 31, 30,
                                31};
    unsigned month = 0;
    while (month < 11 && days >= lengths[month])
        days -= lengths[month++];
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02} UTC", year, month + 1, days + 1,
                       rest / 3600, (rest % 3600) / 60, rest % 60);
}

int cmd_history(const HistoryArgs&, Console& console) {
    auto entries = storage::HistoryStore().list();
    if (!entries) {
        console.err << "Failed to read history: " << entries.error().message() << "\n";
        return 1;
    }
    if (entries->empty()) {
        console.out << "No processing history yet.\n";
        return 0;
    }
    std::string s;
    for (size_t i = entries->size(); i > 0; --i) {
        const HistoryEntry& e = (*entries)[i - 1];
        s += fmt::format("{}. [{}] {} -> {} ({}/{} succeeded, {})\n", i,
                         format_timestamp(e.timestamp), e.input_dir, e.output_dir, e.succeeded,
                         e.total, format_duration(e.elapsed_ms));
    }
    console.out << s;
    return 0;
}

int cmd_undo(const UndoArgs& args, Console& console) {
    if (args.last == 0) {
        console.err << "Must undo at least 1 batch\n";
        return 1;
    }
    const storage::HistoryStore store;
    auto current = store.list();
    if (!current) {
        console.err << "Failed to read history: " << current.error().message() << "\n";
        return 1;
    }
    bool read = false;
    bool empty = current->empty();
    int moved = 0;
    // Read again, trash and rewrite under the history lock, so batches that
    // another program records meanwhile are kept.
    if (!empty) {
        auto updated = store.update([&](std::vector<HistoryEntry>& entries) {
            read = true;
            empty = entries.empty();
            if (empty) return false;
            if (args.last > entries.size())
                console.err << "Warning: requested " << args.last << " batches but only "
                            << entries.size() << " available\n";
            moved = undo_last(entries, std::min<uint64_t>(args.last, entries.size()), console);
            return true;
        });
        if (!updated && !read) {
            console.err << "Failed to read history: " << updated.error().message() << "\n";
            return 1;
        }
        if (!updated)
            console.err << "Warning: failed to update history after undo: "
                        << updated.error().message() << "\n";
    }
    if (empty) {
        console.out << "No processing history to undo.\n";
        return 0;
    }
    console.out << moved << " files moved to trash\n";
    return 0;
}

}  // namespace zintavel::cli
