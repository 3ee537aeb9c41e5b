#include "metadata/exif_block.hpp"

#include <algorithm>
#include <array>
#include <cstring>

namespace zintavel::exif {

namespace {

constexpr uint16_t kTypeIfd = 13;

// The directory a link tag opens, when `number` is a link found in `parent`.
std::optional<Ifd> link_target(Ifd parent, uint16_t number) {
    if (parent == Ifd::Primary && number == kTagExifLink) return Ifd::Exif;
    if (parent == Ifd::Primary && number == kTagGpsLink) return Ifd::Gps;
    // Some writers link the GPS directory from the Exif directory; readers
    // take it as the GPS directory all the same.
    if (parent == Ifd::Exif && number == kTagGpsLink) return Ifd::Gps;
    if (parent == Ifd::Exif && number == kTagInteropLink) return Ifd::Interop;
    return std::nullopt;
}

bool is_link_number(uint16_t number) {
    return number == kTagExifLink || number == kTagGpsLink || number == kTagInteropLink;
}

// Tags of the main directory that point at image data outside the tag
// structure (strips, tiles, the thumbnail, sub-images): their offsets cannot
// survive a rewrite, so they are not kept.
bool is_data_offset_tag(uint16_t number) {
    switch (number) {
        case 0x0111:
        case 0x0117:
        case 0x0144:
        case 0x0145:
        case 0x014A:
        case 0x0201:
        case 0x0202:
            return true;
        default:
            return false;
    }
}

// The thumbnail directory's entries other than the thumbnail's offset and
// length, and the JPEG those point at (empty when none).
struct Thumbnail {
    std::vector<Tag> tags;
    std::string_view jpeg;
};

class Parser {
  public:
    Parser(std::string_view d, ByteOrder o) : d_(d), o_(o) {}

    // Reads the directory at `off` and, after it, the directories it links
    // to. False when the directory itself is out of range.
    bool read_dir(uint32_t off, Ifd ifd, std::vector<Tag>& out) {
        if (off < 8 || off > d_.size() || d_.size() - off < 2) return false;
        if (std::find(visited_.begin(), visited_.end(), off) != visited_.end()) return false;
        visited_.push_back(off);
        const uint16_t n = load_u16(d_, off, o_);
        if ((d_.size() - off - 2) / 12 < n) return false;

        struct Pending {
            size_t index;
            uint32_t offset;
            Ifd target;
        };
        std::vector<Pending> links;
        std::array<bool, 4> linked{};
        for (uint16_t i = 0; i < n; ++i) {
            const size_t e = off + 2 + 12 * size_t{i};
            Tag t;
            t.number = load_u16(d_, e, o_);
            t.type = load_u16(d_, e + 2, o_);
            t.count = load_u32(d_, e + 4, o_);
            t.ifd = ifd;
            if (is_link_number(t.number)) {
                const auto target = link_target(ifd, t.number);
                if (!target || t.count != 1 || (t.type != kTypeLong && t.type != kTypeIfd))
                    continue;
                if (linked[static_cast<size_t>(*target)]) continue;
                linked[static_cast<size_t>(*target)] = true;
                t.type = kTypeLong;
                t.value = d_.substr(e + 8, 4);
                links.push_back({out.size(), load_u32(d_, e + 8, o_), *target});
                out.push_back(std::move(t));
                continue;
            }
            if (ifd == Ifd::Primary && is_data_offset_tag(t.number)) continue;
            if (read_value(e, t)) out.push_back(std::move(t));
        }

        // Sub-directories follow their parent; a link that leads nowhere
        // usable is dropped together with its directory.
        std::vector<size_t> dead;
        for (const auto& link : links) {
            std::vector<Tag> sub;
            if (read_dir(link.offset, link.target, sub))
                out.insert(out.end(), std::make_move_iterator(sub.begin()),
                           std::make_move_iterator(sub.end()));
            else
                dead.push_back(link.index);
        }
        for (auto it = dead.rbegin(); it != dead.rend(); ++it)
            out.erase(out.begin() + static_cast<std::ptrdiff_t>(*it));
        return true;
    }

