/*
 * Edits TIFF tags in place. run checks the header and walks the chain of page directories.
 * directory applies the TagRule to each entry, recurses into linked directories and rewrites its
 * own table compactly where it stood. Along the way, byte ranges are noted as kept or removed.
 * Only after the whole walk does clear_removed zero the removed ranges that no kept range shares.
 * Any failed read or write sets failed_, which stops later writes and turns the run into an error.
 * seen_ keeps cycles and shared directories from being visited twice.
 */
#include "metadata/tiff_edit.hpp"

#include <algorithm>
#include <array>
#include <set>
#include <vector>

#include "metadata/exif_block.hpp"

namespace zintavel::tiff {

namespace {

constexpr uint16_t kExifLink = 0x8769, kGpsLink = 0x8825, kInteropLink = 0xA005,
                   kSubDirectories = 0x014A;
// Tags that give where picture data lies, each with the tag of its sizes:
// strips, tiles, an old-style JPEG stream, free space.
constexpr std::array<std::pair<uint16_t, uint16_t>, 4> kDataTags = {
    {{0x0111, 0x0117}, {0x0144, 0x0145}, {0x0201, 0x0202}, {0x0120, 0x0121}}};
// Bounds against hostile files: pages in the chain, nesting of directories.
constexpr size_t kMaxDirectories = 1u << 16;
constexpr int kMaxDepth = 4;

// EXIF's field types, and BigTIFF's 8-byte LONG8, SLONG8 and IFD8.
uint32_t type_size(uint16_t type) {
    // A zero size is treated as an unknown type by entry_at.
    return type >= 16 && type <= 18 ? 8 : exif::type_size(type);
}

// Half-open: start is included, end is not.
struct Range {
    uint64_t start = 0, end = 0;
};

// Only these pairings make a child directory. An EXIF link inside a GPS directory, for instance,
// is edited as a plain tag. A sub-directory link yields another page-kind directory.
std::optional<Directory> linked_directory(Directory in, uint16_t tag) {
    if (in == Directory::Page && tag == kExifLink) return Directory::Exif;
    if ((in == Directory::Page || in == Directory::Exif) && tag == kGpsLink) return Directory::Gps;
    if (in == Directory::Exif && tag == kInteropLink) return Directory::Interop;
    if (in == Directory::Page && tag == kSubDirectories) return Directory::Page;
    return std::nullopt;
}

// One directory entry as read from the file. Its numbers are decoded in the file's byte order.
struct Entry {
    uint64_t at = 0;  // where the entry starts
    uint16_t tag = 0, type = 0;
    uint64_t count = 0;
    uint64_t size = 0;      // of its value, in bytes; 0 when the type is unknown
    bool inline_ = false;   // the value sits in the entry
    uint64_t value_at = 0;  // where the value starts
    // False also when the value's offset or size runs past the end, which keeps value_of and
    // numbers from reading it.
    bool in_file = false;   // the value lies within the file
};

// Used once per edit_tags call, and holds the state of one walk.
class Editor {
  public:
    Editor(File& file, const TagRule& rule) : f_(file), rule_(rule), size_(file.size()) {}

    // "II" or "MM" sets the byte order. Version 42 is classic TIFF. Version 43 is BigTIFF, whose
    // offset size must read 8. The first directory's offset follows the header, 4 bytes wide at
    // offset 4 in classic files and 8 bytes wide at offset 8 in BigTIFF.
    std::expected<void, std::string> run() {
        char head[4] = {};
        if (size_ < 8 || !f_.read(0, head, 2)) return std::unexpected("TIFF file too short");
        if (head[0] == 'I' && head[1] == 'I')
            le_ = true;
        else if (head[0] == 'M' && head[1] == 'M')
            le_ = false;
        else
            return std::unexpected("not a TIFF file");
        const uint64_t version = get(2, 2);
        if (version == 43) {
            big_ = true;
            if (size_ < 16 || get(4, 2) != 8) return std::unexpected("bad BigTIFF header");
        } else if (version != 42) {
            return std::unexpected("not a TIFF file");
        }
        uint64_t at = get(big_ ? 8 : 4, offset_size());
        // A directory already seen, or past the limits, returns 0, so the chain ends instead of
        // looping.
        while (at != 0 && !failed_) {
            auto next = directory(at, Directory::Page, 0);
            if (!next) return std::unexpected(next.error());
            at = *next;
        }
        // Zeroing waits until every directory has been walked, since a later directory may keep
        // bytes that an earlier one removed.
        if (!failed_) clear_removed();
        if (failed_) return std::unexpected("TIFF file could not be read or written");
        return {};
    }

