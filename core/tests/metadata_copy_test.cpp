// Selective rules on copied JPEGs as phones and cameras write them: several
// EXIF segments, images after the main one, maker notes that count offsets
// from the block's start, stray bytes between segments.
#include <gtest/gtest.h>

#include "carrier_fixtures.hpp"
#include "engine/image_task.hpp"
#include "exiftool_reader.hpp"
#include "image_fixtures.hpp"
#include "job_fixture.hpp"
#include "metadata/exif_block.hpp"
#include "metadata/jpeg_strip_stream.hpp"
#include "metadata/metadata.hpp"
#include "metadata/orientation.hpp"

namespace zintavel {
namespace {

namespace fs = std::filesystem;
using exif::Ifd;
using testing::jpeg_segment;
using testing::slurp;
using testing::spit;

constexpr uint16_t kMake = 0x010F, kGpsRef = 0x0001;

std::string exif_segment(const exif::Block& b) {
    return jpeg_segment(0xE1, std::string("Exif\0\0", 6) + exif::serialise_block(b));
}

exif::Block geotagged(const std::string& make) {
    exif::Block b{exif::ByteOrder::Little, {}};
    std::string text = make + '\0';
    b.add({kMake, exif::kTypeAscii, static_cast<uint32_t>(text.size()), text, Ifd::Primary});
    b.add({kGpsRef, exif::kTypeAscii, 2, std::string("N\0", 2), Ifd::Gps});
    return b;
}

// Every EXIF block in the header of the JPEG starting at `at`.
std::vector<std::string> exif_blocks(const std::string& d, size_t at = 0) {
    std::vector<std::string> out;
    size_t p = at + 2;
    while (p + 4 <= d.size() && static_cast<uint8_t>(d[p]) == 0xFF) {
        const uint8_t m = static_cast<uint8_t>(d[p + 1]);
        const size_t len =
            size_t{static_cast<uint8_t>(d[p + 2])} << 8 | static_cast<uint8_t>(d[p + 3]);
        if (m == 0xDA) break;
        if (m == 0xE1 && d.compare(p + 4, 6, std::string("Exif\0\0", 6)) == 0)
            out.push_back(d.substr(p + 10, len - 8));
        p += 2 + len;
    }
    return out;
}

class MetadataCopy : public testing::FreshDirTest {};

// Some writers repeat the EXIF segment; the location once stayed in the
// second one.
TEST_F(MetadataCopy, EveryExifSegmentLosesItsLocation) {
    const fs::path path = dir_ / "two.jpg";
    spit(path, testing::jpeg_with_segments(
                   testing::encode_jpeg(16, 12),
                   {exif_segment(geotagged("First")), exif_segment(geotagged("Second"))}));
    strip_selective_metadata(path, MetadataConfig::Custom{.strip_gps = true});
    const auto blocks = exif_blocks(slurp(path));
    ASSERT_EQ(blocks.size(), 2u);
    for (const auto& raw : blocks) {
        auto b = exif::parse_block(raw);
        ASSERT_TRUE(b);
        EXPECT_FALSE(b->find(kGpsRef));
        EXPECT_FALSE(b->find(exif::kTagGpsLink));
        EXPECT_TRUE(b->find(kMake));
    }
    EXPECT_TRUE(testing::decode(exif::Container::Jpeg, slurp(path)));
}

// A second image after the main one (a depth map, an MPF image) once kept
// its location under privacy.
TEST_F(MetadataCopy, ImagesAfterTheMainOneAreStrippedAndOtherTrailersDropped) {
    const std::string second =
        testing::jpeg_with_segments(testing::encode_jpeg(8, 8), {exif_segment(geotagged("Depth"))});
    const std::string main = testing::jpeg_with_segments(testing::encode_jpeg(16, 12),
                                                         {exif_segment(geotagged("Main"))});
    struct Case {
        const char* name;
        std::string trailer;
        MetadataConfig rule;
        bool trailer_image;  // a JPEG follows the main image afterwards
    };
    const Case cases[] = {
        {"image, privacy", second, MetadataConfig::Privacy{}, true},
        {"image, strip-gps", second, MetadataConfig::Custom{.strip_gps = true}, true},
        {"two images", second + second, MetadataConfig::Custom{.strip_gps = true}, true},
        {"unknown data", "vendor data N 48.1", MetadataConfig::Custom{.strip_gps = true}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = dir_ / "trailer.jpg";
        spit(path, main + c.trailer);
        strip_selective_metadata(path, c.rule);
        const std::string out = slurp(path);
        EXPECT_EQ(out.find("vendor data"), std::string::npos);
        const size_t next = out.find("\xFF\xD8\xFF", 2);
        EXPECT_EQ(next != std::string::npos, c.trailer_image);
        size_t images = 0;
        for (size_t at = 0; at != std::string::npos; at = out.find("\xFF\xD8\xFF", at + 2)) {
            ++images;
            for (const auto& raw : exif_blocks(out, at)) {
                auto b = exif::parse_block(raw);
                ASSERT_TRUE(b);
                EXPECT_FALSE(b->find(kGpsRef)) << "image " << images;
            }
        }
        EXPECT_EQ(images, 1 + (c.trailer_image ? c.trailer.size() / second.size() : 0));
        if (c.trailer_image) {
            EXPECT_TRUE(testing::decode(exif::Container::Jpeg, out.substr(next)));
        }
    }
}

// Images after the main one are taken one after another: a file made of
// many tiny ones once could have run the stack out.
TEST_F(MetadataCopy, ManyTrailingImagesAreTakenInTurn) {
    const std::string tiny("\xFF\xD8\xFF\xDA\x00\x02\xFF\xD9", 8);
    std::string trailer;
    for (int i = 0; i < 40000; ++i)
        trailer += tiny;
    const fs::path path = dir_ / "many.jpg";
    const std::string main = testing::jpeg_with_segments(testing::encode_jpeg(16, 12),
                                                         {exif_segment(geotagged("Main"))});
    spit(path, main + trailer);
    strip_selective_metadata(path, MetadataConfig::Custom{.strip_gps = true});
    const std::string out = slurp(path);
    EXPECT_TRUE(out.ends_with(trailer));
    const auto blocks = exif_blocks(out);
    ASSERT_EQ(blocks.size(), 1u);
    auto b = exif::parse_block(blocks[0]);
    ASSERT_TRUE(b);
    EXPECT_FALSE(b->find(kGpsRef));
}

// A Canon-style block: little-endian; the main directory holds Make and the
// links to the GPS and Exif directories; the Exif directory holds a maker
// note whose own entry points at its value by an offset counted from the
// block's start, then a user comment laid out after the maker note; a
// thumbnail directory follows. Offsets: main 8, Make 50, GPS 56, Exif 74,
// maker note 104 (its value at 122), comment 138, thumbnail directory 238,
// thumbnail 268.
constexpr uint32_t kMakerNoteAt = 104, kMakerValueAt = 122, kThumbDirAt = 238, kThumbAt = 268;
const std::string kImageType = "IMG:EOS 5D JPEG";  // 16 bytes with its NUL

std::string canon_block() {
    std::string d(280, '\0');
    const auto put16 = [&](size_t at, uint16_t v) {
        d[at] = static_cast<char>(v & 0xFF);
        d[at + 1] = static_cast<char>(v >> 8);
    };
    const auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            d[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    const auto entry = [&](size_t at, uint16_t tag, uint16_t type, uint32_t count, uint32_t v) {
        put16(at, tag);
        put16(at + 2, type);
        put32(at + 4, count);
        put32(at + 8, v);
    };
    d.replace(0, 4, std::string("II*\0", 4));
    put32(4, 8);
    put16(8, 3);
    entry(10, kMake, exif::kTypeAscii, 6, 50);
    entry(22, exif::kTagExifLink, exif::kTypeLong, 1, 74);
    entry(34, exif::kTagGpsLink, exif::kTypeLong, 1, 56);
    put32(46, kThumbDirAt);
    d.replace(50, 6, std::string("Canon\0", 6));
    put16(56, 1);
    entry(58, kGpsRef, exif::kTypeAscii, 2, 0);
    d[66] = 'N';
    put16(74, 2);
    entry(76, exif::kTagMakerNote, exif::kTypeUndefined, 34, kMakerNoteAt);
    entry(88, 0x9286, exif::kTypeUndefined, 100, 138);
    put16(kMakerNoteAt, 1);
    entry(kMakerNoteAt + 2, 0x0006, exif::kTypeAscii, 16, kMakerValueAt);
    d.replace(kMakerValueAt, 16, kImageType + '\0');
    d.replace(138, 100, std::string("ASCII\0\0\0", 8) + std::string(92, 'c'));
    put16(kThumbDirAt, 2);
    entry(kThumbDirAt + 2, 0x0201, exif::kTypeLong, 1, kThumbAt);
    entry(kThumbDirAt + 14, 0x0202, exif::kTypeLong, 1, 12);
    d.replace(kThumbAt, 12, "thumb pixels");
    return d;
}

// Removing the location once laid the block out anew and moved the maker
// note, whose offsets then pointed elsewhere.
TEST_F(MetadataCopy, MakerNotesStayWhereTheirOffsetsPoint) {
    const std::string block = canon_block();
    const fs::path path = dir_ / "canon.jpg";
    spit(path,
         testing::jpeg_with_segments(testing::encode_jpeg(16, 12),
                                     {jpeg_segment(0xE1, std::string("Exif\0\0", 6) + block)}));
    strip_selective_metadata(path, MetadataConfig::Custom{.strip_gps = true});
    const auto blocks = exif_blocks(slurp(path));
    ASSERT_EQ(blocks.size(), 1u);
    const std::string& out = blocks[0];
    auto b = exif::parse_block(out);
    ASSERT_TRUE(b);
    EXPECT_FALSE(b->find(kGpsRef));
    const exif::Tag* note = b->find(exif::kTagMakerNote);
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->source_offset, kMakerNoteAt);
    EXPECT_EQ(out.substr(kMakerValueAt, kImageType.size()), kImageType);
    // A copy keeps the thumbnail: its picture is unchanged.
    EXPECT_EQ(out.substr(kThumbAt, 12), "thumb pixels");

    // exiftool reads the maker note without moving its base.
    if (testing::have_exiftool()) {
        const std::string text = testing::exiftool_says("-a -G1 -s -Warning -CanonImageType", path);
        EXPECT_NE(text.find(kImageType), std::string::npos) << text;
        EXPECT_EQ(text.find("Adjusted MakerNotes"), std::string::npos) << text;
        EXPECT_EQ(text.find("maker notes offsets"), std::string::npos) << text;
    }
}

TEST_F(MetadataCopy, InPlaceEditsForReencodedOutputs) {
    const std::string block = canon_block();
    exif::InPlaceEdit e;
    e.remove = {exif::kTagGpsLink};
    e.drop_thumbnail = true;
    auto out = exif::edit_in_place(block, e);
    ASSERT_TRUE(out);
    ASSERT_EQ(out->size(), block.size());
    // The thumbnail's directory and picture are gone, the rest is in place.
    EXPECT_EQ(out->substr(46, 4), std::string(4, '\0'));
    EXPECT_EQ(out->substr(kThumbDirAt), std::string(block.size() - kThumbDirAt, '\0'));
    EXPECT_EQ(out->substr(kMakerNoteAt, 34), block.substr(kMakerNoteAt, 34));
    auto b = exif::parse_block(*out);
    ASSERT_TRUE(b);
    EXPECT_TRUE(b->find(kMake));
    EXPECT_FALSE(b->find(kGpsRef));
    // Density needs tags this block lacks: the caller lays it out anew.
    e.dpi = 300;
    EXPECT_FALSE(exif::edit_in_place(block, e));
}

// The longest run of zero bytes in `d`.
size_t longest_zero_run(std::string_view d) {
    size_t best = 0, run = 0;
    for (char c : d) {
        run = c == '\0' ? run + 1 : 0;
        best = std::max(best, run);
    }
    return best;
}

class RemovedValues : public testing::JobTest {};

// Removed values once stayed in the block: blanked maker notes and
// thumbnails as runs of zeros, a GPS directory linked from the Exif
// directory (its link went, its bytes stayed), and a camera's make and
// model in bytes no entry points at. Every output now writes the kept
// entries afresh and nothing else.
TEST_F(RemovedValues, NothingOfARemovedValueStaysInTheFile) {
    struct Source {
        const char* name;
        std::string block;
        // Bytes of values the rule removes, and of one it keeps.
        std::vector<std::string> removed;
        std::string kept;
    };
    const Source sources[] = {
        {"maker note and thumbnail", canon_block(), {"Canon", kImageType}, std::string(92, 'c')},
        {"stray GPS",
         testing::exif_with_stray_gps(),
         {testing::latitude_rationals(exif::ByteOrder::Little).substr(0, 16), "FLIR Systems",
          "FLIR E8", std::string(testing::kCity)},
         std::string(testing::kCopyright)},
    };
    struct Output {
        const char* name;
        std::optional<ImageFormat> format;
        std::optional<ResizeConfig> resize;
        exif::Container container;
    };
    const Output outputs[] = {
        {"copy", std::nullopt, std::nullopt, exif::Container::Jpeg},
        {"resized", std::nullopt, ResizeConfig::ByWidth{12}, exif::Container::Jpeg},
        {"webp", ImageFormat::WebP, std::nullopt, exif::Container::WebP},
    };
    for (const Source& s : sources) {
        const fs::path src = source(std::string(s.name) + ".jpg",
                                    testing::jpeg_with_segments(testing::encode_jpeg(24, 16),
                                                                {testing::exif_app1(s.block)}));
        for (const Output& o : outputs) {
            SCOPED_TRACE(std::string(s.name) + " to " + o.name);
            const ImageOutcome out = run(src, std::string(s.name) + "-" + o.name,
                                         MetadataConfig::Privacy{}, o.format, o.resize);
            ASSERT_FALSE(out.output_path.empty());
            const std::string bytes = slurp(out.output_path);
            for (const std::string& gone : s.removed)
                EXPECT_EQ(bytes.find(gone), std::string::npos) << gone;
            // The thumbnail goes with changed pixels only.
            EXPECT_EQ(bytes.find("thumb pixels") != std::string::npos,
                      s.block == canon_block() && !o.resize);
            auto block = exif::find_exif(bytes, o.container);
            ASSERT_TRUE(block);
            EXPECT_NE(block->find(s.kept), std::string::npos);
            // No room is left where removed values were.
            EXPECT_LT(longest_zero_run(*block), 12u);
            EXPECT_LT(block->size(), s.block.size());
        }
    }
}

// The decoder skips stray bytes between header segments with a warning;
// the EXIF reader once stopped there and lost the orientation.
TEST_F(MetadataCopy, StrayBytesBetweenSegmentsAreSkipped) {
    exif::Block b = geotagged("Canon");
    b.set_u16(Ifd::Primary, exif::kTagOrientation, 6);
    const std::string jpeg = testing::encode_jpeg(16, 12);
    // After the JFIF segment: SOI (2) + APP0.
    const size_t app0_end =
        4 + (size_t{static_cast<uint8_t>(jpeg[4])} << 8 | static_cast<uint8_t>(jpeg[5]));
    for (const std::string& stray :
         {std::string("\x00\x12\x34", 3), std::string("\xFF\x00junk", 6)}) {
        const fs::path path = dir_ / "stray.jpg";
        spit(path, jpeg.substr(0, app0_end) + stray + exif_segment(b) + jpeg.substr(app0_end));
        EXPECT_EQ(exif::read_orientation(path), 6);
        strip_selective_metadata(path, MetadataConfig::Custom{.strip_gps = true});
        const std::string out = slurp(path);
        auto raw = exif::find_exif(out, exif::Container::Jpeg);
        ASSERT_TRUE(raw);
        auto kept = exif::parse_block(*raw);
        ASSERT_TRUE(kept);
        EXPECT_FALSE(kept->find(kGpsRef));
        EXPECT_EQ(kept->u16(*kept->find(exif::kTagOrientation)), 6);
        EXPECT_TRUE(testing::decode(exif::Container::Jpeg, out));
    }
}

// The APP2 segment of a multi-picture index in either byte order: its TIFF
// header, one directory (version, number of images, the entries) and an
// entry per image (attributes, size, offset from the TIFF header).
std::string mpf_segment(bool little, const std::vector<std::pair<uint32_t, uint32_t>>& images) {
    std::string d = little ? std::string("II*\0", 4) : std::string("MM\0*", 4);
    const auto put = [&](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            d.push_back(static_cast<char>((v >> (8 * (little ? i : bytes - 1 - i))) & 0xFF));
    };
    const auto n = static_cast<uint32_t>(images.size());
    put(8, 4);
    put(3, 2);
    put(0xB000, 2), put(7, 2), put(4, 4), d += "0100";
    put(0xB001, 2), put(4, 2), put(1, 4), put(n, 4);
    put(0xB002, 2), put(7, 2), put(16 * n, 4), put(50, 4);
    put(0, 4);
    for (uint32_t i = 0; i < n; ++i) {
        put(i == 0 ? 0x20030000 : 0x00020002, 4);
        put(images[i].first, 4);
        put(images[i].second, 4);
        put(0, 4);
    }
    return jpeg_segment(0xE2, std::string("MPF\0", 4) + d);
}

// The index's entries as (size, offset), read from the first image.
std::vector<std::pair<uint32_t, uint32_t>> mpf_entries(const std::string& file, size_t& header) {
    header = file.find(std::string("MPF\0", 4)) + 4;
    const bool little = file[header] == 'I';
    const auto get = [&](size_t at) {
        uint32_t v = 0;
        for (size_t i = 0; i < 4; ++i)
            v = v << 8 | static_cast<uint8_t>(file[header + at + (little ? 3 - i : i)]);
        return v;
    };
    // The third directory entry holds the entries' length and place.
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (size_t i = 0, at = get(42); i < get(38) / 16; ++i, at += 16)
        out.emplace_back(get(at + 4), get(at + 8));
    return out;
}

// A multi-picture JPEG of `count` images, its index in the first, each
// image with a geotagged EXIF block and an IPTC block naming a city (which
// location rules remove).
std::string multi_picture(bool little, size_t count) {
    std::string iptc("\x1C\x02\x5A\x00\x06Zurich", 11);
    iptc = std::string(
               "Photoshop 3.0\0"
               "8BIM\x04\x04\0\0\0\0\0\x0B",
               26) +
           iptc + '\0';
    std::vector<std::string> images;
    for (size_t i = 1; i < count; ++i)
        images.push_back(testing::jpeg_with_segments(
            testing::encode_jpeg(8, 8),
            {exif_segment(geotagged("Other")), jpeg_segment(0xED, iptc)}));
    const auto first_with = [&](const std::vector<std::pair<uint32_t, uint32_t>>& entries) {
        return testing::jpeg_with_segments(
            testing::encode_jpeg(16, 12), {exif_segment(geotagged("Main")),
                                           mpf_segment(little, entries), jpeg_segment(0xED, iptc)});
    };
    std::vector<std::pair<uint32_t, uint32_t>> entries(count);
    std::string file = first_with(entries);
    const size_t header = file.find(std::string("MPF\0", 4)) + 4;
    entries[0].first = static_cast<uint32_t>(file.size());
    for (size_t i = 1; i < count; ++i) {
        entries[i] = {static_cast<uint32_t>(images[i - 1].size()),
                      static_cast<uint32_t>(file.size() - header)};
        file += images[i - 1];
    }
    file = first_with(entries);
    for (const auto& image : images)
        file += image;
    return file;
}

// A segment after the index once shrank under a location rule while the
// index kept its old offsets, and readers lost the images after the first.
TEST_F(MetadataCopy, MultiPictureIndexFollowsItsImages) {
    struct Case {
        const char* name;
        bool little;
        size_t images;
        MetadataConfig rule;
    };
    const Case cases[] = {
        {"privacy", false, 2, MetadataConfig::Privacy{}},
        {"strip-gps, little-endian", true, 2, MetadataConfig::Custom{.strip_gps = true}},
        {"three images", false, 3, MetadataConfig::Custom{.strip_gps = true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = multi_picture(c.little, c.images);
        const fs::path path = dir_ / "photo.jpg";
        spit(path, file);
        strip_selective_metadata(path, c.rule);
        const std::string out = slurp(path);
        ASSERT_LT(out.size(), file.size());
        EXPECT_EQ(out.find("Zurich"), std::string::npos);
        std::vector<size_t> starts;
        for (size_t at = 0; at != std::string::npos; at = out.find("\xFF\xD8\xFF", at + 2))
            starts.push_back(at);
        ASSERT_EQ(starts.size(), c.images);
        starts.push_back(out.size());
        size_t out_header = 0;
        const auto got = mpf_entries(out, out_header);
        ASSERT_EQ(got.size(), c.images);
        for (size_t i = 0; i < c.images; ++i) {
            EXPECT_EQ(got[i].first, starts[i + 1] - starts[i]) << "image " << i;
            EXPECT_EQ(got[i].second, i == 0 ? 0 : starts[i] - out_header) << "image " << i;
        }
        // exiftool finds the images after the first.
        if (testing::have_exiftool()) {
            const std::string text =
                testing::exiftool_says("-a -G1 -s -ee -Warning -Error -MPImage2", path);
            EXPECT_NE(text.find("MPImage2"), std::string::npos) << text;
            EXPECT_EQ(text.find("Error"), std::string::npos) << text;
            EXPECT_EQ(text.find("Warning"), std::string::npos) << text;
        }
    }
}

// A copy is edited as it streams, its headers one by one and its scan
// data passed through, in memory bounded whatever the file's size (the
// whole file was once held, twice). It writes the very bytes the edit of
// the whole file in memory writes, whatever pieces the source comes in.
TEST_F(MetadataCopy, StreamedCopyWritesWhatTheWholeFileEditWrites) {
    const std::string main = testing::jpeg_with_segments(testing::encode_jpeg(16, 12),
                                                         {exif_segment(geotagged("Main"))});
    const std::string second =
        testing::jpeg_with_segments(testing::encode_jpeg(8, 8), {exif_segment(geotagged("Depth"))});
    const std::string jpeg = testing::encode_jpeg(16, 12);
    const size_t app0_end =
        4 + (size_t{static_cast<uint8_t>(jpeg[4])} << 8 | static_cast<uint8_t>(jpeg[5]));
    std::string tiny_images;
    for (int i = 0; i < 3000; ++i)
        tiny_images += std::string("\xFF\xD8\xFF\xDA\x00\x02\xFF\xD9", 8);
    const size_t second_scan = second.find("\xFF\xDA");
    // APP segments and comments between scans, behind fill bytes, one after
    // a kept segment whose last byte looks like a fill byte.
    const std::string between_scans = std::string("\xFF\xDD\x00\x04\x00\xFF", 6) + "\xFF\xFF" +
                                      exif_segment(geotagged("BetweenScans")) +
                                      jpeg_segment(0xFE, "BetweenScans") + "\xFF\xD9";
    const std::string scans = jpeg.substr(0, jpeg.size() - 2) + between_scans;
    const std::string second_scans = second.substr(0, second.size() - 2) + between_scans;
    const std::pair<const char*, std::string> files[] = {
        {"multi-picture, little-endian", multi_picture(true, 3)},
        {"multi-picture, big-endian", multi_picture(false, 2)},
        {"trailing image and vendor data", main + second + "vendor data N 48.1"},
        {"many tiny trailing images", main + tiny_images},
        {"trailing image cut in its data", main + second.substr(0, second.size() - 5)},
        {"trailing image cut in its header", main + second.substr(0, second_scan - 3)},
        {"stray bytes between segments", jpeg.substr(0, app0_end) + std::string("\x00\x12\x34", 3) +
                                             exif_segment(geotagged("Canon")) +
                                             jpeg.substr(app0_end)},
        {"segments between scans", scans},
        {"trailing image with segments between scans", main + second_scans},
        {"trailing image cut in a segment between scans",
         main + second_scans.substr(0, second_scans.size() - 20)},
        {"trailing image cut in a marker between scans",
         main + second_scans.substr(0, second_scans.size() - between_scans.size() + 9)},
        {"maker notes",
         testing::jpeg_with_segments(
             jpeg, {jpeg_segment(0xE1, std::string("Exif\0\0", 6) + canon_block())})},
    };
    const std::pair<const char*, MetadataConfig> rules[] = {
        {"strip-all", MetadataConfig::StripAll{}},
        {"privacy", MetadataConfig::Privacy{}},
        {"strip-gps", MetadataConfig::Custom{.strip_gps = true}}};
    for (const auto& [name, file] : files) {
        for (const auto& [rule_name, rule] : rules) {
            std::string whole = file;
            ASSERT_TRUE(rule.is<MetadataConfig::StripAll>()
                            ? strip_all_metadata(whole, exif::Container::Jpeg)
                            : strip_selective_metadata(whole, exif::Container::Jpeg, rule));
            // What sits between scans is read by no rule, so it goes.
            EXPECT_EQ(whole.find("BetweenScans"), std::string::npos) << name << ", " << rule_name;
            for (const size_t piece : {size_t{1}, size_t{13}, size_t{4096}, file.size()}) {
                SCOPED_TRACE(std::string(name) + ", " + rule_name + ", pieces of " +
                             std::to_string(piece));
                std::string out;
                JpegStripStream edit(rule, {[&](std::string_view b) {
                                                out.append(b);
                                                return std::error_code();
                                            },
                                            [&](uint64_t at, std::string_view b) {
                                                out.replace(at, b.size(), b);
                                                return std::error_code();
                                            }});
                auto status = JpegStripStream::Status::More;
                for (size_t at = 0; at < file.size() && status == JpegStripStream::Status::More;
                     at += piece)
                    status = edit.take(std::string_view(file).substr(at, piece));
                EXPECT_EQ(edit.finish(), JpegStripStream::Status::Done);
                EXPECT_TRUE(out == whole) << out.size() << " bytes, not " << whole.size();
            }
        }
    }
    // The main image cut short in its header fails, as its copy must not be
    // written; one that stops in its scan data gets the end marker it may
    // lack (the copy asks the decoder whether only that was missing).
    const size_t sos = main.find("\xFF\xDA");
    for (const size_t cut : {main.size() - sos - 3, size_t{1}, size_t{2}}) {
        std::string out;
        JpegStripStream edit(MetadataConfig::Privacy{},
                             {[&](std::string_view b) {
                                  out.append(b);
                                  return std::error_code();
                              },
                              [](uint64_t, std::string_view) { return std::error_code(); }});
        edit.take(std::string_view(main).substr(0, main.size() - cut));
        const bool in_data = cut <= 2;
        EXPECT_EQ(edit.finish(),
                  in_data ? JpegStripStream::Status::Done : JpegStripStream::Status::Damaged)
            << cut;
        EXPECT_EQ(edit.end_added(), in_data) << cut;
        if (in_data) {
            std::string whole = main;
            ASSERT_TRUE(
                strip_selective_metadata(whole, exif::Container::Jpeg, MetadataConfig::Privacy{}));
            // After the fill byte a cut inside the end marker leaves.
            EXPECT_TRUE(out == whole.substr(0, whole.size() - 2) +
                                   main.substr(main.size() - 2, 2 - cut) + "\xFF\xD9")
                << cut;
        }
    }
}

}  // namespace
}  // namespace zintavel