    // The thumbnail directory at `off` (what follows the main directory):
    // its plain entries and the JPEG it points at. False when the directory
    // is out of range or already read.
    bool read_thumbnail(uint32_t off, Thumbnail& out) {
        if (off < 8 || off > d_.size() || d_.size() - off < 2) return false;
        if (std::find(visited_.begin(), visited_.end(), off) != visited_.end()) return false;
        visited_.push_back(off);
        const uint16_t n = load_u16(d_, off, o_);
        if ((d_.size() - off - 2) / 12 < n) return false;
        std::optional<uint32_t> at, length;
        for (uint16_t i = 0; i < n; ++i) {
            const size_t e = off + 2 + 12 * size_t{i};
            Tag t{load_u16(d_, e, o_), load_u16(d_, e + 2, o_), load_u32(d_, e + 4, o_), {}};
            const bool plain = t.type == kTypeLong || t.type == kTypeShort;
            if (plain && t.count == 1 && (t.number == 0x0201 || t.number == 0x0202)) {
                const uint32_t v =
                    t.type == kTypeLong ? load_u32(d_, e + 8, o_) : load_u16(d_, e + 8, o_);
                (t.number == 0x0201 ? at : length) = v;
                continue;
            }
            if (is_link_number(t.number) || is_data_offset_tag(t.number)) continue;
            if (read_value(e, t)) out.tags.push_back(std::move(t));
        }
        if (at && length && *at >= 8 && *at <= d_.size() && d_.size() - *at >= *length &&
            *length <= value_budget_) {
            value_budget_ -= *length;
            out.jpeg = d_.substr(*at, *length);
        }
        return true;
    }

  private:
    // The value of the entry at `e` into `t`, whose type and count are read;
    // false when it cannot be read.
    bool read_value(size_t e, Tag& t) {
        const uint32_t size = type_size(t.type);
        if (size == 0) return false;
        const uint64_t bytes = uint64_t{t.count} * size;
        if (bytes <= 4) {
            t.value = d_.substr(e + 8, static_cast<size_t>(bytes));
            return true;
        }
        const uint32_t voff = load_u32(d_, e + 8, o_);
        if (voff > d_.size() || d_.size() - voff < bytes) return false;
        // Values of a sound block lie side by side; entries pointing at the
        // same bytes again and again would multiply them.
        if (bytes > value_budget_) return false;
        value_budget_ -= bytes;
        t.value = d_.substr(voff, static_cast<size_t>(bytes));
        t.source_offset = voff;
        return true;
    }

    std::string_view d_;
    ByteOrder o_;
    std::vector<uint32_t> visited_;
    uint64_t value_budget_ = d_.size();
};

// The block's directories; with `thumbnail` also the thumbnail directory,
// when it is none of theirs.
std::expected<Block, std::string> parse_tree(std::string_view bytes, Thumbnail* thumbnail) {
    if (bytes.size() < 8) return std::unexpected("EXIF block too short");
    Block block;
    if (bytes.substr(0, 4) == std::string_view("II*\0", 4))
        block.order = ByteOrder::Little;
    else if (bytes.substr(0, 4) == std::string_view("MM\0*", 4))
        block.order = ByteOrder::Big;
    else
        return std::unexpected("invalid TIFF header");
    const uint32_t first = load_u32(bytes, 4, block.order);
    Parser parser(bytes, block.order);
    if (!parser.read_dir(first, Ifd::Primary, block.tags))
        return std::unexpected("main EXIF directory out of range");
    if (thumbnail) {
        const size_t next_at = first + 2 + 12 * size_t{load_u16(bytes, first, block.order)};
        const uint32_t next =
            next_at <= bytes.size() - 4 ? load_u32(bytes, next_at, block.order) : 0;
        if (next != 0 && !parser.read_thumbnail(next, *thumbnail)) *thumbnail = {};
    }
    return block;
}

struct Entry {
    uint16_t number;
    uint16_t type;
    uint32_t count;
    std::string_view value;
    std::optional<Ifd> link;  // the value is the offset of this directory
    uint32_t source_offset = 0;
    bool thumbnail_at = false;  // the value is the offset of the thumbnail
    uint64_t at = 0;            // where an out-of-line value goes
};

// The largest gap left to keep a maker note at its old offset.
constexpr uint64_t kMaxMakerNoteGap = 65536;

constexpr uint16_t kTagXResolution = 0x011A, kTagYResolution = 0x011B, kTagResolutionUnit = 0x0128,
                   kTagThumbnailOffset = 0x0201, kTagThumbnailLength = 0x0202;
constexpr uint16_t kTypeRational = 5;

// Edits a block's directories without moving anything that stays.
class InPlaceEditor {
  public:
    InPlaceEditor(std::string& d, ByteOrder o, const InPlaceEdit& e) : d_(d), o_(o), e_(e) {}

