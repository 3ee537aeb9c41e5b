/*
 * Tests the Exif block reader and writer. RawFixture lays out TIFF bytes by hand, parse_block
 * turns them into a Block, and the tests check its tags, their order and the find/u16 lookups in
 * both byte orders. serialise_block output is parsed again to check that tags survive a round trip
 * and that writing is stable. Further cases check that bad headers are refused, that broken
 * entries or links are dropped while the rest is kept, and that shared values are not multiplied.
 * They also cover removing a link, maker-note placement, and tags whose length does not match
 * their count or type.
 */
#include "metadata/exif_block.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace zintavel::exif {
namespace {

// A hand-laid TIFF block: main directory at 8 with Make (out of line),
// Orientation 6, the Exif link (100) and the GPS link (140); the Exif
// directory holds DateTimeOriginal (out of line at 200), the GPS directory
// GPSLatitudeRef "N".
struct RawFixture {
    // Each test overrides at most one of these defaults to damage one spot. The defaults describe
    // a valid block.
    ByteOrder order;
    // Only the pointer in the Make entry moves. "Canon" is always written at 80, so any other
    // value points at unrelated bytes.
    uint32_t make_offset = 80;
    uint32_t exif_link = 100;
    uint32_t gps_link = 140;
    uint16_t main_count = 4;
    uint16_t make_type = kTypeAscii;
    uint32_t make_count = 6;

