#include "storage/history_store.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <chrono>

#include "base/text.hpp"
#include "json/record.hpp"
#include "storage/config_dir.hpp"
#include "storage/file_lock.hpp"
#include "storage/store_io.hpp"

namespace zintavel::json {

template <>
struct Codec<storage::OutputIdentity> : Record<storage::OutputIdentity> {
    using T = storage::OutputIdentity;
    static constexpr std::string_view name = "struct OutputIdentity";
    static constexpr auto fields =
        std::make_tuple(required<ByteText>("path", &T::path), required("device", &T::device),
                        required("inode", &T::inode), required("size", &T::size),
                        required("mtime_ns", &T::mtime_ns));
};

// The eleven first keys but preset_name are required; the counts are sizes.
// The last two came later and default to an uninterrupted batch without
// recorded identities. Output paths keep every byte of their names, UTF-8
// or not, so undo finds the very files.
template <>
struct Codec<storage::HistoryEntry> : Record<storage::HistoryEntry> {
    using T = storage::HistoryEntry;
    static constexpr std::string_view name = "struct HistoryEntry";
    static constexpr auto fields = std::make_tuple(
        required("timestamp", &T::timestamp), required("input_dir", &T::input_dir),
        required("output_dir", &T::output_dir), optional("preset_name", &T::preset_name),
        required<Usize>("total", &T::total), required<Usize>("succeeded", &T::succeeded),
        required<Usize>("failed", &T::failed), required("total_input_bytes", &T::total_input_bytes),
        required("total_output_bytes", &T::total_output_bytes),
        required("elapsed_ms", &T::elapsed_ms),
        required<VectorOf<std::string, ByteText>>("output_files", &T::output_files),
        defaulted("interrupted", &T::interrupted), defaulted("outputs", &T::outputs));
};

}  // namespace zintavel::json