  private:
    File& f_;
    const TagRule& rule_;
    // Grows as writes reach past the end, so fits accepts appended values and the next append goes
    // after them.
    uint64_t size_;
    bool le_ = true, big_ = false, failed_ = false;
    // Byte ranges to keep intact and to zero; a byte in both is kept.
    std::vector<Range> kept_, removed_;
    // Offsets of directories already walked or dropped, shared by directory and drop_tree.
    std::set<uint64_t> seen_;

    size_t offset_size() const { return big_ ? 8 : 4; }
    size_t count_size() const { return big_ ? 8 : 2; }
    size_t entry_size() const { return big_ ? 20 : 12; }

    // On a failed read this sets failed_ and returns zeros of the asked length, so callers parse
    // zeros until run reports the error.
    std::string bytes(uint64_t at, uint64_t n) {
        std::string out(n, '\0');
        if (!fits(at, n) || !f_.read(at, out.data(), n)) failed_ = true;
        return out;
    }
    // Once failed_ is set, nothing more is written.
    void write(uint64_t at, std::string_view b) {
        if (!failed_ && !f_.write(at, b)) failed_ = true;
        size_ = std::max<uint64_t>(size_, at + b.size());
    }
    // In little-endian, the bytes 2A 00 read as 42; in big-endian, 00 2A do.
    uint64_t get(uint64_t at, size_t n) {
        const std::string b = bytes(at, n);
        uint64_t v = 0;
        for (size_t i = 0; i < n; ++i)
            v = (v << 8) | static_cast<uint8_t>(b[le_ ? n - 1 - i : i]);
        return v;
    }
    // The inverse of get: v goes into n bytes in the file's byte order.
    std::string encode(uint64_t v, size_t n) const {
        std::string b(n, '\0');
        for (size_t i = 0; i < n; ++i)
            b[le_ ? i : n - 1 - i] = static_cast<char>((v >> (8 * i)) & 0xFF);
        return b;
    }
    void put(uint64_t at, uint64_t v, size_t n) { write(at, encode(v, n)); }
    // Writes in pieces of up to 64 KiB from one shared block of zeros, and stops once a write
    // fails.
    void zero(uint64_t from, uint64_t until) {
        static const std::string kZeros(size_t{1} << 16, '\0');
        while (until > from && !failed_) {
            const uint64_t n = std::min<uint64_t>(until - from, kZeros.size());
            write(from, std::string_view(kZeros).substr(0, n));
            from += n;
        }
    }
    // Compares n with size_ - at rather than adding, so a huge offset cannot wrap around.
    bool fits(uint64_t at, uint64_t n) const { return at <= size_ && n <= size_ - at; }

    // A classic entry is tag 2, type 2, count 4 and value-or-offset 4 bytes; a BigTIFF entry has
    // 8-byte count and field. A value fits in the field when count × unit is at most the offset
    // size. In classic, 2 SHORTs (4 bytes) sit in the entry, while 3 SHORTs (6 bytes) lie at the
    // offset it holds.
    Entry entry_at(uint64_t at) {
        Entry e;
        e.at = at;
        e.tag = static_cast<uint16_t>(get(at, 2));
        e.type = static_cast<uint16_t>(get(at + 2, 2));
        e.count = get(at + 4, offset_size());
        const uint64_t unit = type_size(e.type);
        const uint64_t field = at + 4 + offset_size();
        // Checking count against size_ / unit also keeps count × unit from overflowing.
        if (unit == 0 || e.count > size_ / unit) {
            // An unknown type or a count no file holds: the entry alone.
            e.inline_ = true;
            e.value_at = field;
            return e;
        }
        e.size = e.count * unit;
        e.inline_ = e.size <= offset_size();
        e.value_at = e.inline_ ? field : get(field, offset_size());
        e.in_file = fits(e.value_at, e.size);
        return e;
    }
    std::string value_of(const Entry& e) { return e.in_file ? bytes(e.value_at, e.size) : ""; }
    // The offsets or sizes an entry lists (nothing for a type that holds none).
    std::vector<uint64_t> numbers(const Entry& e) {
        std::vector<uint64_t> out;
        const uint32_t unit = type_size(e.type);
        if (!e.in_file ||
            (e.type != 3 && e.type != 4 && e.type != 13 && e.type != 16 && e.type != 18))
            return out;
        const std::string b = bytes(e.value_at, e.size);
        out.reserve(e.count);
        for (uint64_t i = 0; i < e.count; ++i) {
            uint64_t v = 0;
            for (uint32_t k = 0; k < unit; ++k)
                v = (v << 8) | static_cast<uint8_t>(b[i * unit + (le_ ? unit - 1 - k : k)]);
            out.push_back(v);
        }
        return out;
    }
    // Values inside an entry are covered by the table's own range, so only values stored elsewhere
    // are noted.
    void note_value(const Entry& e, std::vector<Range>& into) const {
        if (!e.inline_ && e.in_file) into.push_back({e.value_at, e.value_at + e.size});
    }

