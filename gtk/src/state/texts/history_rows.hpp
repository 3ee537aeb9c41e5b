// The texts of the history dialog's rows, made from history entries.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "storage/history_store.hpp"

namespace zintavel::gtk {

struct HistoryRowTexts {
    std::string title;     // the preset's name or "Custom workflow"
    std::string subtitle;  // "{date} - {stats}"
    std::string size;      // "{in} -> {out} ({savings})"
    // "2 files failed", "1 file failed"; none when nothing failed.
    std::optional<std::string> errors;
};

// "2024-05-01 14:03" in local time from decimal Unix seconds (an optional
// leading "+"), or "Unknown date".
std::string history_date_text(const std::string& timestamp);
// "35% saved"; "4.6× larger" or "50% larger" when the output grew; "N/A"
// without input bytes.
std::string savings_text(uint64_t input_bytes, uint64_t output_bytes);
// "999ms", "2.5s", "2m 5s".
std::string duration_text(uint64_t elapsed_ms);
HistoryRowTexts history_row_texts(const storage::HistoryEntry& entry);

// The folder the dialog opens for an entry: its recorded output folder when
// that is an absolute path; none otherwise (never the current folder).
std::optional<std::filesystem::path> history_open_folder(const storage::HistoryEntry& entry);

// The entries in the order the dialog lists them: newest (last stored) first.
std::vector<storage::HistoryEntry> history_rows_order(std::vector<storage::HistoryEntry> entries);

}  // namespace zintavel::gtk