namespace zintavel::storage {

std::expected<std::string, std::string> history_to_json(const std::vector<HistoryEntry>& entries) {
    return json::to_json_text(entries);
}

std::expected<std::vector<HistoryEntry>, std::string> history_from_json(std::string_view text) {
    return json::from_json_text<std::vector<HistoryEntry>>(text);
}

namespace fs = std::filesystem;

namespace {

// An unsigned decimal with an optional single leading "+", fitting in 64 bits.
std::optional<uint64_t> parse_timestamp(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    for (char c : text)
        if (c < '0' || c > '9') return std::nullopt;
    uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

uint64_t cutoff_for(uint32_t max_days) {
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
    if (secs <= 0) return 0;
    const uint64_t now = static_cast<uint64_t>(secs);
    const uint64_t span = static_cast<uint64_t>(max_days) * 86400u;
    return span > now ? 0 : now - span;
}

// Unicode white space, for the blank-file test.
bool is_blank(std::string_view text) {
    static constexpr std::string_view kWide[] = {"\u0085", "\u00a0", "\u1680", "\u2000", "\u2001",
                                                 "\u2002", "\u2003", "\u2004", "\u2005", "\u2006",
                                                 "\u2007", "\u2008", "\u2009", "\u200a", "\u2028",
                                                 "\u2029", "\u202f", "\u205f", "\u3000"};
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == ' ' || (c >= '\t' && c <= '\r')) {
            ++i;
            continue;
        }
        bool matched = false;
        for (auto w : kWide)
            if (text.substr(i, w.size()) == w) {
                i += w.size();
                matched = true;
                break;
            }
        if (!matched) return false;
    }
    return true;
}

fs::path lock_path_of(const fs::path& history) {
    return history.parent_path() / "history.lock";
}

// Files up to this many times the write limit are read: older versions
// wrote any size, and such a history is cut down by its next save.
constexpr uint64_t kReadLimitFactor = 8;

Result<std::vector<HistoryEntry>> read_list(const fs::path& path, uint64_t write_limit) {
    if (!has_status(path)) return std::vector<HistoryEntry>{};
    auto text = read_text(path, write_limit * kReadLimitFactor);
    if (!text) return std::unexpected(text.error());
    if (is_blank(*text)) return std::vector<HistoryEntry>{};
    auto entries = history_from_json(*text);
    if (!entries) return std::unexpected(ZintavelError(ZintavelError::Config{entries.error()}));
    return std::move(*entries);
}

bool has_outputs(const HistoryEntry& e) {
    return !e.output_files.empty() || !e.outputs.empty();
}

// The bytes `entry` takes in the pretty array: its own text with each line
// indented two more spaces, then ",\n" (or, for the last, "\n]").
uint64_t size_in_array(const HistoryEntry& entry) {
    const auto text = json::to_json_text(entry);
    if (!text) return 0;
    const auto lines = static_cast<uint64_t>(std::count(text->begin(), text->end(), '\n')) + 1;
    return text->size() + 2 * lines + 2;
}

// Leaves out of `entries` what their text of `size` bytes must lose to fit
// in `limit`, reckoned entry by entry, oldest first: the output lists of
// the older entries, then the older entries, and only then the newest
// entry's list (at once when that entry alone is too large), then that
// entry. Leaves out at least one thing, so a caller that finds the text
// still too long can ask again.
void leave_out(std::vector<HistoryEntry>& entries, uint64_t size, uint64_t limit) {
    if (entries.empty()) return;
    std::vector<uint64_t> sizes;
    sizes.reserve(entries.size());
    uint64_t total = 2;  // the opening "[\n"
    for (const auto& e : entries)
        total += sizes.emplace_back(size_in_array(e));
    // The reckoning can only be off when an entry could not be written;
    // the real text's size then stands.
    total = std::max(total, size);
    bool dropped = false;
    const auto more = [&] { return total > limit || !dropped; };
    const auto drop_list = [&](size_t i) {
        if (!has_outputs(entries[i])) return;
        entries[i].output_files = {};
        entries[i].outputs = {};
        const uint64_t now = size_in_array(entries[i]);
        total -= std::min(total, sizes[i] - std::min(sizes[i], now));
        sizes[i] = now;
        dropped = true;
    };
    const size_t newest = entries.size() - 1;
    for (size_t i = 0; i < newest && more(); ++i)
        drop_list(i);
    if (more() && 2 + sizes[newest] > limit) drop_list(newest);
    size_t gone = 0;
    for (; gone < newest && more(); ++gone) {
        total -= std::min(total, sizes[gone]);
        dropped = true;
    }
    if (more()) drop_list(newest);
    if (more()) gone = entries.size();
    entries.erase(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(gone));
}

// The text written for `entries`: within `limit` bytes, so that every
// reader takes it back, with what had to be left out in `trim`.
std::expected<std::string, std::string> fitted_text(const std::vector<HistoryEntry>& entries,
                                                    uint64_t limit, HistoryTrim& trim) {
    auto text = history_to_json(entries);
    if (!text || text->size() <= limit) return text;
    std::vector<HistoryEntry> kept = entries;
    while (text && text->size() > limit && !kept.empty()) {
        leave_out(kept, text->size(), limit);
        text = history_to_json(kept);
    }
    // Entries go from the front only: the kept ones are the last of the list.
    const size_t removed = entries.size() - kept.size();
    trim.entries += removed;
    for (size_t i = 0; i < kept.size(); ++i)
        if (has_outputs(entries[removed + i]) && !has_outputs(kept[i])) ++trim.file_lists;
    return text;
}

// Writes without taking the lock; the caller holds it.
Result<HistoryTrim> write_list(const fs::path& path, const std::vector<HistoryEntry>& entries,
                               uint64_t limit) {
    if (auto ok = ensure_dir(path.parent_path()); !ok) return std::unexpected(ok.error());
    HistoryTrim trim;
    auto text = fitted_text(entries, limit, trim);
    if (!text) return std::unexpected(ZintavelError(ZintavelError::Config{text.error()}));
    if (auto ok = write_text(path, *text, false); !ok) return std::unexpected(ok.error());
    return trim;
}

void apply_limits(std::vector<HistoryEntry>& entries, uint64_t max_entries, uint32_t max_days) {
    retain_recent_entries(entries, cutoff_for(max_days));
    if (entries.size() > max_entries)
        entries.erase(entries.begin(), entries.end() - static_cast<std::ptrdiff_t>(max_entries));
}

}  // namespace

