// The TIFF-structured EXIF block: parsing into an ordered tag list (the main
// directory, the Exif, GPS and interoperability directories) and writing a
// tag list back with freshly laid-out offsets.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/byte_order.hpp"

namespace zintavel::exif {

using zintavel::ByteOrder;

// The directory a tag lives in.
enum class Ifd : uint8_t { Primary, Exif, Gps, Interop };

// Tag numbers that the engine refers to.
inline constexpr uint16_t kTagOrientation = 0x0112;
inline constexpr uint16_t kTagModel = 0x0110;
inline constexpr uint16_t kTagDateTimeOriginal = 0x9003;
inline constexpr uint16_t kTagExifLink = 0x8769;
inline constexpr uint16_t kTagGpsLink = 0x8825;
inline constexpr uint16_t kTagInteropLink = 0xA005;
inline constexpr uint16_t kTagMakerNote = 0x927C;
inline constexpr uint16_t kTagPixelXDimension = 0xA002;
inline constexpr uint16_t kTagPixelYDimension = 0xA003;
// Tags whose value is another container: an XMP packet, IPTC datasets (the
// IPTC-NAA tag and the AFCP one), Photoshop resources.
inline constexpr uint16_t kTagXmp = 0x02BC;
inline constexpr uint16_t kTagIptc = 0x83BB;
inline constexpr uint16_t kTagAfcpIptc = 0x8568;
inline constexpr uint16_t kTagPhotoshop = 0x8649;

constexpr bool is_carrier_tag(uint16_t number) {
    return number == kTagXmp || number == kTagIptc || number == kTagAfcpIptc ||
           number == kTagPhotoshop;
}

// TIFF field types.
inline constexpr uint16_t kTypeByte = 1;
inline constexpr uint16_t kTypeAscii = 2;
inline constexpr uint16_t kTypeShort = 3;
inline constexpr uint16_t kTypeLong = 4;
inline constexpr uint16_t kTypeUndefined = 7;

// What an Exif-directory tag of this number states of a picture of this
// size: its width for PixelXDimension, its height for PixelYDimension, 0 for
// any other tag.
constexpr uint32_t picture_side(uint16_t number, uint32_t width, uint32_t height) {
    return number == kTagPixelXDimension ? width : number == kTagPixelYDimension ? height : 0;
}

// Bytes per value of a field type; 0 for a type this reader does not know.
uint32_t type_size(uint16_t type);

struct Tag {
    uint16_t number = 0;
    uint16_t type = 0;
    uint32_t count = 0;
    // count * type_size(type) bytes, in the block's byte order.
    std::string value;
    Ifd ifd = Ifd::Primary;
    // Where an out-of-line value sat in the block it was read from (0 when
    // unknown). A maker note is written back there when the layout allows,
    // since many hold offsets counted from the start of the block.
    uint32_t source_offset = 0;

    // Equal in content; where a value came from does not count.
    friend bool operator==(const Tag& a, const Tag& b) {
        return a.number == b.number && a.type == b.type && a.count == b.count &&
               a.value == b.value && a.ifd == b.ifd;
    }
};

struct Block {
    ByteOrder order = ByteOrder::Little;
    // File order: each directory's entries, the main directory first and
    // each sub-directory after the directory that links to it.
    std::vector<Tag> tags;

    // First tag with this number, in any directory.
    const Tag* find(uint16_t number) const;
    // First unsigned 16-bit value of a tag: a SHORT (or LONG that fits)
    // read in the block's byte order.
    std::optional<uint16_t> u16(const Tag& tag) const;
    // A SHORT tag with one value; replaces a tag of that number in the same
    // directory. A tag in a sub-directory gets that directory's link.
    void set_u16(Ifd ifd, uint16_t number, uint16_t value);
    // Appends a tag, adding the links of its directory when missing.
    void add(Tag tag);
    // Removes every tag with this number; a removed link takes its
    // directory (and that directory's own sub-directory) with it.
    void remove(uint16_t number);
    // The 16-bit / 32-bit encodings of a number in the block's byte order.
    std::string encode_u16(uint16_t v) const;
    std::string encode_u32(uint32_t v) const;
};

// Parses a block starting with the TIFF header ("II*\0" or "MM\0*"). The
// error text says why the block is unusable. Damaged parts below the main
// directory (a value or sub-directory out of range, a link loop) are dropped
// and the rest kept.
std::expected<Block, std::string> parse_block(std::string_view bytes);

// Writes a block: the header, then each directory followed by its values.
// Entries are sorted by number within a directory; a sub-directory is written
// when it has tags and its parent holds its link; tags whose value length
// does not match their type and count are left out. A maker note read from
// a block keeps its offset there (the rest is laid out around it), or is
// left out when that offset lies more than 64 KB beyond the rest; then
// `maker_note_left_out`, when given, is set (it is cleared otherwise).
std::string serialise_block(const Block& block, bool* maker_note_left_out = nullptr);

// The block laid out anew by serialise_block's rules, its thumbnail
// directory and JPEG thumbnail after the rest: nothing else of `bytes` is
// carried, neither bytes no entry points at nor room left by removed values.
// Nullopt when it cannot be parsed.
std::optional<std::string> rebuild_block(std::string_view bytes,
                                         bool* maker_note_left_out = nullptr);

// Edits that leave every kept byte where it was, so offsets held inside
// values (maker notes counting from the block's start) stay right.
struct InPlaceEdit {
    // Tag numbers removed from every directory but the GPS one (whose
    // numbers mean other things); their entries go and their out-of-line
    // values are blanked. A removed link takes its directory.
    std::vector<uint16_t> remove;
    // Tag numbers removed from the GPS directory.
    std::vector<uint16_t> remove_gps;
    // A new value for an Orientation tag the main directory already has.
    std::optional<uint16_t> orientation;
    // The thumbnail directory and its image are removed.
    bool drop_thumbnail = false;
    // Resolution in dots per inch for the resolution tags (0: unchanged).
    uint32_t dpi = 0;
    // The picture's size for PixelXDimension and PixelYDimension, where the
    // Exif directory has them (0: unchanged).
    uint32_t width = 0, height = 0;
    // Applied to the value of each carrier tag (is_carrier_tag) in any
    // directory: the value to keep, no longer than before (its count shrinks
    // to fit), or nullopt to remove the tag.
    std::function<std::optional<std::string>(uint16_t number, std::string_view value)> edit_carried;
    // Applied to a JPEG thumbnail the main or thumbnail directory points at:
    // what replaces it where it is, no longer than before (its length tag
    // follows), or nullopt to remove the thumbnail.
    std::function<std::optional<std::string>(std::string_view jpeg)> edit_thumbnail;
};

// The block with the edit applied, the same size as before; nullopt when
// the block cannot be parsed, an edit needs a tag the block lacks, a value
// does not fit its tag's type, an edited carrier grew or a value to remove
// or edit lies partly outside the block (so it cannot be blanked there).
std::optional<std::string> edit_in_place(std::string_view bytes, const InPlaceEdit& edit);

}  // namespace zintavel::exif
