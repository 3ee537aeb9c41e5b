// What a re-encoded output keeps of its source's metadata when a block is
// larger than a JPEG segment, when IPTC comes from a PNG written by
// exiftool, for JPEG comments and for the picture size (EXIF and XMP); read back with
// this module's readers and, where installed, with exiftool.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "carrier_fixtures.hpp"
#include "engine/image_task.hpp"
#include "exiftool_reader.hpp"
#include "image/codecs/codecs.hpp"
#include "image_fixtures.hpp"
#include "job_fixture.hpp"
#include "metadata/exif_block.hpp"
#include "metadata/metadata.hpp"
#include "metadata/png_text.hpp"

namespace zintavel {
namespace {

namespace fs = std::filesystem;
using exif::Ifd;

size_t occurrences(std::string_view text, std::string_view what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

exif::Tag ascii_tag(uint16_t n, std::string text, Ifd ifd = Ifd::Primary) {
    text.push_back('\0');
    return {n, exif::kTypeAscii, static_cast<uint32_t>(text.size()), text, ifd};
}

// An EXIF block with Artist and the picture size, and, when `comment` is
// not 0, a user comment of that many bytes.
std::string artist_exif(size_t comment = 0) {
    exif::Block b{exif::ByteOrder::Little, {}};
    b.add(ascii_tag(0x013B, "Jane Roe"));
    b.add({exif::kTagPixelXDimension, exif::kTypeShort, 1, b.encode_u16(48), Ifd::Exif});
    b.add({exif::kTagPixelYDimension, exif::kTypeShort, 1, b.encode_u16(32), Ifd::Exif});
    if (comment != 0)
        b.add({0x9286, exif::kTypeUndefined, static_cast<uint32_t>(comment),
               std::string("ASCII\0\0\0", 8) + std::string(comment - 8, 'c'), Ifd::Exif});
    return exif::serialise_block(b);
}

// A Photoshop resource block holding the IPTC by-line.
std::string byline_iptc() {
    const std::string text = "Jane IPTC";
    std::string iptc = {'\x1C', '\x02', 80, '\0', static_cast<char>(text.size())};
    iptc += text;
    std::string out = std::string("8BIM\x04\x04\0\0", 8);
    out += {'\0', '\0', '\0', static_cast<char>(iptc.size())};
    out += iptc;
    if (iptc.size() & 1) out += '\0';
    return out;
}

std::string with_blocks(std::string file, exif::Container c, const std::string& exif,
                        const std::string& xmp, const std::string& iptc) {
    exif::Rewrite r;
    r.exif = exif;
    r.xmp = xmp;
    r.iptc = iptc;
    auto out = exif::rewrite(file, c, r);
    EXPECT_TRUE(out) << out.error();
    return out ? *out : file;
}

class KeepAll : public testing::JobTest {};

// A block larger than a JPEG segment once made the whole copy fail, so the
// output had no EXIF, XMP or IPTC at all.
TEST_F(KeepAll, OversizedBlocksLeaveTheOthersInPlace) {
    const size_t ancestors = 4500;  // about 200 KB
    const std::string xmp = testing::ancestors_xmp(ancestors);
    Image pixels = *Image::allocate(48, 32, PixelLayout::Rgb8);
    for (uint32_t y = 0; y < 32; ++y)
        std::fill_n(pixels.row(y), pixels.stride(), static_cast<uint8_t>(y * 8));
    EmbeddedMetadata tiff_blocks;
    tiff_blocks.exif = artist_exif();
    tiff_blocks.text_tags = {{0x013B, "Jane Roe"}};  // where a TIFF holds it
    tiff_blocks.xmp = xmp;
    tiff_blocks.iptc = byline_iptc();
    struct Case {
        const char* name;
        std::string bytes;
        bool exif_kept;  // false: too large, left out with a warning
    };
    const Case cases[] = {
        {"big-xmp.tif", *codecs::encode_tiff(pixels, {}, tiff_blocks), true},
        {"extended.jpg",
         with_blocks(testing::encode_jpeg(48, 32), exif::Container::Jpeg, artist_exif(), xmp,
                     byline_iptc()),
         true},
        {"big-exif.png",
         with_blocks(testing::encode_png(48, 32), exif::Container::Png, artist_exif(80000),
                     testing::ancestors_xmp(3), byline_iptc()),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path src = source(c.name, c.bytes);
        const ImageOutcome out = run(src, std::string("out-") + c.name, MetadataConfig::KeepAll{},
                                     ImageFormat::Jpeg, ResizeConfig::ByWidth{24});
        ASSERT_FALSE(out.output_path.empty());
        if (c.exif_kept) {
            EXPECT_TRUE(out.warnings.empty()) << out.warnings.front();
        } else {
            ASSERT_EQ(out.warnings.size(), 1u);
            EXPECT_NE(out.warnings[0].find("the EXIF block ("), std::string::npos)
                << out.warnings[0];
            EXPECT_NE(out.warnings[0].find("does not fit in a JPEG file"), std::string::npos)
                << out.warnings[0];
        }
        const std::string bytes = testing::slurp(out.output_path);
        EXPECT_EQ(exif::find_exif(bytes, exif::Container::Jpeg).has_value(), c.exif_kept);
        const auto read_xmp = exif::find_xmp(bytes, exif::Container::Jpeg);
        ASSERT_TRUE(read_xmp);
        EXPECT_EQ(occurrences(*read_xmp, "<rdf:li>"),
                  occurrences(c.exif_kept ? xmp : testing::ancestors_xmp(3), "<rdf:li>"));
        EXPECT_EQ(exif::find_iptc(bytes, exif::Container::Jpeg), byline_iptc());

        if (!testing::have_exiftool()) continue;
        const auto tags = testing::exiftool_tags(
            "-a -Warning -Artist -Creator -By-line -sep '|' "
            "-DocumentAncestors",
            out.output_path);
        EXPECT_EQ(tags.count("Warning"), 0u) << tags.at("Warning");
        EXPECT_EQ(tags.count("Artist"), c.exif_kept ? 1u : 0u);
        EXPECT_EQ(tags.count("Creator"), 1u);
        EXPECT_EQ(tags.count("By-line"), 1u);
        ASSERT_EQ(tags.count("DocumentAncestors"), 1u);
        EXPECT_EQ(occurrences(tags.at("DocumentAncestors"), "|") + 1, c.exif_kept ? ancestors : 3);
    }
}

// Extended XMP written by exiftool itself, read and carried through a
// re-encode; it was once dropped, its HasExtendedXMP note left dangling.
TEST_F(KeepAll, ExiftoolsExtendedXmpIsCarried) {
    if (!testing::have_exiftool()) GTEST_SKIP() << "exiftool is not installed";
    const size_t ancestors = 4500;
    const fs::path sidecar = source("ancestors.xmp", testing::ancestors_xmp(ancestors));
    const fs::path src = source("photo.jpg", testing::encode_jpeg(48, 32));
    testing::exiftool_says(
        "-m -q -overwrite_original -tagsFromFile '" + sidecar.string() + "' -xmp:all", src);
    const auto before =
        testing::exiftool_tags("-a -sep '|' -HasExtendedXMP -DocumentAncestors", src);
    ASSERT_EQ(before.count("HasExtendedXMP"), 1u) << "exiftool wrote no extended XMP";
    ASSERT_EQ(occurrences(before.at("DocumentAncestors"), "|") + 1, ancestors);

    const ImageOutcome out =
        run(src, "out", MetadataConfig::KeepAll{}, std::nullopt, ResizeConfig::ByWidth{24});
    EXPECT_TRUE(out.warnings.empty()) << out.warnings.front();
    const auto after = testing::exiftool_tags(
        "-a -sep '|' -Warning -HasExtendedXMP -DocumentAncestors", out.output_path);
    EXPECT_EQ(after.count("Warning"), 0u) << after.at("Warning");
    ASSERT_EQ(after.count("DocumentAncestors"), 1u);
    EXPECT_EQ(after.at("DocumentAncestors"), before.at("DocumentAncestors"));
    // The note names this file's own extended packet.
    ASSERT_EQ(after.count("HasExtendedXMP"), 1u);
}

// IPTC that exiftool writes into a PNG was never read, so re-encodes lost
// every IPTC field, those the rule keeps included.
TEST_F(KeepAll, IptcFromAPngWrittenByExiftoolIsCarried) {
    if (!testing::have_exiftool()) GTEST_SKIP() << "exiftool is not installed";
    const fs::path src = source("iptc.png", testing::encode_png(48, 32));
    testing::exiftool_says(
        "-q -m -overwrite_original -IPTC:By-line='Jane IPTC' -IPTC:City=Munich "
        "-IPTC:Keywords=alps -IPTC:Keywords=snow -IPTC:CopyrightNotice='(c) Jane'",
        src);
    const auto source_iptc = testing::exiftool_tags("-a -IPTC:all", src);
    ASSERT_EQ(source_iptc.count("By-line"), 1u) << "exiftool wrote no IPTC";
    struct Case {
        const char* name;
        MetadataConfig rule;
        std::optional<ImageFormat> format;
        bool city;  // the location survives the rule
    };
    const Case cases[] = {
        {"keep-all-jpeg", MetadataConfig::KeepAll{}, ImageFormat::Jpeg, true},
        {"keep-all-png", MetadataConfig::KeepAll{}, std::nullopt, true},
        {"privacy-jpeg", MetadataConfig::Privacy{}, ImageFormat::Jpeg, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ImageOutcome out = run(src, c.name, c.rule, c.format, ResizeConfig::ByWidth{24});
        auto tags = testing::exiftool_tags("-a -IPTC:all", out.output_path);
        EXPECT_EQ(tags.count("City"), c.city ? 1u : 0u);
        auto expected = source_iptc;
        if (!c.city) expected.erase("City");
        EXPECT_EQ(tags, expected);
    }
}

// exiftool reads an XMP packet in a PNG's "Raw profile type APP1" text (a
// JPEG APP1 segment, hex-encoded); it was taken for a broken EXIF block and
// lost without a word, even under keep-all.
TEST_F(KeepAll, XmpInAPngApp1ProfileIsCarried) {
    if (!testing::have_exiftool()) GTEST_SKIP() << "exiftool is not installed";
    const std::string profile = exif::raw_profile(
        "APP1", std::string("http://ns.adobe.com/xap/1.0/\0", 29) + testing::located_xmp());
    const fs::path src = source("app1.png", testing::png_with(testing::png_chunk("tEXt", profile)));
    ASSERT_EQ(testing::exiftool_tags("-a -XMP:all", src).count("GPSLatitude"), 1u);
    struct Case {
        const char* name;
        MetadataConfig rule;
        std::optional<ImageFormat> format;
        bool place;  // the position and the city survive the rule
    };
    const Case cases[] = {
        {"keep-all-png", MetadataConfig::KeepAll{}, std::nullopt, true},
        {"keep-all-jpeg", MetadataConfig::KeepAll{}, ImageFormat::Jpeg, true},
        {"keep-all-webp", MetadataConfig::KeepAll{}, ImageFormat::WebP, true},
        {"privacy-jpeg", MetadataConfig::Privacy{}, ImageFormat::Jpeg, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ImageOutcome out = run(src, c.name, c.rule, c.format, ResizeConfig::ByWidth{12});
        const auto tags = testing::exiftool_tags("-a -XMP:all", out.output_path);
        EXPECT_EQ(tags.count("GPSLatitude"), c.place ? 1u : 0u);
        EXPECT_EQ(tags.count("City"), c.place ? 1u : 0u);
        EXPECT_EQ(tags.count("Rights"), 1u);
    }
}

// Picture size as the EXIF block of the output states it.
std::pair<uint32_t, uint32_t> exif_picture_size(const std::string& jpeg) {
    auto raw = exif::find_exif(jpeg, exif::Container::Jpeg);
    if (!raw) return {};
    auto block = exif::parse_block(*raw);
    if (!block) return {};
    const auto value = [&](uint16_t number) -> uint32_t {
        const exif::Tag* t = block->find(number);
        if (!t) return 0;
        if (t->type == exif::kTypeShort) return block->u16(*t).value_or(0);
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= uint32_t{static_cast<uint8_t>(t->value[i])} << (8 * i);
        return v;  // the fixture is little-endian
    };
    return {value(exif::kTagPixelXDimension), value(exif::kTagPixelYDimension)};
}

// The comment was dropped on every re-encode, and ExifImageWidth and
// ExifImageHeight kept the source's size on a resized output.
TEST_F(KeepAll, CommentsAndPictureSizeFollowTheOutput) {
    // XMP states the size too: as attributes (exif:) and as elements (tiff:).
    const std::string xmp =
        R"(<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF )"
        R"(xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#"><rdf:Description rdf:about="" )"
        R"(xmlns:exif="http://ns.adobe.com/exif/1.0/" xmlns:tiff="http://ns.adobe.com/tiff/1.0/" )"
        R"(exif:PixelXDimension="48" exif:PixelYDimension="32"><tiff:ImageWidth>48</tiff:ImageWidth>)"
        R"(<tiff:ImageLength>32</tiff:ImageLength></rdf:Description></rdf:RDF></x:xmpmeta>)";
    const fs::path src = source(
        "photo.jpg",
        testing::jpeg_with_segments(
            testing::encode_jpeg(48, 32),
            {testing::jpeg_segment(0xE1, std::string("Exif\0\0", 6) + artist_exif()),
             testing::jpeg_segment(0xE1, std::string("http://ns.adobe.com/xap/1.0/\0", 29) + xmp),
             testing::jpeg_segment(0xFE, "shot by Jane"),
             testing::jpeg_segment(0xFE, "second comment")}));
    struct Case {
        const char* name;
        MetadataConfig rule;
        std::optional<ResizeConfig> resize;
        std::optional<Rotation> rotation;
        uint32_t dpi;  // the source states none, so the block is laid out anew
        bool comments;
    };
    const Case cases[] = {
        {"resized", MetadataConfig::KeepAll{}, ResizeConfig::ByWidth{24}, std::nullopt, 0, true},
        {"turned", MetadataConfig::KeepAll{}, std::nullopt, Rotation::Cw90, 0, true},
        {"resized with density", MetadataConfig::KeepAll{}, ResizeConfig::ByWidth{24}, std::nullopt,
         300, true},
        {"privacy", MetadataConfig::Privacy{}, ResizeConfig::ByWidth{24}, std::nullopt, 0, true},
        {"strip-all", MetadataConfig::StripAll{}, ResizeConfig::ByWidth{24}, std::nullopt, 0,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ImageOutcome out =
            run(src, c.name, c.rule, std::nullopt, c.resize, c.rotation, c.dpi);
        EXPECT_TRUE(out.warnings.empty()) << out.warnings.front();
        const std::string bytes = testing::slurp(out.output_path);
        const std::vector<std::string> comments = {"shot by Jane", "second comment"};
        EXPECT_EQ(exif::find_comments(bytes, exif::Container::Jpeg),
                  c.comments ? comments : std::vector<std::string>());
        if (c.rule.is<MetadataConfig::StripAll>()) continue;
        auto written = ImageLoader().load_pixels(out.output_path);
        ASSERT_TRUE(written);
        EXPECT_EQ(exif_picture_size(bytes), std::make_pair(written->width(), written->height()));
        if (testing::have_exiftool()) {
            const auto tags = testing::exiftool_tags(
                "-ExifImageWidth -ExifImageHeight -XMP-exif:ExifImageWidth "
                "-XMP-exif:ExifImageHeight -XMP-tiff:ImageWidth -XMP-tiff:ImageHeight -Comment",
                out.output_path);
            EXPECT_EQ(tags.at("ExifImageWidth"), std::to_string(written->width()));
            EXPECT_EQ(tags.at("ExifImageHeight"), std::to_string(written->height()));
            EXPECT_EQ(tags.at("ImageWidth"), std::to_string(written->width()));
            EXPECT_EQ(tags.at("ImageHeight"), std::to_string(written->height()));
            EXPECT_EQ(tags.count("Comment"), 1u);
        }
        // The XMP twins were left at the source's 48 x 32.
        const auto packet = exif::find_xmp(bytes, exif::Container::Jpeg);
        ASSERT_TRUE(packet);
        for (const std::string& stated :
             {fmt::format(R"(exif:PixelXDimension="{}")", written->width()),
              fmt::format(R"(exif:PixelYDimension="{}")", written->height()),
              fmt::format("<tiff:ImageWidth>{}</tiff:ImageWidth>", written->width()),
              fmt::format("<tiff:ImageLength>{}</tiff:ImageLength>", written->height())})
            EXPECT_NE(packet->find(stated), std::string::npos) << stated;
    }
}

}  // namespace
}  // namespace zintavel