    // The directory's table and everything it links to, all removed.
    void drop_tree(uint64_t at, int depth) {
        if (depth > kMaxDepth || !seen_.insert(at).second || !fits(at, count_size())) return;
        const uint64_t n = get(at, count_size());
        const uint64_t span = count_size() + n * entry_size() + offset_size();
        // A count larger than the file could hold, or a table past the end, is not marked.
        if (n > size_ / entry_size() || !fits(at, span)) return;
        removed_.push_back({at, at + span});
        for (uint64_t i = 0; i < n; ++i) {
            const Entry e = entry_at(at + count_size() + i * entry_size());
            note_value(e, removed_);
            if (e.tag == kExifLink || e.tag == kGpsLink || e.tag == kInteropLink ||
                e.tag == kSubDirectories)
                for (uint64_t child : numbers(e))
                    drop_tree(child, depth + 1);
        }
    }

    // A new value for a kept entry, written in its place when it fits there
    // and at the end of the file when not.
    std::expected<void, std::string> replace(Entry& e, std::string value) {
        // replace is reached only for entries whose value has a size, so unit is non-zero here.
        const uint32_t unit = type_size(e.type);
        const uint64_t count = (value.size() + unit - 1) / unit;
        value.resize(count * unit, '\0');
        const uint64_t field = e.at + 4 + offset_size();
        put(e.at + 4, count, offset_size());
        if (value.size() <= offset_size()) {
            // The old value held elsewhere is no longer referenced, so it is zeroed later.
            note_value(e, removed_);
            value.resize(offset_size(), '\0');
            write(field, value);
            return {};
        }
        if (!e.inline_ && e.in_file && value.size() <= e.size) {
            write(e.value_at, value);
            kept_.push_back({e.value_at, e.value_at + value.size()});
            removed_.push_back({e.value_at + value.size(), e.value_at + e.size});
            return {};
        }
        note_value(e, removed_);
        // Values start on an even offset. A file of 1001 bytes gets a zero at 1001 and the value
        // at 1002.
        const uint64_t at = size_ + size_ % 2;
        // Classic TIFF offsets are 32 bits, so a value ending past that cannot be pointed at.
        if (!big_ && at + value.size() > UINT32_MAX)
            return std::unexpected("TIFF file too large for a new value");
        write(at - size_ % 2, std::string(size_ % 2, '\0') + value);
        kept_.push_back({at, at + value.size()});
        put(field, at, offset_size());
        return {};
    }

