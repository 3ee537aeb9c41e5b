#include "storage/history_store.hpp"

#include <charconv>
#include <chrono>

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

// Fifty entries of thousands of files each stay far below this.
constexpr uint64_t kHistoryFileLimit = uint64_t{64} << 20;

fs::path lock_path_of(const fs::path& history) {
    return history.parent_path() / "history.lock";
}

Result<std::vector<HistoryEntry>> read_list(const fs::path& path) {
    if (!has_status(path)) return std::vector<HistoryEntry>{};
    auto text = read_text(path, kHistoryFileLimit);
    if (!text) return std::unexpected(text.error());
    if (is_blank(*text)) return std::vector<HistoryEntry>{};
    auto entries = history_from_json(*text);
    if (!entries) return std::unexpected(ZintavelError(ZintavelError::Config{entries.error()}));
    return std::move(*entries);
}

// Writes without taking the lock; the caller holds it.
Result<void> write_list(const fs::path& path, const std::vector<HistoryEntry>& entries) {
    if (auto ok = ensure_dir(path.parent_path()); !ok) return ok;
    auto text = history_to_json(entries);
    if (!text) return std::unexpected(ZintavelError(ZintavelError::Config{text.error()}));
    return write_text(path, *text, false);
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

HistoryStore::HistoryStore() : path_(default_config_dir() / "history.json") {}

Result<std::vector<HistoryEntry>> HistoryStore::list() const {
    return guarded([&]() -> Result<std::vector<HistoryEntry>> { return read_list(path_); });
}

Result<void> HistoryStore::update(
    const std::function<bool(std::vector<HistoryEntry>&)>& change) const {
    return guarded([&]() -> Result<void> {
        if (auto ok = ensure_dir(path_.parent_path()); !ok) return ok;
        auto lock = FileLock::acquire(lock_path_of(path_));
        if (!lock) return std::unexpected(lock.error());
        auto entries = read_list(path_);
        if (!entries) return std::unexpected(entries.error());
        if (!change(*entries)) return {};
        return write_list(path_, *entries);
    });
}

Result<void> HistoryStore::add(HistoryEntry entry, uint64_t max_entries, uint32_t max_days) const {
    return guarded([&]() -> Result<void> {
        if (auto ok = ensure_dir(path_.parent_path()); !ok) return ok;
        auto lock = FileLock::acquire(lock_path_of(path_));
        if (!lock) return std::unexpected(lock.error());
        auto entries = read_list(path_);
        if (!entries) return std::unexpected(entries.error());
        entries->push_back(std::move(entry));
        if (auto ok = write_list(path_, *entries); !ok) return ok;
        // The limits apply to the list as read back from disk.
        auto stored = read_list(path_);
        if (!stored) return std::unexpected(stored.error());
        if (stored->empty()) return {};
        apply_limits(*stored, max_entries, max_days);
        return write_list(path_, *stored);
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
        return write_list(path_, entries);
    });
}

}  // namespace zintavel::storage