    // Builds 220 bytes: header at 0, main count at 8, entries at 10/22/34/46, a zero
    // next-directory pointer at 58, Make text at 80, Exif directory at 100, GPS directory at 140
    // and the date at 200–219.
    std::string bytes() const {
        std::string d(220, '\0');
        auto put16 = [&](size_t at, uint16_t v) {
            // For example, 0x010F is written as 0F 01 in little-endian order and 01 0F in
            // big-endian order.
            d[at] = static_cast<char>(order == ByteOrder::Little ? v & 0xFF : v >> 8);
            d[at + 1] = static_cast<char>(order == ByteOrder::Little ? v >> 8 : v & 0xFF);
        };
        auto put32 = [&](size_t at, uint32_t v) {
            for (int i = 0; i < 4; ++i) {
                // When i is 0, little-endian order writes bits 0–7 and big-endian order writes
                // bits 24–31.
                const int shift = order == ByteOrder::Little ? 8 * i : 8 * (3 - i);
                d[at + i] = static_cast<char>((v >> shift) & 0xFF);
            }
        };
        // Each 12-byte entry holds a tag (2 bytes), a type (2), a count (4), and then an inline
        // value or an offset (4).
        auto entry = [&](size_t at, uint16_t tag, uint16_t type, uint32_t count, uint32_t v) {
            put16(at, tag);
            put16(at + 2, type);
            put32(at + 4, count);
            put32(at + 8, v);
        };
        d.replace(0, 4,
                  order == ByteOrder::Little ? std::string("II*\0", 4) : std::string("MM\0*", 4));
        // This is the offset of the main directory, which follows the 8-byte header directly.
        put32(4, 8);
        put16(8, main_count);
        entry(10, 0x010F, make_type, make_count, make_offset);
        // The value field at 30 is written as a zero LONG first. put16 then overwrites its first
        // two bytes.
        entry(22, kTagOrientation, kTypeShort, 1, 0);
        put16(30, 6);  // a SHORT sits in the first two bytes of the value field
        entry(34, kTagExifLink, kTypeLong, 1, exif_link);
        entry(46, kTagGpsLink, kTypeLong, 1, gps_link);
        d.replace(80, 6, std::string("Canon\0", 6));
        put16(100, 1);
        entry(102, kTagDateTimeOriginal, kTypeAscii, 20, 200);
        put16(140, 1);
        // Two ASCII bytes fit in the value field at 142+8=150, so 'N' goes there and byte 151
        // stays zero.
        entry(142, 0x0001, kTypeAscii, 2, 0);
        d[150] = 'N';
        // These 20 bytes end exactly at 220, the last byte of the block.
        d.replace(200, 20, std::string("2024:03:15 14:22:01\0", 20));
        return d;
    }
};

// Reduces the tags to (directory, number) pairs in stored order, so the expected order can be
// compared in one step.
std::vector<std::pair<Ifd, uint16_t>> shape(const Block& b) {
    std::vector<std::pair<Ifd, uint16_t>> out;
    for (const auto& t : b.tags)
        out.emplace_back(t.ifd, t.number);
    return out;
}

class ByteOrders : public ::testing::TestWithParam<ByteOrder> {};
// Every TEST_P below runs once with each byte order.
INSTANTIATE_TEST_SUITE_P(Exif, ByteOrders, ::testing::Values(ByteOrder::Little, ByteOrder::Big));

TEST_P(ByteOrders, ParsesDirectoriesInFileOrder) {
    auto b = parse_block(RawFixture{GetParam()}.bytes());
    ASSERT_TRUE(b) << b.error();
    EXPECT_EQ(b->order, GetParam());
    using P = std::pair<Ifd, uint16_t>;
    // The link tags stay in the list as ordinary tags. Directories follow in file order: main,
    // then Exif, then GPS.
    EXPECT_EQ(shape(*b), (std::vector<P>{{Ifd::Primary, 0x010F},
                                         {Ifd::Primary, kTagOrientation},
                                         {Ifd::Primary, kTagExifLink},
                                         {Ifd::Primary, kTagGpsLink},
                                         {Ifd::Exif, kTagDateTimeOriginal},
                                         {Ifd::Gps, 0x0001}}));
    EXPECT_EQ(b->find(0x010F)->value, std::string("Canon\0", 6));
    // u16 decodes the value in the block's own byte order, so the result is 6 for both parameters.
    EXPECT_EQ(b->u16(*b->find(kTagOrientation)), 6);
    EXPECT_EQ(b->find(kTagDateTimeOriginal)->value, std::string("2024:03:15 14:22:01\0", 20));
    EXPECT_EQ(b->find(0x0001)->value, std::string("N\0", 2));
}

TEST_P(ByteOrders, SerialiseThenParseKeepsEveryTag) {
    auto first = parse_block(RawFixture{GetParam()}.bytes());
    ASSERT_TRUE(first);
    const std::string written = serialise_block(*first);
    auto again = parse_block(written);
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(again->order, GetParam());
    // Links are rewritten with new offsets; everything else is identical.
    auto plain = [](const Block& b) {
        // Keying by (directory, number) ignores order. The links are left out because their values
        // are offsets that the writer recomputes.
        std::map<std::pair<Ifd, uint16_t>, Tag> m;
        for (const auto& t : b.tags)
            if (t.number != kTagExifLink && t.number != kTagGpsLink) m[{t.ifd, t.number}] = t;
        return m;
    };
    EXPECT_EQ(plain(*again), plain(*first));
    // Writing a block that was read back gives the same bytes, so the layout is deterministic.
    EXPECT_EQ(serialise_block(*again), written);
}

TEST_P(ByteOrders, BuiltBlockRoundTripsWithAllDirectories) {
    // This starts with no tags at all, only a byte order.
    Block b{GetParam(), {}};
    b.set_u16(Ifd::Primary, kTagOrientation, 8);
    b.add({0x0110, kTypeAscii, 7, std::string("Model\0\0", 7), Ifd::Primary});
    b.add({0x927C, kTypeUndefined, 9, "makernote", Ifd::Exif});
    b.add({0x0002, kTypeShort, 1, b.encode_u16(100), Ifd::Interop});
    // Type 5 with count 3 carries 8 bytes per value, so the value must be exactly 24 bytes.
    b.add({0x0002, 5, 3, std::string(24, '\x01'), Ifd::Gps});
    const std::string bytes = serialise_block(b);
    auto back = parse_block(bytes);
    ASSERT_TRUE(back) << back.error();
    for (const auto& t : b.tags) {
        // Links are skipped because their values are offsets that depend on the layout.
        if (t.number == kTagExifLink || t.number == kTagGpsLink || t.number == kTagInteropLink)
            continue;
        auto it = std::find_if(back->tags.begin(), back->tags.end(), [&](const Tag& x) {
            return x.number == t.number && x.ifd == t.ifd;
        });
        ASSERT_NE(it, back->tags.end()) << t.number;
        // Type, count and value must all match, not just the tag's presence.
        EXPECT_EQ(*it, t);
    }
    EXPECT_EQ(back->u16(*back->find(kTagOrientation)), 8);
    // Values out of line start at even offsets, as TIFF readers expect.
    EXPECT_EQ(bytes.size() % 2, 0u);
}

TEST(ExifBlock, UnusableBlocksAreRefused) {
    RawFixture le{ByteOrder::Little};
    std::string bad_header = le.bytes();
    // Byte 2 is the first byte of the little-endian magic '*'.
    bad_header[2] = '+';
    // Four entries need bytes 10–57, so cutting at 40 loses part of the main directory.
    std::string short_main = le.bytes().substr(0, 40);
    std::string main_beyond = le.bytes();
    // The low byte of the little-endian offset becomes 0xF0, so the main directory is said to
    // start at 240, past the 220-byte end.
    main_beyond[4] = '\xF0';
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "empty"},
        {"II*\0", "shorter than a header"},
        {bad_header, "bad magic number"},
        {short_main, "main directory entries past the end"},
        {main_beyond, "main directory offset past the end"},
    };
    for (const auto& [bytes, what] : cases)
        EXPECT_FALSE(parse_block(bytes)) << what;
}