    // Edits the directory at `off` and those it links to; `main` for the
    // main directory. False when the directory is out of range.
    bool edit(uint32_t off, Ifd ifd, bool main) {
        const auto n = entries(off);
        if (!n) return false;
        std::vector<std::string> kept;
        for (uint16_t i = 0; i < *n; ++i) {
            const size_t at = off + 2 + 12 * size_t{i};
            const uint16_t number = load_u16(d_, at, o_);
            const auto target = link_target(ifd, number);
            const auto& remove = ifd == Ifd::Gps ? e_.remove_gps : e_.remove;
            if (std::find(remove.begin(), remove.end(), number) != remove.end()) {
                if (target)
                    blank_dir(load_u32(d_, at + 8, o_));
                else
                    blank_value(at);
                continue;
            }
            if (target) {
                // A link that leads nowhere is left as the reader found it.
                edit(load_u32(d_, at + 8, o_), *target, false);
            } else if (main) {
                set_main_value(at, number);
            } else if (ifd == Ifd::Exif) {
                set_exif_value(at, number);
            }
            if (!target && ifd != Ifd::Gps && e_.edit_carried && is_carrier_tag(number) &&
                !edit_carrier(at, number)) {
                blank_value(at);
                continue;
            }
            kept.push_back(d_.substr(at, 12));
        }
        if (ifd == Ifd::Primary && e_.edit_thumbnail) edit_thumbnail(kept);
        const size_t next_at = off + 2 + 12 * size_t{*n};
        uint32_t next = load_u32(d_, next_at, o_);
        if (main && next != 0 && e_.drop_thumbnail) {
            blank_dir(next);
            next = 0;
        } else if (main && next != 0 && !seen(next)) {
            edit(next, Ifd::Primary, false);
        }
        // The entries close up; the freed room at the end is blanked.
        std::string dir;
        store_u16(dir, static_cast<uint16_t>(kept.size()), o_);
        for (const auto& k : kept)
            dir += k;
        store_u32(dir, next, o_);
        dir.resize(next_at + 4 - off, '\0');
        std::memcpy(d_.data() + off, dir.data(), dir.size());
        return true;
    }

    bool complete() const {
        return (e_.dpi == 0 || resolution_found_ == 3) && sizes_fit_ && !carrier_grew_ && !damaged_;
    }

  private:
    std::optional<uint16_t> entries(uint32_t off) {
        if (off < 8 || off > d_.size() || d_.size() - off < 6) return std::nullopt;
        if (seen(off)) return std::nullopt;
        visited_.push_back(off);
        const uint16_t n = load_u16(d_, off, o_);
        if ((d_.size() - off - 6) / 12 < n) return std::nullopt;
        return n;
    }

    bool seen(uint32_t off) const {
        return std::find(visited_.begin(), visited_.end(), off) != visited_.end();
    }

