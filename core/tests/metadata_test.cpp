/*
 * Tests the metadata rules on files in place. They build a camera-shaped JPEG holding EXIF (in the
 * byte order given by the suite parameter), XMP, IPTC inside a Photoshop block, a comment, an ICC
 * profile and bytes after the image's end. They then run strip_selective_metadata,
 * strip_all_metadata, copy_metadata_from_source and keep_orientation_only on it and check which
 * tags and byte strings remain. tag_numbers flattens a parsed block into a set of numbers so that
 * expected and actual tags compare as sets. Each test writes into a fresh directory and removes it
 * afterwards.
 */
#include "metadata/metadata.hpp"

#include <gtest/gtest.h>

#include <set>

#include "image_fixtures.hpp"
#include "metadata/exif_file.hpp"

namespace zintavel {
namespace {

namespace fs = std::filesystem;
using exif::Block;
using exif::Ifd;
using exif::Tag;
using testing::jpeg_segment;
using testing::slurp;
using testing::spit;

// kProcessing and kGpsDop are both 0x000B: one sits in the main directory and one in the GPS
// directory, and only the kInGps flag in tag_numbers tells them apart.
constexpr uint16_t kMake = 0x010F, kModel = 0x0110, kSoftware = 0x0131, kDateTime = 0x0132,
                   kArtist = 0x013B, kCopyright = 0x8298, kExposure = 0x829A,
                   kDateOriginal = 0x9003, kMakerNote = 0x927C, kLensModel = 0xA434,
                   kGpsRef = 0x0001, kGpsLatitude = 0x0002, kXResolution = 0x011A,
                   kYResolution = 0x011B, kResolutionUnit = 0x0128, kProcessing = 0x000B,
                   kHostComputer = 0x013C, kUniqueModel = 0xC614, kXpAuthor = 0x9C9D,
                   kGpsDop = 0x000B;
// Marks a GPS directory's tag, whose numbers other directories use too.
constexpr uint32_t kInGps = 0x10000;

// The count includes the terminating NUL. For example, "Canon" becomes the value "Canon\0" with
// count 6.
Tag ascii(uint16_t n, std::string text, Ifd ifd = Ifd::Primary) {
    text.push_back('\0');
    return {n, exif::kTypeAscii, static_cast<uint32_t>(text.size()), text, ifd};
}

// A camera-shaped block: main directory, Exif directory with a MakerNote,
// GPS directory.
Block camera_block(exif::ByteOrder order) {
    // The block starts empty in the parameter's byte order, so every encode_u32 value below is
    // written in that order too.
    Block b{order, {}};
    b.set_u16(Ifd::Primary, exif::kTagOrientation, 6);
    for (auto t : {ascii(kMake, "Canon"), ascii(kModel, "EOS 5D"), ascii(kSoftware, "Firmware 1"),
                   ascii(kDateTime, "2024:03:15 14:22:01"), ascii(kArtist, "Jane Roe"),
                   ascii(kCopyright, "(c) Jane Roe")})
        b.add(t);
    // 72 dots per inch, as cameras write.
    for (uint16_t n : {kXResolution, kYResolution})
        b.add({n, 5, 1, b.encode_u32(72) + b.encode_u32(1), Ifd::Primary});
    // Resolution unit 2 goes with the 72/1 rationals above; the copy test expects it to survive
    // unchanged.
    b.set_u16(Ifd::Primary, kResolutionUnit, 2);
    // Type 5 is a rational of 8 bytes. The filler bytes are never read, because only the tag's
    // presence is checked.
    b.add({kExposure, 5, 1, std::string(8, '\x01'), Ifd::Exif});
    b.add(ascii(kDateOriginal, "2024:03:15 14:22:01", Ifd::Exif));
    // The count of 12 matches the length of "Canon secret". The maker note belongs to both the
    // camera and the software sets in the selective test.
    b.add({kMakerNote, exif::kTypeUndefined, 12, "Canon secret", Ifd::Exif});
    b.add(ascii(kLensModel, "EF 50mm", Ifd::Exif));
    b.add(ascii(kGpsRef, "N", Ifd::Gps));
    // Three rationals take 24 bytes. The filler value is only looked for by tag number, never
    // decoded.
    b.add({kGpsLatitude, 5, 3, std::string(24, '\x02'), Ifd::Gps});
    // Tags whose category was once missed: the processing software and
    // host computer, DNG's camera model, Windows' authors (UTF-16), and a
    // GPS tag sharing its number with the processing software.
    for (auto t : {ascii(kProcessing, "Raw Studio"), ascii(kHostComputer, "studio-pc"),
                   ascii(kUniqueModel, "Canon EOS 5D")})
        b.add(t);
    // "Jane" in UTF-16 little-endian plus a two-byte terminator makes 10 bytes, stored as type
    // byte in the main directory.
    b.add({kXpAuthor, exif::kTypeByte, 10, std::string("J\0a\0n\0e\0\0\0", 10), Ifd::Primary});
    // A second GPS tag with number 0x000B, so a rule that confuses directories would drop or keep
    // the processing software wrongly.
    b.add({kGpsDop, 5, 1, b.encode_u32(2) + b.encode_u32(1), Ifd::Gps});
    return b;
}

const std::string kXmp =
    R"(<?xpacket begin="" id="W5M0MpCehiHzreSzNTczkc9d"?>)"
    R"(<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF )"
    R"(xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#"><rdf:Description rdf:about="" )"
    R"(xmlns:exif="http://ns.adobe.com/exif/1.0/" xmlns:tiff="http://ns.adobe.com/tiff/1.0/" )"
    R"(xmlns:xmp="http://ns.adobe.com/xap/1.0/" xmlns:dc="http://purl.org/dc/elements/1.1/" )"
    R"(exif:GPSLatitude="48,51.5N" xmp:CreateDate="2024-03-15T14:22:01">)"
    R"(<tiff:Make>Canon</tiff:Make><exif:Model>RX100</exif:Model>)"
    R"(<dc:rights><rdf:Alt><rdf:li xml:lang="x-default">)"
    R"((c) Jane Roe</rdf:li></rdf:Alt></dc:rights></rdf:Description></rdf:RDF></x:xmpmeta>)"
    R"(<?xpacket end="w"?>)";

// A Photoshop resource block holding IPTC datasets: the by-line and the
// location fields (city, sub-location, country).
std::string iptc_payload() {
    // The datasets are record 2 numbers 80, 90, 92 and 101. Each is written as 0x1C, the record,
    // the dataset, then a two-byte big-endian length whose high byte is zero, so each text must be
    // under 256 bytes.
    std::string iptc;
    for (const auto& [dataset, text] : std::initializer_list<std::pair<uint8_t, std::string>>{
             {80, "iptc by Jane"}, {90, "Springfield"}, {92, "Elm Street"}, {101, "Utopia"}}) {
        iptc += {'\x1C', '\x02', static_cast<char>(dataset), '\0', static_cast<char>(text.size())};
        iptc += text;
    }
    // The Photoshop header is followed by a resource with id 0x0404 and an empty name written as
    // two zero bytes.
    std::string out = std::string("Photoshop 3.0\0", 14) + "8BIM" + std::string("\x04\x04\0\0", 4);
    // Only the low byte of the four-byte size is set. Here the size is 59 (20 header bytes plus 39
    // text bytes), so it fits.
    out += {'\0', '\0', '\0', static_cast<char>(iptc.size())};
    out += iptc;
    // Resource data is padded to an even length. The 59 bytes above get one zero byte.
    if (iptc.size() & 1) out += '\0';
    return out;
}

// The APP2 identifier is followed by the chunk's sequence number and chunk total (1 of 1), as JPEG
// ICC segments carry them.
const std::string kIccPayload = std::string("ICC_PROFILE\0\1\1", 14) + "fake profile";

// A JPEG as a phone or camera leaves it: EXIF, XMP, IPTC, a comment, an ICC
// profile and data after the end of the image.
std::string camera_jpeg(exif::ByteOrder order) {
    // "Exif\0\0" is the APP1 identifier that precedes the serialised TIFF-structured block.
    const std::string exif_payload =
        std::string("Exif\0\0", 6) + exif::serialise_block(camera_block(order));
    const std::string xmp_payload = std::string("http://ns.adobe.com/xap/1.0/\0", 29) + kXmp;
    // "MPF second image" lies after the end of the image. StripAll expects it gone, while the
    // selective cases never check it.
    return testing::jpeg_with_segments(
               testing::encode_jpeg(16, 12),
               {jpeg_segment(0xE1, exif_payload), jpeg_segment(0xE1, xmp_payload),
                jpeg_segment(0xED, iptc_payload()), jpeg_segment(0xFE, "shot by Jane at home"),
                jpeg_segment(0xE2, kIccPayload)}) +
           "MPF second image";
}

// GPS tags are ORed with 0x10000, so GPS 0x000B becomes 0x1000B and stays distinct from the main
// directory's 0x000B.
std::set<uint32_t> tag_numbers(const Block& b) {
    std::set<uint32_t> s;
    for (const auto& t : b.tags)
        s.insert(t.ifd == Ifd::Gps ? kInGps | t.number : t.number);
    return s;
}

// Every TEST_P in this suite runs once for little-endian and once for big-endian blocks.
class MetadataTest : public ::testing::TestWithParam<exif::ByteOrder> {
  protected:
    // Each parameterised run gets its own directory, which TearDown removes even when an assertion
    // fails.
    void SetUp() override { dir_ = testing::fresh_dir("metadata"); }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

INSTANTIATE_TEST_SUITE_P(Metadata, MetadataTest,
                         ::testing::Values(exif::ByteOrder::Little, exif::ByteOrder::Big));

TEST_P(MetadataTest, SelectiveStripRemovesEachModesCategories) {
    const std::set<uint32_t> all = tag_numbers(camera_block(GetParam()));
    // The main directory's link to the GPS directory carries no kInGps flag and counts as
    // location: removing GPS removes the pointer as well.
    const std::set<uint32_t> gps = {exif::kTagGpsLink, kInGps | kGpsRef, kInGps | kGpsLatitude,
                                    kInGps | kGpsDop};
    // The maker note holds serial numbers.
    const std::set<uint32_t> camera = {kMake, kModel, kLensModel, kUniqueModel, kMakerNote};
    // The maker note appears here and in camera, so either Custom rule alone removes it.
    const std::set<uint32_t> software = {kSoftware, kMakerNote, kProcessing, kHostComputer};
    const std::set<uint32_t> times = {kDateTime, kDateOriginal};
    const std::set<uint32_t> copyright = {kArtist, kCopyright, kXpAuthor};
    auto join = [](std::initializer_list<std::set<uint32_t>> parts) {
        std::set<uint32_t> s;
        for (const auto& p : parts)
            s.insert(p.begin(), p.end());
        return s;
    };
    using M = MetadataConfig;
    // removed lists the tag numbers that must be absent; every other number from camera_block must
    // remain.
    struct Case {
        const char* what;
        MetadataConfig mode;
        std::set<uint32_t> removed;
        // Which XMP properties survive: GPS, Make, CreateDate, rights.
        std::array<bool, 4> xmp_kept;
        bool iptc_kept;      // the IPTC by-line
        bool location_kept;  // the IPTC city, sub-location and country
    };
    // For example, "Custom GPS" removes the four gps numbers, drops only GPSLatitude from XMP,
    // keeps the by-line and drops the IPTC location fields.
    const std::vector<Case> cases = {
        {"KeepAll", M::KeepAll{}, {}, {true, true, true, true}, true, true},
        {"StripAll",
         M::StripAll{},
         join({gps, camera, software, times, copyright}),
         {false, false, false, false},
         false,
         false},
        // Location fields once survived on the copy path.
        {"Privacy",
         M::Privacy{},
         join({gps, camera, software}),
         {false, false, true, true},
         true,
         false},
        {"Custom GPS", M::Custom{.strip_gps = true}, gps, {false, true, true, true}, true, false},
        {"Custom timestamps",
         M::Custom{.strip_timestamps = true},
         times,
         {true, true, false, true},
         true,
         true},
        {"Custom copyright",
         M::Custom{.strip_copyright = true},
         copyright,
         {true, true, true, false},
         false,
         true},
        {"Custom software",
         M::Custom{.strip_software = true},
         software,
         {true, true, true, true},
         true,
         true},
        {"Custom camera",
         M::Custom{.strip_camera = true},
         camera,
         {true, false, true, true},
         true,
         true},
    };
    // Each case rewrites out.jpg from a new camera_jpeg, because the strip edits the file in
    // place.
    for (const auto& c : cases) {
        const fs::path path = dir_ / "out.jpg";
        spit(path, camera_jpeg(GetParam()));
        strip_selective_metadata(path, c.mode);
        const std::string bytes = slurp(path);
        auto block = exif::read_exif(path);
        ASSERT_TRUE(block) << c.what;
        std::set<uint32_t> expected;
        for (uint32_t n : all)
            if (!c.removed.count(n)) expected.insert(n);
        EXPECT_EQ(tag_numbers(*block), expected) << c.what;
        // The rewritten block must keep the source's byte order.
        EXPECT_EQ(block->order, GetParam());

        const auto xmp = exif::read_xmp(path);
        ASSERT_TRUE(xmp) << c.what;
        // The order of kept matches xmp_kept: GPS, Make, CreateDate, rights.
        const std::array<bool, 4> kept = {xmp->find("GPSLatitude") != std::string::npos,
                                          xmp->find("tiff:Make") != std::string::npos,
                                          xmp->find("CreateDate") != std::string::npos,
                                          xmp->find("dc:rights") != std::string::npos};
        EXPECT_EQ(kept, c.xmp_kept) << c.what;
        // Some cameras write their model in the exif namespace: camera data all the same.
        EXPECT_EQ(xmp->find("exif:Model") != std::string::npos, kept[1]) << c.what;
        // The IPTC fields are checked by a byte search over the whole file, not by parsing the
        // Photoshop block.
        EXPECT_EQ(bytes.find("iptc by Jane") != std::string::npos, c.iptc_kept) << c.what;
        for (const char* place : {"Springfield", "Elm Street", "Utopia"})
            EXPECT_EQ(bytes.find(place) != std::string::npos, c.location_kept) << c.what << place;
        // Comments, colour and trailing data are not this rule's business.
        EXPECT_NE(bytes.find("shot by Jane"), std::string::npos) << c.what;
        EXPECT_NE(bytes.find("fake profile"), std::string::npos) << c.what;
        // The image must still decode after the metadata edit.
        EXPECT_TRUE(testing::decode(exif::Container::Jpeg, bytes)) << c.what;
        // Nothing to remove: the file, maker note offsets included, is untouched.
        if (c.removed.empty()) {
            // With nothing removed the bytes must equal a freshly built camera_jpeg, which is
            // possible because the fixture is deterministic.
            EXPECT_EQ(bytes, camera_jpeg(GetParam())) << c.what;
        }
    }
}

// StripAll keeps only the orientation tag, still 6, the ICC profile and the JFIF header. The
// decoded pixels must match the original's.
TEST_P(MetadataTest, StripAllKeepsOnlyOrientationAndColour) {
    const fs::path path = dir_ / "out.jpg";
    const std::string original = camera_jpeg(GetParam());
    spit(path, original);
    ASSERT_TRUE(strip_all_metadata(path));
    const std::string bytes = slurp(path);
    auto block = exif::read_exif(path);
    ASSERT_TRUE(block);
    EXPECT_EQ(tag_numbers(*block), std::set<uint32_t>{exif::kTagOrientation});
    EXPECT_EQ(block->u16(*block->find(exif::kTagOrientation)), 6);
    for (const char* gone :
         {"GPSLatitude", "iptc by Jane", "Springfield", "shot by Jane", "MPF second", "Canon"})
        EXPECT_EQ(bytes.find(gone), std::string::npos) << gone;
    EXPECT_NE(bytes.find("fake profile"), std::string::npos);
    EXPECT_NE(bytes.find("JFIF"), std::string::npos);
    EXPECT_EQ(testing::decode(exif::Container::Jpeg, bytes),
              testing::decode(exif::Container::Jpeg, original));
}

// Orientation is set to 1 so that no EXIF block needs to remain; both carriers are then expected
// to disappear entirely.
TEST(Metadata, StripAllOnPngAndWebpDropsEveryCarrier) {
    auto dir = testing::fresh_dir("metadata-strip");
    Block b = camera_block(exif::ByteOrder::Little);
    b.set_u16(Ifd::Primary, exif::kTagOrientation, 1);  // upright: nothing to keep
    for (auto c : {exif::Container::Png, exif::Container::WebP}) {
        const fs::path path = dir / ("x." + testing::extension_of(c));
        exif::Rewrite r;
        r.exif = exif::serialise_block(b);
        r.xmp = kXmp;
        // exif::rewrite embeds the block and the packet into a freshly encoded image; the test
        // stops if it fails.
        auto with = exif::rewrite(testing::encode(c), c, r);
        ASSERT_TRUE(with);
        spit(path, *with);
        ASSERT_TRUE(strip_all_metadata(path));
        const std::string bytes = slurp(path);
        EXPECT_FALSE(exif::find_exif(bytes, c));
        EXPECT_FALSE(exif::find_xmp(bytes, c));
        EXPECT_EQ(testing::decode(c, bytes), testing::decode(c, testing::encode(c)));
    }
    fs::remove_all(dir);
}

// The copied resolution once stayed at the camera's 72 while the JFIF
// header said the output density.
TEST_P(MetadataTest, CopyCarriesTagsResetsTurnedOrientationAndFollowsDensity) {
    // The output is 12x16, the source's 16x12 turned. oriented means the pixels already carry the
    // turn.
    const fs::path src = dir_ / "src.jpg";
    spit(src, camera_jpeg(GetParam()));
    struct Case {
        bool oriented;
        uint32_t dpi;
        uint16_t orientation;
        uint32_t resolution;
    };
    // The cases are: not turned, so orientation stays 6 and resolution 72; turned, so orientation
    // resets to 1; turned with dpi 300, so both resolutions become 300/1. A dpi of 0 keeps the
    // camera's 72.
    for (const Case c : {Case{false, 0, 6, 72}, Case{true, 0, 1, 72}, Case{true, 300, 1, 300}}) {
        SCOPED_TRACE(c.dpi);
        const fs::path out = dir_ / "out.jpg";
        spit(out, testing::encode_jpeg(12, 16));
        ASSERT_TRUE(copy_metadata_from_source(src, out, c.oriented, c.dpi));
        auto block = exif::read_exif(out);
        ASSERT_TRUE(block);
        // Every tag survives the copy, with only values changed.
        EXPECT_EQ(tag_numbers(*block), tag_numbers(camera_block(GetParam())));
        EXPECT_EQ(block->u16(*block->find(exif::kTagOrientation)), c.orientation);
        for (uint16_t n : {kXResolution, kYResolution}) {
            const exif::Tag* t = block->find(n);
            ASSERT_NE(t, nullptr);
            EXPECT_EQ(t->value, block->encode_u32(c.resolution) + block->encode_u32(1));
        }
        EXPECT_EQ(block->u16(*block->find(kResolutionUnit)), 2);
        EXPECT_TRUE(testing::decode(exif::Container::Jpeg, slurp(out)));
    }
}

// Covers a source without EXIF, a four-byte TIFF header as source or output, and a missing file.
TEST(Metadata, CopyFailuresAndQuietCases) {
    auto dir = testing::fresh_dir("metadata-copy");
    const fs::path plain = dir / "plain.jpg", out = dir / "out.jpg", tiff = dir / "a.tiff";
    spit(plain, testing::encode_jpeg(8, 8));
    spit(out, testing::encode_jpeg(8, 8));
    spit(tiff, "II*\0");
    // A source without EXIF copies as "no block" and succeeds.
    ::testing::internal::CaptureStderr();
    // Copying from a plain JPEG succeeds, writes a warning to stderr and adds no EXIF block to the
    // output.
    EXPECT_TRUE(copy_metadata_from_source(plain, out));
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("WARNING: Can't read metadata"),
              std::string::npos);
    EXPECT_FALSE(exif::find_exif(slurp(out), exif::Container::Jpeg));
    // The TIFF stub fails both as copy source and copy target, and strip_all_metadata refuses it.
    EXPECT_FALSE(copy_metadata_from_source(tiff, out));
    EXPECT_FALSE(copy_metadata_from_source(plain, tiff));
    EXPECT_FALSE(strip_all_metadata(tiff));
    // strip_selective_metadata returns nothing to check. The test only needs these calls to finish
    // and leave the TIFF stub byte-for-byte unchanged.
    strip_selective_metadata(dir / "missing.jpg", MetadataConfig::Privacy{});
    strip_selective_metadata(tiff, MetadataConfig::Privacy{});
    EXPECT_EQ(slurp(tiff), std::string("II*\0"));
    fs::remove_all(dir);
}

TEST(Metadata, KeepOrientationOnlyWritesMinimalBlock) {
    auto dir = testing::fresh_dir("metadata-orient");
    const fs::path src = dir / "src.jpg", out = dir / "out.webp", plain = dir / "plain.jpg";
    spit(src, camera_jpeg(exif::ByteOrder::Big));
    spit(out, testing::encode_webp(8, 8));
    spit(plain, testing::encode_jpeg(8, 8));
    // The WebP output receives a block holding only the source's orientation, 6.
    ASSERT_TRUE(keep_orientation_only(src, out));
    auto block = exif::read_exif(out);
    ASSERT_TRUE(block);
    EXPECT_EQ(tag_numbers(*block), std::set<uint32_t>{exif::kTagOrientation});
    EXPECT_EQ(block->u16(*block->find(exif::kTagOrientation)), 6);
    // No turn in the source: the output is left alone.
    const std::string before = slurp(dir / "plain.jpg");
    // With no turn in the source the call still reports success and leaves the file as it was.
    EXPECT_TRUE(keep_orientation_only(plain, plain));
    EXPECT_EQ(slurp(plain), before);
    fs::remove_all(dir);
}

// Guards against TIFF copies keeping GPS under a stripping rule.
TEST(Metadata, CopyDecisionRefusesTiffUnderStrippingRules) {
    using M = MetadataConfig;
    struct Case {
        std::optional<MetadataConfig> rule;
        std::optional<ImageFormat> format;
        bool copy;
    };
    // Only two rows expect false: StripAll to AVIF and StripAll with no target format.
    const std::vector<Case> cases = {
        {std::nullopt, ImageFormat::Tiff, true},
        {M::KeepAll{}, ImageFormat::Tiff, true},
        {M::KeepAll{}, std::nullopt, true},
        {M::StripAll{}, ImageFormat::Jpeg, true},
        {M::Privacy{}, ImageFormat::Jpeg, true},
        {M::StripAll{}, ImageFormat::Tiff, true},
        {M::Privacy{}, ImageFormat::Tiff, true},
        {M::Custom{.strip_gps = true}, ImageFormat::Tiff, true},
        {M::StripAll{}, ImageFormat::Png, true},
        {M::Privacy{}, ImageFormat::WebP, true},
        {M::StripAll{}, ImageFormat::Gif, true},
        {M::StripAll{}, ImageFormat::Avif, false},
        {M::Privacy{}, ImageFormat::Bmp, true},
        {M::StripAll{}, std::nullopt, false},
    };
    // The failure message names the format, or "none" when the format is unset.
    for (const auto& c : cases)
        EXPECT_EQ(metadata_allows_copy(c.rule, c.format), c.copy)
            << (c.format ? c.format->name() : "none");
}

// The packet is cut off before its closing tags. Under strip-gps the whole XMP segment must
// disappear rather than be kept unedited.
TEST(Metadata, UneditableXmpIsRemovedWhole) {
    auto dir = testing::fresh_dir("metadata-xmp");
    const fs::path path = dir / "x.jpg";
    const std::string broken = "<x:xmpmeta><rdf:Description exif:GPSLatitude=\"1\">";
    spit(path,
         testing::jpeg_with_segments(
             testing::encode_jpeg(8, 8),
             {jpeg_segment(0xE1, std::string("http://ns.adobe.com/xap/1.0/\0", 29) + broken)}));
    ::testing::internal::CaptureStderr();
    // stderr is captured and discarded so that any message from the failed edit stays out of the
    // test log.
    strip_selective_metadata(path, MetadataConfig::Custom{.strip_gps = true});
    ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(exif::read_xmp(path));
    fs::remove_all(dir);
}

}  // namespace
}  // namespace zintavel