TEST(ExifBlock, DamagedPartsAreDroppedAndTheRestKept) {
    struct Case {
        const char* what;
        RawFixture fx;
        std::vector<uint16_t> missing;
    };
    const auto L = ByteOrder::Little;
    const std::vector<Case> cases = {
        {"value offset past the end", {.order = L, .make_offset = 216}, {0x010F}},
        {"count overflowing 32 bits",
         {.order = L, .make_type = 12, .make_count = 0x20000001},
         {0x010F}},
        {"unknown field type", {.order = L, .make_type = 99}, {0x010F}},
        {"Exif link past the end",
         {.order = L, .exif_link = 5000},
         {kTagExifLink, kTagDateTimeOriginal}},
        {"Exif link looping to the main directory",
         {.order = L, .exif_link = 8},
         {kTagExifLink, kTagDateTimeOriginal}},
        {"GPS link to the Exif directory", {.order = L, .gps_link = 100}, {kTagGpsLink, 0x0001}},
        {"GPS link into the header", {.order = L, .gps_link = 2}, {kTagGpsLink, 0x0001}},
    };
    for (const auto& c : cases) {
        auto b = parse_block(c.fx.bytes());
        ASSERT_TRUE(b) << c.what;
        for (uint16_t n : c.missing)
            EXPECT_EQ(b->find(n), nullptr) << c.what << " tag " << n;
        // Orientation sits in the main directory and must survive every case.
        EXPECT_TRUE(b->find(kTagOrientation)) << c.what;
        // Whatever survived must write and read back cleanly.
        auto again = parse_block(serialise_block(*b));
        ASSERT_TRUE(again) << c.what;
        // Nothing may be lost or gained when the surviving tags are written and read back.
        EXPECT_EQ(again->tags.size(), b->tags.size()) << c.what;
    }
}

// Entries pointing at the same bytes again and again once made a block of
// a few KB parse (and write back) as megabytes: what a block's values hold
// together never exceeds the block.
TEST(ExifBlock, EntriesSharingTheirValueCannotMultiplyIt) {
    constexpr uint16_t kEntries = 200;
    constexpr uint32_t kValue = 4000;
    // 8 + 2 + 2400 + 4 = 2414 is the first byte after the header, the count, 200 entries and the
    // next-directory pointer.
    const uint32_t value_at = 8 + 2 + 12 * kEntries + 4;
    // Little-endian header whose main directory is at 8.
    std::string d("II*\0\x08\0\0\0", 8);
    // Writes v little-endian, one byte at a time.
    const auto put = [&](uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            d.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    put(kEntries, 2);
    // Every entry claims the same 4000 bytes, which would add up to 800000 bytes if each were
    // copied.
    for (uint16_t i = 0; i < kEntries; ++i) {
        put(0xC000 + i, 2);  // private tags, in order
        put(kTypeUndefined, 2);
        put(kValue, 4);
        put(value_at, 4);
    }
    // A zero next-directory pointer ends the chain.
    put(0, 4);
    d.append(kValue, 'v');
    auto b = parse_block(d);
    ASSERT_TRUE(b);
    size_t held = 0;
    for (const Tag& t : b->tags)
        held += t.value.size();
    // d is 6414 bytes, so the values together may hold at most that many.
    EXPECT_LE(held, d.size());
    ASSERT_TRUE(b->find(0xC000));
    // The first entry still gets the full value, even though duplicates are limited.
    EXPECT_EQ(b->find(0xC000)->value, std::string(kValue, 'v'));
    EXPECT_LE(serialise_block(*b).size(), d.size());
}

TEST(ExifBlock, RemovingALinkRemovesItsDirectory) {
    auto b = parse_block(RawFixture{ByteOrder::Big}.bytes());
    ASSERT_TRUE(b);
    // The big-endian fixture is used here, and the GPS entry disappears from the block as soon as
    // its link goes.
    b->remove(kTagGpsLink);
    EXPECT_EQ(b->find(0x0001), nullptr);
    auto back = parse_block(serialise_block(*b));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->find(kTagGpsLink), nullptr);
    // Removing the GPS link leaves the Exif directory untouched.
    EXPECT_TRUE(back->find(kTagDateTimeOriginal));

    // A directory whose link is missing is not written at all.
    Block orphan{ByteOrder::Little, {{0x0001, kTypeAscii, 2, std::string("N\0", 2), Ifd::Gps}}};
    auto parsed = parse_block(serialise_block(orphan));
    ASSERT_TRUE(parsed);
    EXPECT_TRUE(parsed->tags.empty());
}