    // A value that lies partly outside the block cannot be blanked where it
    // is: the block is then laid out anew, without it.
    void blank(uint64_t at, uint64_t size) {
        if (at >= 8 && at <= d_.size() && d_.size() - at >= size)
            std::memset(d_.data() + at, 0, static_cast<size_t>(size));
        else if (size != 0)
            damaged_ = true;
    }

    // The out-of-line value of the entry at `at`, if any.
    void blank_value(size_t at) {
        const uint64_t bytes =
            uint64_t{load_u32(d_, at + 4, o_)} * type_size(load_u16(d_, at + 2, o_));
        if (bytes > 4) blank(load_u32(d_, at + 8, o_), bytes);
    }

    // A directory, its values, the directories it links to and a thumbnail.
    void blank_dir(uint32_t off, int depth = 0) {
        // Only the Exif directory links on (to interoperability).
        if (depth > 2) return;
        if (off < 8 || off > d_.size() || d_.size() - off < 6) damaged_ = true;
        const auto n = entries(off);
        if (!n) return;
        uint32_t thumb_at = 0, thumb_size = 0;
        for (uint16_t i = 0; i < *n; ++i) {
            const size_t at = off + 2 + 12 * size_t{i};
            const uint16_t number = load_u16(d_, at, o_);
            if (is_link_number(number)) blank_dir(load_u32(d_, at + 8, o_), depth + 1);
            if (number == kTagThumbnailOffset) thumb_at = load_u32(d_, at + 8, o_);
            if (number == kTagThumbnailLength) thumb_size = load_u32(d_, at + 8, o_);
            blank_value(at);
        }
        if (thumb_at != 0) blank(thumb_at, thumb_size);
        blank(off, 2 + 12 * uint64_t{*n} + 4);
    }

    void set_main_value(size_t at, uint16_t number) {
        const uint16_t type = load_u16(d_, at + 2, o_);
        const uint32_t count = load_u32(d_, at + 4, o_);
        std::string v;
        if (number == kTagOrientation && e_.orientation && type == kTypeShort && count == 1) {
            store_u16(v, *e_.orientation, o_);
            store_u16(v, 0, o_);
            std::memcpy(d_.data() + at + 8, v.data(), 4);
        } else if (e_.dpi != 0 && number == kTagResolutionUnit && type == kTypeShort &&
                   count == 1) {
            store_u16(v, 2, o_);  // inches
            store_u16(v, 0, o_);
            std::memcpy(d_.data() + at + 8, v.data(), 4);
            ++resolution_found_;
        } else if (e_.dpi != 0 && (number == kTagXResolution || number == kTagYResolution) &&
                   type == kTypeRational && count == 1) {
            const uint32_t voff = load_u32(d_, at + 8, o_);
            if (voff < 8 || voff > d_.size() || d_.size() - voff < 8) return;
            store_u32(v, e_.dpi, o_);
            store_u32(v, 1, o_);
            std::memcpy(d_.data() + voff, v.data(), 8);
            ++resolution_found_;
        }
    }

    void set_exif_value(size_t at, uint16_t number) {
        const uint32_t size = picture_side(number, e_.width, e_.height);
        if (size == 0 || load_u32(d_, at + 4, o_) != 1) return;
        std::string v;
        const uint16_t type = load_u16(d_, at + 2, o_);
        if (type == kTypeLong) {
            store_u32(v, size, o_);
        } else if (type == kTypeShort && size <= 0xFFFF) {
            store_u16(v, static_cast<uint16_t>(size), o_);
            store_u16(v, 0, o_);
        } else {
            sizes_fit_ = false;
            return;
        }
        std::memcpy(d_.data() + at + 8, v.data(), 4);
    }

