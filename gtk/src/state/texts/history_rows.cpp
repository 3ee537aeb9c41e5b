/*
 * Builds the history dialog's row texts from stored entries. The date, savings and duration
 * helpers feed history_row_texts, which composes the title, subtitle, size line and optional
 * failure line. Rows are listed newest first by reversing storage order. Opening a folder is
 * offered only for an absolute recorded path.
 */
#include "state/texts/history_rows.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <ctime>
#include <limits>

#include "base/text.hpp"
#include "state/model/app_state.hpp"
#include "state/texts/wording.hpp"

namespace zintavel::gtk {

std::string history_date_text(const std::string& timestamp) {
    std::string_view digits = timestamp;
    // from_chars does not accept a plus sign for unsigned types, so it is dropped first. For
    // example, "+42" parses like "42".
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    uint64_t seconds = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), seconds);
    // Rejects empty, non-numeric and partly numeric input, as well as values beyond time_t. For
    // example, "12ab" stops parsing early, so end does not reach the string's end.
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() ||
        seconds > static_cast<uint64_t>(std::numeric_limits<std::time_t>::max()))
        return "Unknown date";
    const auto t = static_cast<std::time_t>(seconds);
    std::tm local{};
    if (!localtime_r(&t, &local)) return "Unknown date";
    char buf[64];
    // strftime returns 0 when the text does not fit the buffer, which falls back to the
    // unknown-date text.
    const size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M", &local);
    return n == 0 ? std::string("Unknown date") : std::string(buf, n);
}

std::string savings_text(uint64_t input_bytes, uint64_t output_bytes) {
    // Zero input bytes would divide by zero.
    if (input_bytes == 0) return "N/A";
    if (auto grew = growth_text(input_bytes, output_bytes)) return std::move(*grew);
    // By this point output is at most input, so the result is 0 to 100. For example, 1000 in and
    // 650 out gives "35% saved", and equal sizes give "0% saved".
    const double saved =
        (1.0 - static_cast<double>(output_bytes) / static_cast<double>(input_bytes)) * 100.0;
    return fmt::format("{:.0f}% saved", saved);
}

std::string duration_text(uint64_t elapsed_ms) {
    // For example, 999 gives "999ms", 2500 gives "2.5s", and 125000 gives "2m 5s" with the
    // leftover milliseconds dropped.
    if (elapsed_ms < 1000) return fmt::format("{}ms", elapsed_ms);
    if (elapsed_ms < 60000) return fmt::format("{:.1f}s", static_cast<double>(elapsed_ms) / 1000.0);
    return fmt::format("{}m {}s", elapsed_ms / 60000, (elapsed_ms % 60000) / 1000);
}

HistoryRowTexts history_row_texts(const storage::HistoryEntry& entry) {
    HistoryRowTexts texts;
    texts.title = entry.preset_name.value_or("Custom workflow");
    const std::string savings = savings_text(entry.total_input_bytes, entry.total_output_bytes);
    // Every image was skipped: the batch wrote nothing, as its results page
    // said. A cancelled batch left images unseen, so it says what it did.
    const bool nothing_written = entry.output_files.empty() && entry.succeeded > 0 &&
                                 entry.failed == 0 && !entry.interrupted;
    const std::string stats =
        nothing_written ? fmt::format("Nothing processed: {} - {}", skipped_text(entry.succeeded),
                                      duration_text(entry.elapsed_ms))
                        : fmt::format("{}/{} succeeded - {} - {}", entry.succeeded, entry.total,
                                      savings, duration_text(entry.elapsed_ms));
    texts.subtitle = fmt::format("{} - {}", history_date_text(entry.timestamp), stats);
    texts.size = fmt::format("{} -> {} ({})", format_size(entry.total_input_bytes),
                             format_size(entry.total_output_bytes), savings);
    // A batch with no failures leaves errors empty, so the row shows no failure line.
    if (entry.failed != 0) texts.errors = count_of(entry.failed, "file") + " failed";
    return texts;
}

std::optional<std::filesystem::path> history_open_folder(const storage::HistoryEntry& entry) {
    if (entry.output_dir.empty()) return std::nullopt;
    std::filesystem::path dir(entry.output_dir);
    if (!dir.is_absolute()) return std::nullopt;
    return dir;
}

std::vector<storage::HistoryEntry> history_rows_order(std::vector<storage::HistoryEntry> entries) {
    // Taking the vector by value lets the reverse work on the caller's copy or moved-in vector.
    std::reverse(entries.begin(), entries.end());
    return entries;
}

}  // namespace zintavel::gtk