// Maker notes often hold offsets counted from the block start, so a rewrite
// keeps them where they were, laying the rest out around them; one that
// would sit far beyond the rest is left out rather than moved (a moved one
// once gave readers wrong camera values).
TEST(ExifBlock, MakerNoteKeepsItsOffsetOrIsLeftOut) {
    struct Case {
        uint32_t source_offset;
        bool kept;
    };
    // 601 is an odd offset, 20 is a low offset, and 1000000 is far beyond any layout of these few
    // tags.
    const std::vector<Case> cases = {{600, true}, {601, true}, {20, true}, {1000000, false}};
    for (const auto& c : cases) {
        Block b{ByteOrder::Big, {}};
        b.add({0x010F, kTypeAscii, 6, std::string("Canon\0", 6), Ifd::Primary});
        Tag note{kTagMakerNote, kTypeUndefined, 9, "makernote", Ifd::Exif, c.source_offset};
        b.add(note);
        b.add({0xA434, kTypeAscii, 8, std::string("EF 50mm\0", 8), Ifd::Exif});
        b.add({0x0001, kTypeAscii, 2, std::string("N\0", 2), Ifd::Gps});
        bool left_out = c.kept;  // the wrong answer, to be overwritten
        // The optional second argument reports whether the maker note had to be left out.
        const std::string bytes = serialise_block(b, &left_out);
        EXPECT_EQ(left_out, !c.kept) << c.source_offset;
        auto back = parse_block(bytes);
        ASSERT_TRUE(back) << c.source_offset;
        const Tag* t = back->find(kTagMakerNote);
        ASSERT_EQ(t != nullptr, c.kept) << c.source_offset;
        if (t) {
            EXPECT_EQ(*t, note);
            // The note comes back at the offset it was given, not at one chosen by the writer.
            EXPECT_EQ(t->source_offset, c.source_offset);
        }
        // Even the far case produces a small block, because that note is left out rather than
        // padded to.
        EXPECT_LT(bytes.size(), 2000u);
        EXPECT_TRUE(back->find(0x010F) && back->find(0x0001) && back->find(0xA434))
            << c.source_offset;
        // Writing what was read places everything exactly as before.
        EXPECT_EQ(serialise_block(*back), bytes);
    }
}

TEST(ExifBlock, TagsWithInconsistentLengthsAreNotWritten) {
    Block b{ByteOrder::Little, {}};
    // The value is five bytes but the count claims ten.
    b.add({0x010F, kTypeAscii, 10, "short", Ifd::Primary});  // 5 bytes for 10 values
    b.add({0x0110, kTypeAscii, 5, "Model", Ifd::Primary});
    b.add({0x0131, 42, 1, "x", Ifd::Primary});  // unknown type
    auto back = parse_block(serialise_block(b));
    ASSERT_TRUE(back);
    // Only Model survives, because Make's length is inconsistent and type 42 is unknown.
    ASSERT_EQ(back->tags.size(), 1u);
    EXPECT_EQ(back->tags[0].number, 0x0110);
}

}  // namespace
}  // namespace zintavel::exif