    // Edits the value of the carrier tag whose entry is at `at` where it
    // lies; false when the tag is to go.
    bool edit_carrier(size_t at, uint16_t number) {
        const uint32_t size = type_size(load_u16(d_, at + 2, o_));
        const uint64_t bytes = uint64_t{load_u32(d_, at + 4, o_)} * size;
        const uint64_t where = bytes <= 4 ? at + 8 : load_u32(d_, at + 8, o_);
        if (size == 0 || where > d_.size() || d_.size() - where < bytes) {
            damaged_ = true;
            return false;
        }
        const auto edited =
            e_.edit_carried(number, std::string_view(d_).substr(where, static_cast<size_t>(bytes)));
        if (!edited) return false;
        if (edited->size() > bytes) {
            carrier_grew_ = true;
            return true;
        }
        const uint64_t count = (edited->size() + size - 1) / size;
        // A value that would now fit in its entry cannot stay where it is.
        if (count == 0 || (bytes > 4 && count * size <= 4)) return false;
        std::memcpy(d_.data() + where, edited->data(), edited->size());
        std::memset(d_.data() + where + edited->size(), 0,
                    static_cast<size_t>(bytes - edited->size()));
        std::string v;
        store_u32(v, static_cast<uint32_t>(count), o_);
        std::memcpy(d_.data() + at + 4, v.data(), 4);
        return true;
    }

    // The JPEG thumbnail the directory whose kept entries are given points
    // at, edited where it lies; its entries go when it is removed.
    void edit_thumbnail(std::vector<std::string>& kept) {
        const auto find = [&](uint16_t number) {
            return std::find_if(kept.begin(), kept.end(), [&](const std::string& entry) {
                return load_u16(entry, 0, o_) == number;
            });
        };
        // An offset or length read as exiftool reads it; false for another
        // type or count.
        const auto value = [&](const std::string& entry, uint32_t& v) {
            const uint16_t type = load_u16(entry, 2, o_);
            if (load_u32(entry, 4, o_) != 1) return false;
            v = type == kTypeLong ? load_u32(entry, 8, o_) : load_u16(entry, 8, o_);
            return type == kTypeLong || type == kTypeShort;
        };
        auto at_entry = find(kTagThumbnailOffset);
        if (at_entry == kept.end()) return;
        auto length_entry = find(kTagThumbnailLength);
        uint32_t offset = 0, length = 0;
        const bool found = length_entry != kept.end() && value(*at_entry, offset) &&
                           value(*length_entry, length) && offset >= 8 && offset <= d_.size() &&
                           d_.size() - offset >= length;
        std::optional<std::string> edited;
        if (found) edited = e_.edit_thumbnail(std::string_view(d_).substr(offset, length));
        if (edited && edited->size() <= length) {
            std::memcpy(d_.data() + offset, edited->data(), edited->size());
            std::memset(d_.data() + offset + edited->size(), 0, length - edited->size());
            std::string v;
            if (load_u16(*length_entry, 2, o_) == kTypeLong) {
                store_u32(v, static_cast<uint32_t>(edited->size()), o_);
            } else {
                store_u16(v, static_cast<uint16_t>(edited->size()), o_);
                store_u16(v, 0, o_);
            }
            length_entry->replace(8, 4, v);
            return;
        }
        if (found) blank(offset, length);
        kept.erase(at_entry);
        length_entry = find(kTagThumbnailLength);
        if (length_entry != kept.end()) kept.erase(length_entry);
    }