    // Edits one directory and those it links to; the next page's offset.
    std::expected<uint64_t, std::string> directory(uint64_t at, Directory kind, int depth) {
        // A directory that is too deep, over the count limit or already seen is skipped without
        // error.
        if (depth > kMaxDepth || seen_.size() >= kMaxDirectories || !seen_.insert(at).second)
            return 0;
        if (!fits(at, count_size())) return std::unexpected("TIFF directory past the end");
        const uint64_t n = get(at, count_size());
        const uint64_t table = count_size() + n * entry_size();
        if (n > size_ / entry_size() || !fits(at, table + offset_size()))
            return std::unexpected("TIFF directory past the end");
        // The whole old table stays kept; the part left over after compacting is zeroed directly
        // below.
        kept_.push_back({at, at + table + offset_size()});
        // The next link is read before the table is rewritten over it.
        const uint64_t next = get(at + table, offset_size());
        std::vector<std::string> entries;
        std::vector<Entry> data;  // kept entries that locate picture data
        for (uint64_t i = 0; i < n; ++i) {
            Entry e = entry_at(at + count_size() + i * entry_size());
            const auto child = linked_directory(kind, e.tag);
            // A removed link takes its whole subtree with it, and a removed entry's value is
            // marked for zeroing.
            if (rule_.removes && rule_.removes(kind, e.tag)) {
                note_value(e, removed_);
                if (child)
                    for (uint64_t c : numbers(e))
                        drop_tree(c, depth + 1);
                continue;
            }
            std::optional<std::string> value;
            // Links, and entries of unknown type or zero count, are never offered to edit.
            if (!child && rule_.edit && e.size != 0) value = rule_.edit(kind, e.tag, value_of(e));
            // An empty text from edit removes the tag, the same as removes would.
            if (value && value->empty()) {
                note_value(e, removed_);
                continue;
            }
            if (value) {
                if (auto ok = replace(e, std::move(*value)); !ok)
                    return std::unexpected(ok.error());
            } else {
                note_value(e, kept_);
            }
            // The entry is read again after replace, so it carries the new count and offset.
            entries.push_back(bytes(e.at, entry_size()));
            data.push_back(e);
            // Linked directories are edited right after their link entry, depth-first.
            if (child)
                for (uint64_t c : numbers(e))
                    if (auto sub = directory(c, *child, depth + 1); !sub)
                        return std::unexpected(sub.error());
        }
        // Picture data that shares bytes with a removed value is kept from zeroing.
        keep_picture_data(data);
        // The kept entries in their order, then the next page's link; the
        // rest of the old table is cleared.
        put(at, entries.size(), count_size());
        uint64_t w = at + count_size();
        for (const std::string& entry : entries) {
            write(w, entry);
            w += entry.size();
        }
        put(w, next, offset_size());
        w += offset_size();
        const uint64_t end = at + table + offset_size();
        zero(w, end);
        return kind == Directory::Page && depth == 0 ? next : 0;
    }

    // Pairs each offsets tag with its sizes tag, element by element, up to the shorter list.
    // Ranges outside the file are not kept.
    void keep_picture_data(const std::vector<Entry>& entries) {
        for (const auto& [where, sizes] : kDataTags) {
            const auto find = [&](uint16_t tag) -> const Entry* {
                for (const Entry& e : entries)
                    if (e.tag == tag) return &e;
                return nullptr;
            };
            const Entry* w = find(where);
            const Entry* s = find(sizes);
            if (!w || !s) continue;
            const auto starts = numbers(*w);
            const auto lengths = numbers(*s);
            for (size_t i = 0; i < std::min(starts.size(), lengths.size()); ++i)
                if (fits(starts[i], lengths[i]))
                    kept_.push_back({starts[i], starts[i] + lengths[i]});
        }
    }

    // Zeros over every removed value, except where kept data shares its
    // bytes.
    void clear_removed() {
        std::sort(kept_.begin(), kept_.end(),
                  [](const Range& a, const Range& b) { return a.start < b.start; });
        std::vector<Range> merged;
        for (const Range& r : kept_) {
            if (!merged.empty() && r.start <= merged.back().end)
                merged.back().end = std::max(merged.back().end, r.end);
            else
                merged.push_back(r);
        }
        for (const Range& r : removed_) {
            uint64_t from = r.start;
            auto it = std::upper_bound(merged.begin(), merged.end(), from,
                                       [](uint64_t v, const Range& k) { return v < k.end; });
            while (from < r.end) {
                const uint64_t until =
                    it == merged.end() ? r.end : std::min(r.end, std::max(from, it->start));
                zero(from, until);
                if (it == merged.end() || it->start >= r.end) break;
                from = std::max(from, it->end);
                ++it;
            }
        }
    }
};

}  // namespace

std::expected<void, std::string> edit_tags(File& file, const TagRule& rule) {
    return Editor(file, rule).run();
}

// read rejects any range past the end. write overwrites what overlaps and appends the rest, so a
// write starting exactly at the end extends the string. That is where replace begins its appended
// values.
std::expected<void, std::string> edit_tags(std::string& file, const TagRule& rule) {
    struct InMemory final : File {
        std::string& d;
        explicit InMemory(std::string& bytes) : d(bytes) {}
        uint64_t size() const override { return d.size(); }
        bool read(uint64_t at, char* out, size_t n) const override {
            if (at > d.size() || n > d.size() - at) return false;
            std::copy_n(d.data() + at, n, out);
            return true;
        }
        bool write(uint64_t at, std::string_view b) override {
            if (at > d.size()) return false;
            d.replace(at, std::min<uint64_t>(b.size(), d.size() - at), b);
            return true;
        }
    } file_in_memory(file);
    return edit_tags(file_in_memory, rule);
}

}  // namespace zintavel::tiff