void retain_recent_entries(std::vector<HistoryEntry>& entries, uint64_t cutoff) {
    std::erase_if(entries, [cutoff](const HistoryEntry& e) {
        const auto t = parse_timestamp(e.timestamp);
        return t && *t < cutoff;
    });
}

std::string HistoryTrim::warning(uint64_t limit) const {
    if (!any()) return {};
    std::string text =
        fmt::format("the history (history.json) reached its size limit ({}): to keep it readable, ",
                    format_size(limit));
    if (entries == 1) text += "the oldest batch was removed from it";
    if (entries > 1) text += fmt::format("the {} oldest batches were removed from it", entries);
    if (entries > 0 && file_lists > 0) text += " and ";
    const char* which = entries > 0 ? "more" : "oldest";
    if (file_lists == 1)
        text += fmt::format("{} batch lost its list of output files, so it can no longer be undone",
                            entries > 0 ? "1 more" : "the oldest");
    if (file_lists > 1)
        text += fmt::format(
            "{}{} {} batches lost their lists of output files, so they can no "
            "longer be undone",
            entries > 0 ? "" : "the ", file_lists, which);
    return text;
}

HistoryStore::HistoryStore() : path_(default_config_dir() / "history.json") {}

Result<std::vector<HistoryEntry>> HistoryStore::list() const {
    return guarded(
        [&]() -> Result<std::vector<HistoryEntry>> { return read_list(path_, write_limit_); });
}

Result<void> HistoryStore::update(
    const std::function<bool(std::vector<HistoryEntry>&)>& change) const {
    return guarded([&]() -> Result<void> {
        if (auto ok = ensure_dir(path_.parent_path()); !ok) return ok;
        auto lock = FileLock::acquire(lock_path_of(path_));
        if (!lock) return std::unexpected(lock.error());
        auto entries = read_list(path_, write_limit_);
        if (!entries) return std::unexpected(entries.error());
        if (!change(*entries)) return {};
        if (auto written = write_list(path_, *entries, write_limit_); !written)
            return std::unexpected(written.error());
        return {};
    });
}

Result<HistoryTrim> HistoryStore::add(HistoryEntry entry, uint64_t max_entries,
                                      uint32_t max_days) const {
    return guarded([&]() -> Result<HistoryTrim> {
        if (auto ok = ensure_dir(path_.parent_path()); !ok) return std::unexpected(ok.error());
        auto lock = FileLock::acquire(lock_path_of(path_));
        if (!lock) return std::unexpected(lock.error());
        auto entries = read_list(path_, write_limit_);
        if (!entries) return std::unexpected(entries.error());
        entries->push_back(std::move(entry));
        // Pruned before the size limit is applied, so no output list is
        // left out of an entry the count or age limit drops anyway.
        apply_limits(*entries, max_entries, max_days);
        auto trim = write_list(path_, *entries, write_limit_);
        if (!trim) return trim;
        // The limits apply to the list as read back from disk.
        auto stored = read_list(path_, write_limit_);
        if (!stored) return std::unexpected(stored.error());
        if (stored->empty()) return trim;
        apply_limits(*stored, max_entries, max_days);
        auto again = write_list(path_, *stored, write_limit_);
        if (!again) return again;
        trim->entries += again->entries;
        trim->file_lists += again->file_lists;
        return trim;
    });
}

Result<void> HistoryStore::prune(uint64_t max_entries, uint32_t max_days) const {
    return guarded([&]() -> Result<void> {
        // Nothing to prune, and no folder or lock file to create.
        if (!has_status(path_)) return {};
        return update([&](std::vector<HistoryEntry>& entries) {
            if (entries.empty()) return false;
            apply_limits(entries, max_entries, max_days);
            return true;
        });
    });
}

Result<void> HistoryStore::clear() const {
    return write_all({});
}

Result<void> HistoryStore::write_all(const std::vector<HistoryEntry>& entries) const {
    return guarded([&]() -> Result<void> {
        if (auto ok = ensure_dir(path_.parent_path()); !ok) return ok;
        auto lock = FileLock::acquire(lock_path_of(path_));
        if (!lock) return std::unexpected(lock.error());
        if (auto written = write_list(path_, entries, write_limit_); !written)
            return std::unexpected(written.error());
        return {};
    });
}

}  // namespace zintavel::storage