    std::string& d_;
    ByteOrder o_;
    const InPlaceEdit& e_;
    std::vector<uint32_t> visited_;
    int resolution_found_ = 0;
    bool sizes_fit_ = true;
    bool carrier_grew_ = false;
    bool damaged_ = false;
};

}  // namespace

uint32_t type_size(uint16_t type) {
    switch (type) {
        case 1:  // BYTE
        case 2:  // ASCII
        case 6:  // SBYTE
        case 7:  // UNDEFINED
            return 1;
        case 3:  // SHORT
        case 8:  // SSHORT
            return 2;
        case 4:   // LONG
        case 9:   // SLONG
        case 11:  // FLOAT
        case 13:  // IFD
            return 4;
        case 5:   // RATIONAL
        case 10:  // SRATIONAL
        case 12:  // DOUBLE
            return 8;
        default:
            return 0;
    }
}

const Tag* Block::find(uint16_t number) const {
    for (const auto& t : tags)
        if (t.number == number) return &t;
    return nullptr;
}

std::optional<uint16_t> Block::u16(const Tag& tag) const {
    if (tag.value.size() < 2) return std::nullopt;
    return load_u16(tag.value, 0, order);
}

std::string Block::encode_u16(uint16_t v) const {
    std::string s;
    store_u16(s, v, order);
    return s;
}

std::string Block::encode_u32(uint32_t v) const {
    std::string s;
    store_u32(s, v, order);
    return s;
}

void Block::set_u16(Ifd ifd, uint16_t number, uint16_t value) {
    Tag t{number, kTypeShort, 1, encode_u16(value), ifd};
    for (auto& existing : tags) {
        if (existing.number == number && existing.ifd == ifd) {
            existing = std::move(t);
            return;
        }
    }
    add(std::move(t));
}

void Block::add(Tag tag) {
    auto ensure_link = [&](Ifd parent, uint16_t number) {
        for (const auto& t : tags)
            if (t.ifd == parent && t.number == number) return;
        tags.push_back(Tag{number, kTypeLong, 1, encode_u32(0), parent});
    };
    if (tag.ifd == Ifd::Exif || tag.ifd == Ifd::Interop) ensure_link(Ifd::Primary, kTagExifLink);
    if (tag.ifd == Ifd::Interop) ensure_link(Ifd::Exif, kTagInteropLink);
    if (tag.ifd == Ifd::Gps) ensure_link(Ifd::Primary, kTagGpsLink);
    tags.push_back(std::move(tag));
}

void Block::remove(uint16_t number) {
    std::array<bool, 4> gone{};
    if (number == kTagExifLink) gone[size_t(Ifd::Exif)] = gone[size_t(Ifd::Interop)] = true;
    if (number == kTagInteropLink) gone[size_t(Ifd::Interop)] = true;
    if (number == kTagGpsLink) gone[size_t(Ifd::Gps)] = true;
    std::erase_if(
        tags, [&](const Tag& t) { return t.number == number || gone[static_cast<size_t>(t.ifd)]; });
}

std::expected<Block, std::string> parse_block(std::string_view bytes) {
    return parse_tree(bytes, nullptr);
}

namespace {

// Writes the block's directories, then the thumbnail's when given.
std::string write_block(const Block& block, const Thumbnail* thumbnail, bool* maker_note_left_out) {
    const ByteOrder o = block.order;
    std::array<std::vector<Entry>, 4> dirs;
    std::array<bool, 4> has_link{};
    for (const auto& t : block.tags) {
        auto& dir = dirs[static_cast<size_t>(t.ifd)];
        if (is_link_number(t.number)) {
            if (auto target = link_target(t.ifd, t.number)) has_link[size_t(*target)] = true;
            continue;
        }
        const uint32_t size = type_size(t.type);
        if (size == 0 || t.value.size() != uint64_t{t.count} * size) continue;
        const bool dup = std::any_of(dir.begin(), dir.end(),
                                     [&](const Entry& e) { return e.number == t.number; });
        if (!dup)
            dir.push_back({t.number, t.type, t.count, t.value, std::nullopt, t.source_offset});
    }
    const auto idx = [](Ifd i) { return static_cast<size_t>(i); };
    // A maker note read from a block keeps the offset it had there, since
    // many count their own offsets from the block's start: everything else
    // is laid out around it. One whose offset lies too far beyond the rest
    // is left out rather than written where its offsets point elsewhere.
    auto& exif_dir = dirs[idx(Ifd::Exif)];
    const auto note = std::find_if(exif_dir.begin(), exif_dir.end(), [](const Entry& e) {
        return e.number == kTagMakerNote && e.value.size() > 4 && e.source_offset >= 8;
    });
    const bool pin = note != exif_dir.end() && has_link[idx(Ifd::Exif)];
    const uint64_t pin_begin = pin ? note->source_offset : 0;
    const uint64_t pin_end = pin ? pin_begin + note->value.size() : 0;

    // The thumbnail's directory: its entries, then its offset and length.
    std::vector<Entry> thumb_dir;
    std::string thumb_length;
    if (thumbnail) {
        for (const auto& t : thumbnail->tags)
            if (type_size(t.type) != 0 && t.value.size() == uint64_t{t.count} * type_size(t.type))
                thumb_dir.push_back({t.number, t.type, t.count, t.value, std::nullopt});
        if (!thumbnail->jpeg.empty()) {
            thumb_dir.push_back({kTagThumbnailOffset, kTypeLong, 1, {}, std::nullopt});
            thumb_dir.back().thumbnail_at = true;
            store_u32(thumb_length, static_cast<uint32_t>(thumbnail->jpeg.size()), o);
            thumb_dir.push_back({kTagThumbnailLength, kTypeLong, 1, thumb_length, std::nullopt});
        }
        std::stable_sort(thumb_dir.begin(), thumb_dir.end(),
                         [](const Entry& a, const Entry& b) { return a.number < b.number; });
    }
    const bool thumb_written = !thumb_dir.empty();
    uint32_t thumb_offset = 0;
    uint64_t jpeg_at = 0;

    std::array<bool, 4> written{};
    std::array<uint32_t, 4> offset{};
    static constexpr std::array<Ifd, 4> kOrder = {Ifd::Primary, Ifd::Exif, Ifd::Interop, Ifd::Gps};
    uint64_t pos = 8;
    // Lays the block out, the maker note at its old offset when `pinned`;
    // returns where the data ends.
    const auto lay_out = [&](bool pinned) {
        written = {};
        written[idx(Ifd::Primary)] = true;
        written[idx(Ifd::Interop)] = has_link[idx(Ifd::Exif)] && has_link[idx(Ifd::Interop)] &&
                                     !dirs[idx(Ifd::Interop)].empty();
        written[idx(Ifd::Exif)] = has_link[idx(Ifd::Exif)] &&
                                  (!dirs[idx(Ifd::Exif)].empty() || written[idx(Ifd::Interop)]);
        written[idx(Ifd::Gps)] = has_link[idx(Ifd::Gps)] && !dirs[idx(Ifd::Gps)].empty();
        for (auto& dir : dirs)
            std::erase_if(dir, [](const Entry& e) { return e.link.has_value(); });
        const auto add_link = [&](Ifd parent, uint16_t number, Ifd target) {
            if (written[idx(target)])
                dirs[idx(parent)].push_back({number, kTypeLong, 1, {}, target});
        };
        add_link(Ifd::Primary, kTagExifLink, Ifd::Exif);
        add_link(Ifd::Primary, kTagGpsLink, Ifd::Gps);
        add_link(Ifd::Exif, kTagInteropLink, Ifd::Interop);
        const auto take = [&](uint64_t size) {
            if (pinned && pos < pin_end && pos + size > pin_begin)
                pos = (pin_end + 1) & ~uint64_t{1};
            const uint64_t at = pos;
            pos = (pos + size + 1) & ~uint64_t{1};
            return at;
        };
        pos = 8;
        for (Ifd i : kOrder) {
            auto& dir = dirs[idx(i)];
            if (!written[idx(i)]) continue;
            std::stable_sort(dir.begin(), dir.end(),
                             [](const Entry& a, const Entry& b) { return a.number < b.number; });
            offset[idx(i)] = static_cast<uint32_t>(take(2 + 12 * uint64_t{dir.size()} + 4));
            for (auto& e : dir) {
                const bool maker_note = i == Ifd::Exif && e.number == kTagMakerNote;
                if (e.link || e.value.size() <= 4 || (maker_note && pinned)) continue;
                e.at = take(e.value.size());
            }
        }
        if (thumb_written) {
            thumb_offset = static_cast<uint32_t>(take(2 + 12 * uint64_t{thumb_dir.size()} + 4));
            for (auto& e : thumb_dir)
                if (e.value.size() > 4) e.at = take(e.value.size());
            if (!thumbnail->jpeg.empty()) jpeg_at = take(thumbnail->jpeg.size());
        }
        if (!pinned) return pos;
        const auto it = std::find_if(exif_dir.begin(), exif_dir.end(),
                                     [](const Entry& e) { return e.number == kTagMakerNote; });
        if (it != exif_dir.end()) it->at = pin_begin;
        return std::max(pos, pin_end);
    };
    uint64_t size = lay_out(pin);
    const bool note_left_out = pin && pin_begin > pos + kMaxMakerNoteGap;
    if (note_left_out) {
        std::erase_if(exif_dir, [](const Entry& e) { return e.number == kTagMakerNote; });
        size = lay_out(false);
    }
    if (maker_note_left_out) *maker_note_left_out = note_left_out;

    std::string out(static_cast<size_t>(size), '\0');
    // Plain copies over bytes already there: GCC 12 warns (-Wrestrict, a
    // false positive) on same-length string::replace at -O3.
    const auto put = [&](uint64_t at, std::string_view b) {
        if (!b.empty()) std::memcpy(out.data() + at, b.data(), b.size());
    };
    const auto put16 = [&](uint64_t at, uint16_t v) {
        std::string b;
        store_u16(b, v, o);
        put(at, b);
    };
    const auto put32 = [&](uint64_t at, uint32_t v) {
        std::string b;
        store_u32(b, v, o);
        put(at, b);
    };
    put(0, o == ByteOrder::Little ? std::string_view("II*\0", 4) : std::string_view("MM\0*", 4));
    put32(4, offset[idx(Ifd::Primary)]);
    // A directory at `at`: its entries, the offset of the next one, then
    // the values that do not fit in an entry.
    const auto put_directory = [&](uint64_t at, const std::vector<Entry>& dir, uint32_t next) {
        put16(at, static_cast<uint16_t>(dir.size()));
        at += 2;
        for (const auto& e : dir) {
            put16(at, e.number);
            put16(at + 2, e.type);
            put32(at + 4, e.count);
            if (e.link)
                put32(at + 8, offset[idx(*e.link)]);
            else if (e.thumbnail_at)
                put32(at + 8, static_cast<uint32_t>(jpeg_at));
            else if (e.value.size() <= 4)
                put(at + 8, e.value);
            else
                put32(at + 8, static_cast<uint32_t>(e.at));
            at += 12;
        }
        put32(at, next);
        for (const auto& e : dir)
            if (!e.link && !e.thumbnail_at && e.value.size() > 4) put(e.at, e.value);
    };
    for (Ifd i : kOrder)
        if (written[idx(i)])
            put_directory(offset[idx(i)], dirs[idx(i)],
                          i == Ifd::Primary ? static_cast<uint32_t>(thumb_offset) : 0);
    if (thumb_written) {
        put_directory(thumb_offset, thumb_dir, 0);
        put(jpeg_at, thumbnail->jpeg);
    }
    return out;
}

}  // namespace

std::string serialise_block(const Block& block, bool* maker_note_left_out) {
    return write_block(block, nullptr, maker_note_left_out);
}

std::optional<std::string> rebuild_block(std::string_view bytes, bool* maker_note_left_out) {
    if (maker_note_left_out) *maker_note_left_out = false;
    Thumbnail thumbnail;
    auto block = parse_tree(bytes, &thumbnail);
    if (!block) return std::nullopt;
    return write_block(*block, &thumbnail, maker_note_left_out);
}

std::optional<std::string> edit_in_place(std::string_view bytes, const InPlaceEdit& edit) {
    auto parsed = parse_block(bytes);
    if (!parsed) return std::nullopt;
    std::string out(bytes);
    InPlaceEditor editor(out, parsed->order, edit);
    if (!editor.edit(load_u32(out, 4, parsed->order), Ifd::Primary, true)) return std::nullopt;
    if (!editor.complete()) return std::nullopt;
    return out;
}

}  // namespace zintavel::exif
