/*
 * Implements the history listing, undo, and the readable form of stored timestamps. cmd_history
 * prints the stored batches newest first, each numbered by its position in the store. cmd_undo
 * lists the history once to learn whether there is anything to undo. It then hands the newest
 * batches to storage::undo_last inside HistoryStore::update, and prints the returned per-batch
 * reports through print_undo and left_alone. format_timestamp converts the decimal seconds stored
 * on each entry into a UTC calendar date.
 */
#include "history_cmd.hpp"

#include <charconv>
#include <cstdint>
#include <vector>

#include <fmt/format.h>

#include "base/text.hpp"
#include "commands.hpp"
#include "process_run.hpp"
#include "storage/history_store.hpp"
#include "storage/trash.hpp"
#include "storage/undo.hpp"

namespace zintavel::cli {

namespace {

using storage::HistoryEntry;

// Gregorian rule: 2000 is a leap year, 1900 is not.
bool is_leap(uint64_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// Prints what undo did with each batch, in the order they were undone.
int print_undo(const std::vector<storage::BatchUndo>& reports, Console& console) {
    int moved = 0;
    for (const storage::BatchUndo& batch : reports) {
        if (!batch.had_outputs) {
            console.out << "Batch from " << format_timestamp(batch.timestamp)
                        << " has no recorded output files - cannot undo\n";
            continue;
        }
        console.out << "Undoing batch: " << batch.total << " images from " << batch.input_dir
                    << "\n";
        // Skips whose reason is Missing are not printed. Every other skip, and each failed trash
        // move, goes to the error stream with its reason.
        for (const auto& skip : batch.skipped)
            if (skip.why != storage::UndoSkip::Missing)
                console.err << "  Left " << display_path(skip.path) << ": " << skip.why.reason()
                            << "\n";
        for (const auto& failure : batch.failed)
            console.err << "  Failed to trash " << display_path(failure.path) << ": "
                        << failure.message << "\n";
        moved += batch.moved;
    }
    return moved;
}

size_t left_alone(const std::vector<storage::BatchUndo>& reports) {
    size_t n = 0;
    for (const auto& batch : reports)
        n += batch.left_alone();
    return n;
}

}  // namespace

std::string format_timestamp(std::string_view stamp) {
    std::string_view digits = stamp;
    // A leading plus is accepted, so "+86400" reads like "86400". A lone "+", a minus, or any
    // trailing text returns the stamp unchanged.
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    uint64_t secs = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), secs);
    if (digits.empty() || digits.front() == '-' || ec != std::errc() ||
        end != digits.data() + digits.size())
        return std::string(stamp);
    // For "31536000", days is 365 and rest is 0. 1970 has 365 days, so the loop below ends with
    // year 1971 and days 0, giving "1971-01-01 00:00:00 UTC".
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
    // month stops at 11, so December takes whatever days remain. days is then the zero-based day
    // of that month, printed as days + 1.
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
    // Walks from the end, so the newest entry prints first while its number stays its one-based
    // position in the stored order.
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
    // Zero is rejected before the history is read.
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
    // read tells whether the update callback ran, which separates a failure to read from a failure
    // to write back. empty is set again inside the callback because the history may have changed
    // since the first list.
    bool read = false;
    bool empty = current->empty();
    std::vector<storage::BatchUndo> reports;
    // Read again, trash and rewrite under the history lock, so batches that
    // another program records meanwhile are kept.
    if (!empty) {
        auto updated = store.update([&](std::vector<HistoryEntry>& entries) {
            read = true;
            empty = entries.empty();
            if (empty) return false;
            // Asking for more batches than exist only warns and then undoes all of them. For
            // example, --last 5 with 3 entries undoes 3.
            if (args.last > entries.size())
                console.err << "Warning: requested " << args.last << " batches but only "
                            << entries.size() << " available\n";
            reports = storage::undo_last(entries, std::min<uint64_t>(args.last, entries.size()),
                                         move_to_trash);
            return true;
        });
        if (!updated && !read) {
            console.err << "Failed to read history: " << updated.error().message() << "\n";
            return 1;
        }
        // The callback ran here, so files may already be in the trash; the reports are still
        // printed after the warning.
        if (!updated)
            console.err << "Warning: failed to update history after undo: "
                        << updated.error().message() << "\n";
    }
    if (empty) {
        console.out << "No processing history to undo.\n";
        return 0;
    }
    const int moved = print_undo(reports, console);
    console.out << moved << " files moved to trash\n";
    // The sentence switches between singular and plural on the count, e.g. "1 file was ... it"
    // against "3 files were ... them".
    if (const size_t left = left_alone(reports); left > 0)
        console.out << left << (left == 1 ? " file was" : " files were")
                    << " left in place: changed or replaced since the batch wrote "
                    << (left == 1 ? "it" : "them") << "\n";
    return 0;
}

}  // namespace zintavel::cli
