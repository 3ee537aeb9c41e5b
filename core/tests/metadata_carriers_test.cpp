// Metadata in its rarer carriers: IPTC continued over several JPEG APP13
// segments, PNG text chunks (damaged ones and many of them), IPTC-only
// fields in formats without IPTC, and a PNG whose text inflates past the
// decoder's limits. Read back with this module's readers and, where
// installed, with exiftool.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>

#include "carrier_fixtures.hpp"
#include "engine/image_task.hpp"
#include "exiftool_reader.hpp"
#include "image_fixtures.hpp"
#include "job_fixture.hpp"
#include "metadata/iptc_edit.hpp"
#include "metadata/metadata.hpp"
#include "metadata/png_text.hpp"

namespace zintavel {
namespace {

namespace fs = std::filesystem;

// One IPTC application-record dataset.
std::string iptc_dataset(uint8_t dataset, const std::string& value) {
    std::string out = {'\x1C', '\x02', static_cast<char>(dataset),
                       static_cast<char>(value.size() >> 8),
                       static_cast<char>(value.size() & 0xFF)};
    return out + value;
}

// A Photoshop resource block holding the datasets as its IPTC resource.
std::string iptc_resources(const std::string& datasets) {
    std::string out("8BIM\x04\x04\0\0", 8);
    for (int s = 24; s >= 0; s -= 8)
        out.push_back(static_cast<char>((datasets.size() >> s) & 0xFF));
    out += datasets;
    if (datasets.size() & 1) out.push_back('\0');
    return out;
}

// The block as APP13 segments, split where a segment is full, as exiftool
// and Photoshop write a block over 64 KB.
std::string app13_segments(const std::string& resources) {
    const std::string header("Photoshop 3.0\0", 14);
    const size_t part = 0xFFFF - 2 - header.size();
    std::string out;
    for (size_t at = 0; at < resources.size(); at += part)
        out += testing::jpeg_segment(0xED, header + resources.substr(at, part));
    return out;
}

size_t app13_count(const std::string& jpeg) {
    size_t n = 0;
    for (size_t at = jpeg.find("\xFF\xED"); at != std::string::npos;
         at = jpeg.find("\xFF\xED", at + 2))
        n += jpeg.compare(at + 4, 13, "Photoshop 3.0") == 0;
    return n;
}

// The values of one application-record dataset in a resource block.
std::vector<std::string> iptc_values(const std::string& resources, uint8_t dataset) {
    std::vector<std::string> out;
    if (auto contents = exif::read_iptc(resources))
        for (const auto& ds : *contents)
            if (ds.record == 2 && ds.dataset == dataset) out.emplace_back(ds.value);
    return out;
}

std::string text_chunk(const std::string& type, const std::string& keyword,
                       const std::string& text) {
    std::string data = keyword + std::string(1, '\0');
    if (type == "tEXt") return testing::png_chunk(type, data + text);
    if (type == "zTXt")
        return testing::png_chunk(type,
                                  data + std::string(1, '\0') + testing::zlib_compressed(text));
    // iTXt, compressed, without a language.
    return testing::png_chunk(type,
                              data + std::string("\1\0\0\0", 4) + testing::zlib_compressed(text));
}

// A PNG with the chunks right after its header.
std::string png_with_chunks(const std::string& png, const std::string& chunks) {
    return png.substr(0, 33) + chunks + png.substr(33);
}

class Carriers : public testing::JobTest {
  protected:
    // The written file's blocks as this module reads them, in any format.
    static EmbeddedMetadata read_back(const fs::path& file) {
        ReencodeEdits as_read;
        as_read.upright = false;
        return metadata_for_output(file, MetadataConfig::KeepAll{}, as_read)
            .value_or(EmbeddedMetadata{});
    }
};

// A block continued over two APP13 segments was read as its first segment
// only: privacy copies dropped every IPTC field, keep-all re-encodes lost
// them (JPEG) or wrote a resource cut short (PNG, TIFF).
TEST_F(Carriers, IptcContinuedOverSegmentsKeepsEveryField) {
    constexpr size_t kKeywords = 2500;
    std::string datasets = iptc_dataset(0, std::string("\0\4", 2)) + iptc_dataset(90, "Munich") +
                           iptc_dataset(80, "Jane Roe");
    for (size_t i = 0; i < kKeywords; ++i)
        datasets += iptc_dataset(25, "alpine meadow keyword number " + std::to_string(10000 + i));
    const std::string resources = iptc_resources(datasets);
    ASSERT_GT(resources.size(), 0xFFFFu);
    const fs::path src = source(
        "keywords.jpg",
        testing::jpeg_with_segments(testing::encode_jpeg(48, 32), {app13_segments(resources)}));
    if (testing::have_exiftool()) {
        const auto tags = testing::exiftool_short("-sep '|' -Warning -Keywords", src);
        ASSERT_EQ(std::count(tags.at("Keywords").begin(), tags.at("Keywords").end(), '|') + 1,
                  static_cast<long>(kKeywords))
            << "exiftool reads the fixture otherwise";
    }
    struct Case {
        const char* name;
        MetadataConfig rule;
        std::optional<ImageFormat> format;
        std::optional<ResizeConfig> resize;
        bool city;  // the rule keeps the location
    };
    const Case cases[] = {
        {"privacy-copy", MetadataConfig::Privacy{}, std::nullopt, std::nullopt, false},
        {"keep-all-resized", MetadataConfig::KeepAll{}, std::nullopt, ResizeConfig::ByWidth{24},
         true},
        {"privacy-resized", MetadataConfig::Privacy{}, std::nullopt, ResizeConfig::ByWidth{24},
         false},
        {"keep-all-png", MetadataConfig::KeepAll{}, ImageFormat::Png, std::nullopt, true},
        {"keep-all-tiff", MetadataConfig::KeepAll{}, ImageFormat::Tiff, std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ImageOutcome out = run(src, c.name, c.rule, c.format, c.resize);
        ASSERT_FALSE(out.output_path.empty());
        EXPECT_TRUE(out.warnings.empty()) << out.warnings.front();
        const std::string iptc = read_back(out.output_path).iptc;
        EXPECT_EQ(iptc_values(iptc, 25).size(), kKeywords);
        EXPECT_EQ(iptc_values(iptc, 80), std::vector<std::string>{"Jane Roe"});
        EXPECT_EQ(iptc_values(iptc, 90).size(), c.city ? 1u : 0u);
        if (!c.format) {
            EXPECT_EQ(app13_count(testing::slurp(out.output_path)), 2u);
        }

        if (!testing::have_exiftool()) continue;
        const auto tags =
            testing::exiftool_short("-sep '|' -Warning -Keywords -By-line -City", out.output_path);
        EXPECT_EQ(tags.count("Warning"), 0u) << tags.at("Warning");
        ASSERT_EQ(tags.count("Keywords"), 1u);
        EXPECT_EQ(std::count(tags.at("Keywords").begin(), tags.at("Keywords").end(), '|') + 1,
                  static_cast<long>(kKeywords));
        EXPECT_EQ(tags.count("By-line"), 1u);
        EXPECT_EQ(tags.count("City"), c.city ? 1u : 0u);
    }
}

// The PNG text chunks of the fixtures below, by keyword.
const std::vector<std::pair<std::string, std::string>> kPngTexts = {
    {"Title", "Alpine lake"},
    {"Author", "Jane Roe"},
    {"Description", "Morning fog over the water"},
    {"Copyright", "\xC2\xA9 2024 Jane Roe"},
    {"Comment", "shot from the north shore"},
    {"Software", "PaintTool 7"},
    {"Creation Time", "Sat, 01 Jun 2024 06:30:00 GMT"},
    {"Disclaimer", "no warranty"},
};

std::string png_with_texts() {
    std::string chunks;
    for (size_t i = 0; i < kPngTexts.size(); ++i) {
        const auto& [keyword, text] = kPngTexts[i];
        // Each kind of chunk; the Latin-1 ones hold the copyright sign as one byte.
        const char* type = i % 3 == 0 ? "tEXt" : i % 3 == 1 ? "zTXt" : "iTXt";
        const std::string stored = std::string(type) == "iTXt" ? text : [&] {
            std::string latin1;
            for (size_t k = 0; k < text.size(); ++k)
                latin1 += text[k] == '\xC2' ? text[++k] : text[k];
            return latin1;
        }();
        chunks += text_chunk(type, keyword, stored);
    }
    return png_with_chunks(testing::encode_png(48, 32), chunks);
}

std::set<std::string> text_keywords(const std::vector<PngText>& texts) {
    std::set<std::string> out;
    for (const PngText& t : texts)
        out.insert(t.keyword);
    return out;
}

// PNG text was dropped on every re-encode without a word: a PNG output
// keeps it, less what the rule's categories remove.
TEST_F(Carriers, PngTextStaysInPngOutputsByCategory) {
    const fs::path src = source("texts.png", png_with_texts());
    std::set<std::string> all;
    for (const auto& [keyword, text] : kPngTexts)
        all.insert(keyword);
    const auto without = [&](std::initializer_list<std::string> gone) {
        auto out = all;
        for (const auto& k : gone)
            out.erase(k);
        return out;
    };
    MetadataConfig::Custom copyright{}, timestamps{};
    copyright.strip_copyright = true;
    timestamps.strip_timestamps = true;
    struct Case {
        const char* name;
        MetadataConfig rule;
        std::set<std::string> kept;
    };
    const Case cases[] = {
        {"keep-all", MetadataConfig::KeepAll{}, all},
        {"privacy", MetadataConfig::Privacy{}, without({"Software"})},
        {"copyright", copyright, without({"Author", "Copyright"})},
        {"timestamps", timestamps, without({"Creation Time"})},
        {"strip-all", MetadataConfig::StripAll{}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ImageOutcome out = run(src, c.name, c.rule, std::nullopt, ResizeConfig::ByWidth{24});
        EXPECT_TRUE(out.warnings.empty()) << out.warnings.front();
        const auto texts =
            exif::find_png_text(testing::slurp(out.output_path), exif::Container::Png);
        EXPECT_EQ(text_keywords(texts), c.kept);
        for (const PngText& t : texts) {
            const auto it = std::find_if(kPngTexts.begin(), kPngTexts.end(),
                                         [&](const auto& k) { return k.first == t.keyword; });
            EXPECT_EQ(exif::png_text_value(t.chunk), it->second) << t.keyword;
        }
        if (!testing::have_exiftool()) continue;
        const auto tags = testing::exiftool_short("-Warning -PNG:all", out.output_path);
        EXPECT_EQ(tags.count("Warning"), 0u) << tags.at("Warning");
        EXPECT_EQ(tags.count("Author"), c.kept.count("Author"));
        EXPECT_EQ(tags.count("Software"), c.kept.count("Software"));
    }
}

// ImageMagick writes a photo's EXIF and XMP into the PNGs it makes once
// more as text chunks of its own keywords ("exif:GPSLatitude",
// "photoshop:City"), which no rule reads: they kept the place under privacy
// and strip-gps. Every rule but keep-all leaves them out and names them, in
// a copy and in re-encodes alike.
TEST_F(Carriers, PngTextOfKeywordsNoRuleReadsIsLeftOut) {
    const std::string png =
        png_with_chunks(testing::encode_png(48, 32), testing::imagemagick_text_chunks());
    const fs::path src = source("magick.png", png);
    const std::set<std::string> all = {"exif:GPSLatitude", "exif:GPSLongitude", "exif:Make",
                                       "xmp:GPSLatitude",  "photoshop:City",    "date:create",
                                       "Author",           "Software"};
    const std::string clause =
        "the PNG text of 6 chunks (exif:GPSLatitude, exif:GPSLongitude, exif:Make, "
        "xmp:GPSLatitude, photoshop:City and others), which the metadata rule cannot edit";
    const MetadataConfig gps = MetadataConfig::Custom{.strip_gps = true};
    struct Case {
        const char* name;
        MetadataConfig rule;
        bool copy;  // the batch's copy road
        std::optional<ImageFormat> format;
        std::set<std::string> kept;
    };
    const Case cases[] = {
        {"privacy-copy", MetadataConfig::Privacy{}, true, std::nullopt, {"Author"}},
        {"strip-gps-copy", gps, true, std::nullopt, {"Author", "Software"}},
        {"privacy-resized", MetadataConfig::Privacy{}, false, std::nullopt, {"Author"}},
        {"strip-gps-resized", gps, false, std::nullopt, {"Author", "Software"}},
        {"keep-all-resized", MetadataConfig::KeepAll{}, false, std::nullopt, all},
        // The author goes on as the JPEG's XMP creator.
        {"privacy-jpeg", MetadataConfig::Privacy{}, false, ImageFormat::Jpeg, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without a resize the batch copies the file and edits it.
        const ImageOutcome out =
            run(src, c.name, c.rule, c.format,
                c.copy ? std::nullopt : std::optional<ResizeConfig>(ResizeConfig::ByWidth{24}));
        const fs::path written = out.output_path;
        const std::vector<std::string>& warnings = out.warnings;
        const bool keep_all = c.rule.is<MetadataConfig::KeepAll>();
        ASSERT_EQ(warnings.size(), keep_all ? 0u : 1u);
        if (!keep_all) {
            EXPECT_NE(warnings[0].find(clause), std::string::npos) << warnings[0];
        }
        EXPECT_EQ(text_keywords(exif::find_png_text(testing::slurp(written), exif::Container::Png)),
                  c.kept);

        if (!testing::have_exiftool()) continue;
        const std::string said = testing::exiftool_says("-a -G1 -s", written);
        for (const char* place : {"GPS", "Zurich", "Canon", "2024-06-01"})
            EXPECT_EQ(said.find(place) != std::string::npos, keep_all) << place << "\n" << said;
        EXPECT_NE(said.find(testing::kPhotographer), std::string::npos) << said;
    }
}

// Into other formats the text goes as its XMP twins (a JPEG takes the
// comment as its own); a keyword without a twin is named in a warning.
TEST_F(Carriers, PngTextBecomesXmpElsewhere) {
    const fs::path src = source("texts.png", png_with_texts());
    struct Case {
        ImageFormat format;
        MetadataConfig rule;
    };
    const Case cases[] = {
        {ImageFormat::Jpeg, MetadataConfig::KeepAll{}},
        {ImageFormat::WebP, MetadataConfig::KeepAll{}},
        {ImageFormat::Avif, MetadataConfig::KeepAll{}},
        {ImageFormat::Tiff, MetadataConfig::KeepAll{}},
        {ImageFormat::Jpeg, MetadataConfig::Privacy{}},
    };
    for (const Case& c : cases) {
        const bool privacy = c.rule.is<MetadataConfig::Privacy>();
        const std::string name =
            std::string(c.format.extension()) + (privacy ? "-privacy" : "-keep-all");
        SCOPED_TRACE(name);
        const ImageOutcome out = run(src, name, c.rule, c.format, std::nullopt);
        ASSERT_EQ(out.warnings.size(), 1u);
        EXPECT_NE(out.warnings[0].find("the PNG text Disclaimer,"), std::string::npos)
            << out.warnings[0];
        const EmbeddedMetadata blocks = read_back(out.output_path);
        for (const std::string_view stated :
             {"<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Alpine lake</rdf:li>",
              "<dc:creator><rdf:Seq><rdf:li>Jane Roe</rdf:li>",
              "<dc:rights><rdf:Alt><rdf:li xml:lang=\"x-default\">\xC2\xA9 2024 Jane Roe</rdf:li>",
              "<xmp:CreateDate>2024-06-01T06:30:00Z</xmp:CreateDate>"})
            EXPECT_NE(blocks.xmp.find(stated), std::string::npos) << stated;
        EXPECT_EQ(blocks.xmp.find("PaintTool") == std::string::npos, privacy);
        const bool as_comment = c.format == ImageFormat::Jpeg;
        EXPECT_EQ(blocks.comments, as_comment
                                       ? std::vector<std::string>{"shot from the north shore"}
                                       : std::vector<std::string>{});
        EXPECT_EQ(blocks.xmp.find("shot from the north shore") != std::string::npos, !as_comment);

        if (!testing::have_exiftool()) continue;
        const auto tags = testing::exiftool_short(
            "-Warning -XMP:Title -XMP:Creator -XMP:Description -XMP:Rights -XMP:CreatorTool",
            out.output_path);
        EXPECT_EQ(tags.count("Warning"), 0u) << tags.at("Warning");
        EXPECT_EQ(tags.count("Title") ? tags.at("Title") : "", "Alpine lake");
        EXPECT_EQ(tags.count("Creator") ? tags.at("Creator") : "", "Jane Roe");
        EXPECT_EQ(tags.count("Description") ? tags.at("Description") : "",
                  "Morning fog over the water");
        EXPECT_EQ(tags.count("Rights") ? tags.at("Rights") : "", "\xC2\xA9 2024 Jane Roe");
        EXPECT_EQ(tags.count("CreatorTool"), privacy ? 0u : 1u);
    }
}

// WebP and AVIF hold no IPTC: its fields vanished under keep-all. They go
// into XMP by the IPTC Core mapping, the rule's categories removed first; a
// field the packet already states keeps the packet's value; a field
// without a twin is named.
TEST_F(Carriers, IptcFieldsBecomeXmpInWebpAndAvif) {
    const std::string datasets =
        iptc_dataset(0, std::string("\0\4", 2)) + iptc_dataset(5, "Lake at dawn") +
        iptc_dataset(120, "Fog & <calm> water") + iptc_dataset(25, "lake") +
        iptc_dataset(25, "fog") + iptc_dataset(80, "Jane Roe") + iptc_dataset(90, "Munich") +
        iptc_dataset(55, "20240601") + iptc_dataset(60, "063000+0200") +
        iptc_dataset(116, "(c) Jane Roe") + iptc_dataset(118, "jane@example.org");
    const std::string xmp =
        R"(<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF )"
        R"(xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#"><rdf:Description rdf:about="" )"
        R"(xmlns:photoshop="http://ns.adobe.com/photoshop/1.0/" photoshop:Headline="From XMP" )"
        R"(photoshop:Credit="XMP credit"/></rdf:RDF></x:xmpmeta>)";
    const fs::path src = source(
        "iptc.jpg",
        testing::jpeg_with_segments(
            testing::encode_jpeg(48, 32),
            {testing::jpeg_segment(0xE1, std::string("http://ns.adobe.com/xap/1.0/\0", 29) + xmp),
             app13_segments(iptc_resources(datasets + iptc_dataset(110, "IPTC credit")))}));
    struct Case {
        ImageFormat format;
        MetadataConfig rule;
    };
    const Case cases[] = {
        {ImageFormat::WebP, MetadataConfig::KeepAll{}},
        {ImageFormat::Avif, MetadataConfig::KeepAll{}},
        {ImageFormat::WebP, MetadataConfig::Privacy{}},
    };
    for (const Case& c : cases) {
        const bool privacy = c.rule.is<MetadataConfig::Privacy>();
        const std::string name =
            std::string(c.format.extension()) + (privacy ? "-privacy" : "-keep-all");
        SCOPED_TRACE(name);
        const ImageOutcome out = run(src, name, c.rule, c.format, ResizeConfig::ByWidth{24});
        ASSERT_EQ(out.warnings.size(), 1u);
        EXPECT_NE(out.warnings[0].find("the IPTC fields Contact,"), std::string::npos)
            << out.warnings[0];
        const std::string packet = read_back(out.output_path).xmp;
        for (const std::string_view stated :
             {"<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Lake at dawn</rdf:li>",
              "<rdf:li xml:lang=\"x-default\">Fog &amp; &lt;calm&gt; water</rdf:li>",
              "<dc:subject><rdf:Bag><rdf:li>lake</rdf:li><rdf:li>fog</rdf:li></rdf:Bag>",
              "<dc:creator><rdf:Seq><rdf:li>Jane Roe</rdf:li>",
              "<photoshop:DateCreated>2024-06-01T06:30:00+02:00</photoshop:DateCreated>"})
            EXPECT_NE(packet.find(stated), std::string::npos) << stated;
        EXPECT_EQ(packet.find("Munich") == std::string::npos, privacy);
        EXPECT_EQ(packet.find("IPTC credit"), std::string::npos);
        EXPECT_NE(packet.find("XMP credit"), std::string::npos);

        if (!testing::have_exiftool()) continue;
        const auto tags = testing::exiftool_short(
            "-sep '|' -Warning -XMP:Title -XMP:Description -XMP:Subject -XMP:City -XMP:Credit "
            "-XMP:Headline -XMP:DateCreated",
            out.output_path);
        EXPECT_EQ(tags.count("Warning"), 0u) << tags.at("Warning");
        EXPECT_EQ(tags.count("Title") ? tags.at("Title") : "", "Lake at dawn");
        EXPECT_EQ(tags.count("Description") ? tags.at("Description") : "", "Fog & <calm> water");
        EXPECT_EQ(tags.count("Subject") ? tags.at("Subject") : "", "lake|fog");
        EXPECT_EQ(tags.count("City"), privacy ? 0u : 1u);
        EXPECT_EQ(tags.count("Credit") ? tags.at("Credit") : "", "XMP credit");
        EXPECT_EQ(tags.count("Headline") ? tags.at("Headline") : "", "From XMP");
        EXPECT_EQ(tags.count("DateCreated") ? tags.at("DateCreated") : "",
                  "2024:06:01 06:30:00+02:00");
    }
}

// A zTXt of 16 MB inflated before the image data made the decoder give up
// ("non-recoverable state"). The pixels load; a re-encode into another
// format names the text it could not read, a PNG output keeps it as it was.
TEST_F(Carriers, PngWithHugeCompressedTextLoads) {
    const std::string plain = testing::encode_png(48, 32);
    const std::string huge(size_t{17} << 20, 'z');
    const fs::path src =
        source("huge-text.png", png_with_chunks(plain, text_chunk("zTXt", "Comment", huge) +
                                                           text_chunk("tEXt", "Title", "Lake")));
    const fs::path reference = source("plain.png", plain);
    auto loaded = ImageLoader().load_pixels(src);
    ASSERT_TRUE(loaded) << loaded.error().message();
    auto expected = ImageLoader().load_pixels(reference);
    ASSERT_TRUE(expected);
    ASSERT_EQ(loaded->size_bytes(), expected->size_bytes());
    EXPECT_TRUE(
        std::equal(loaded->data(), loaded->data() + loaded->size_bytes(), expected->data()));

    const ImageOutcome jpeg = run(src, "jpeg", MetadataConfig::KeepAll{}, ImageFormat::Jpeg, {});
    ASSERT_EQ(jpeg.warnings.size(), 1u);
    EXPECT_NE(jpeg.warnings[0].find("the PNG text Comment, which could not be read"),
              std::string::npos)
        << jpeg.warnings[0];
    EXPECT_NE(read_back(jpeg.output_path).xmp.find("Lake"), std::string::npos);

    const ImageOutcome png =
        run(src, "png", MetadataConfig::KeepAll{}, std::nullopt, ResizeConfig::ByWidth{24});
    EXPECT_TRUE(png.warnings.empty()) << png.warnings.front();
    EXPECT_EQ(
        text_keywords(exif::find_png_text(testing::slurp(png.output_path), exif::Container::Png)),
        (std::set<std::string>{"Comment", "Title"}));

    // Chunks each within the limit are read up to a bound for all of them; a
    // comment too long for a JPEG comment goes into XMP.
    const std::string nine_mb(size_t{9} << 20, 'n');
    const fs::path many = source(
        "many-texts.png", png_with_chunks(plain, text_chunk("zTXt", "Comment", nine_mb) +
                                                     text_chunk("iTXt", "Description", nine_mb)));
    const ImageOutcome bounded =
        run(many, "bounded", MetadataConfig::KeepAll{}, ImageFormat::Jpeg, {});
    ASSERT_EQ(bounded.warnings.size(), 1u);
    EXPECT_NE(bounded.warnings[0].find("the PNG text Description, which could not be read"),
              std::string::npos)
        << bounded.warnings[0];
    const EmbeddedMetadata carried = read_back(bounded.output_path);
    EXPECT_TRUE(carried.comments.empty());
    EXPECT_NE(carried.xmp.find("<exif:UserComment>"), std::string::npos);
}

// A text chunk whose CRC does not match, which decoders discard, was copied
// as it was into re-encoded PNGs (ImageMagick and `exiftool -validate` then
// reported the damage in our output). It is never written, nor carried into
// another format, and the warning says so.
TEST_F(Carriers, PngTextWithABadCrcIsNeverWritten) {
    const auto damaged = [](const std::string& chunk) {
        std::string c = chunk;
        c.back() = static_cast<char>(c.back() ^ 1);
        return c;
    };
    const std::string png = png_with_chunks(
        testing::encode_png(48, 32), damaged(text_chunk("tEXt", "Comment", "damaged comment")) +
                                         damaged(text_chunk("zTXt", "Title", "damaged title")) +
                                         text_chunk("tEXt", "Author", "Jane Roe"));
    const fs::path src = source("damaged.png", png);
    if (testing::have_exiftool()) {
        ASSERT_NE(testing::exiftool_says("-validate -warning -a", src).find("Bad CRC"),
                  std::string::npos)
            << "exiftool reads the fixture otherwise";
    }
    struct Case {
        const char* name;
        MetadataConfig rule;
        std::optional<ImageFormat> format;
    };
    const Case cases[] = {
        {"keep-all", MetadataConfig::KeepAll{}, std::nullopt},
        {"privacy", MetadataConfig::Privacy{}, std::nullopt},
        {"keep-all-jpeg", MetadataConfig::KeepAll{}, ImageFormat::Jpeg},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ImageOutcome out = run(src, c.name, c.rule, c.format, ResizeConfig::ByWidth{24});
        ASSERT_EQ(out.warnings.size(), 1u);
        EXPECT_NE(out.warnings[0].find("2 PNG text chunks, which are damaged"), std::string::npos)
            << out.warnings[0];
        const EmbeddedMetadata blocks = read_back(out.output_path);
        EXPECT_EQ(text_keywords(blocks.png_text),
                  c.format ? std::set<std::string>{} : std::set<std::string>{"Author"});
        EXPECT_EQ(blocks.xmp.find("damaged"), std::string::npos);
        EXPECT_TRUE(blocks.comments.empty());
        EXPECT_EQ(blocks.xmp.find("Jane Roe") != std::string::npos, c.format.has_value());

        if (!testing::have_exiftool()) continue;
        EXPECT_EQ(testing::exiftool_says("-validate -warning -a", out.output_path).find("CRC"),
                  std::string::npos);
    }
    // The rules applied to a PNG in place leave them out too.
    const fs::path in_place = dir_ / "in-place.png";
    testing::spit(in_place, png);
    strip_selective_metadata(in_place, MetadataConfig::Custom{.strip_gps = true});
    EXPECT_EQ(text_keywords(exif::find_png_text(testing::slurp(in_place), exif::Container::Png)),
              std::set<std::string>{"Author"});
    EXPECT_EQ(testing::slurp(in_place).find("damaged"), std::string::npos);
}

// Each keyword left out was looked for among those already named, so a
// PNG of many small text chunks took minutes to become a JPEG and its
// warning ran to megabytes. Many chunks are named by their count.
TEST_F(Carriers, ManyPngTextChunksAreNamedByTheirCount) {
    constexpr size_t kChunks = 20000;
    std::string chunks = text_chunk("tEXt", "Title", "Alpine lake");
    for (size_t i = 0; i < kChunks; ++i)
        chunks += text_chunk("tEXt", "note" + std::to_string(i), "n");
    const fs::path src = source("notes.png", png_with_chunks(testing::encode_png(48, 32), chunks));
    for (const ImageFormat format : {ImageFormat::Jpeg, ImageFormat::WebP}) {
        SCOPED_TRACE(format.name());
        const auto start = std::chrono::steady_clock::now();
        const ImageOutcome out =
            run(src, std::string(format.name()), MetadataConfig::KeepAll{}, format, std::nullopt);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        ASSERT_EQ(out.warnings.size(), 1u);
        EXPECT_LT(out.warnings[0].size(), 300u) << out.warnings[0].substr(0, 300);
        EXPECT_NE(out.warnings[0].find("the PNG text of 20000 chunks (note0, note1, note2, note3, "
                                       "note4 and others), which has no XMP twin"),
                  std::string::npos)
            << out.warnings[0].substr(0, 300);
        EXPECT_NE(read_back(out.output_path).xmp.find("Alpine lake"), std::string::npos);
    }
}

}  // namespace
}  // namespace zintavel
