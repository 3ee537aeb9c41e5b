// Metadata laid out to multiply itself (many copies of a packet naming one
// extended packet, many segments, many chunks, many descriptions or
// elements under many declarations) stays bounded: through every rule, to
// every output and on the copy path, an output's metadata is never larger
// than the source's and what the rule writes, and each image takes a moment.
#include <gtest/gtest.h>

#include <chrono>

#include "base/sanitizer.hpp"
#include "engine/image_task.hpp"
#include "exiftool_reader.hpp"
#include "image_fixtures.hpp"
#include "job_fixture.hpp"
#include "metadata/exif_block.hpp"
#include "metadata/metadata.hpp"

namespace zintavel {
namespace {

namespace fs = std::filesystem;
using testing::jpeg_segment;

constexpr std::string_view kGuid = "0123456789ABCDEF0123456789ABCDEF";
constexpr std::string_view kRdf = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";

std::string xmp_app1(const std::string& packet) {
    return jpeg_segment(0xE1, std::string("http://ns.adobe.com/xap/1.0/\0", 29) + packet);
}

// A standard packet with a location, naming the extended packet kGuid.
std::string naming_packet() {
    return R"(<?xpacket begin="" id="W5M0MpCehiHzreSzNTczkc9d"?><x:xmpmeta xmlns:x="adobe:ns:meta/">)"
           R"(<rdf:RDF xmlns:rdf=")" +
           std::string(kRdf) +
           R"("><rdf:Description rdf:about="" xmlns:xmpNote="http://ns.adobe.com/xmp/note/" )"
           R"(xmlns:exif="http://ns.adobe.com/exif/1.0/" exif:GPSLatitude="48,8.5N" )"
           R"(xmpNote:HasExtendedXMP=")" +
           std::string(kGuid) + R"("/></rdf:RDF></x:xmpmeta><?xpacket end="w"?>)";
}

// An extended packet of `keywords` dc:subject keywords.
std::string keywords_packet(size_t keywords) {
    std::string items;
    for (size_t i = 0; i < keywords; ++i)
        items += "<rdf:li>keyword" + std::to_string(100000 + i) + "</rdf:li>";
    return R"(<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf=")" + std::string(kRdf) +
           R"("><rdf:Description rdf:about="" xmlns:dc="http://purl.org/dc/elements/1.1/">)"
           R"(<dc:subject><rdf:Bag>)" +
           items + "</rdf:Bag></dc:subject></rdf:Description></rdf:RDF></x:xmpmeta>";
}

// An extended packet whose rdf:RDF declares `declarations` namespaces over
// `descriptions` empty descriptions: each inherits them all.
std::string declarations_packet(size_t declarations, size_t descriptions) {
    std::string out =
        R"(<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf=")" + std::string(kRdf) + "\"";
    for (size_t i = 0; i < declarations; ++i)
        out +=
            " xmlns:n" + std::to_string(i) + "=\"http://example.com/n" + std::to_string(i) + "/\"";
    out += ">";
    for (size_t i = 0; i < descriptions; ++i)
        out += R"(<rdf:Description rdf:about=""/>)";
    return out + "</rdf:RDF></x:xmpmeta>";
}

// A PNG whose XMP packet holds `units` rdf:RDF elements of one description
// each, under `levels` nested wrappers declaring the same ten namespaces:
// every element is read with ten times `levels` declarations in force.
std::string nested_declarations_png(size_t levels, size_t units) {
    std::string declarations;
    for (char p = 'a'; p < 'a' + 10; ++p)
        declarations += std::string(" xmlns:") + p + "=\"" + p + "\"";
    std::string packet =
        R"(<x:xmpmeta xmlns:x="adobe:ns:meta/" xmlns:r=")" + std::string(kRdf) + "\">";
    for (size_t i = 0; i < levels; ++i)
        packet += "<x:xmpmeta" + declarations + ">";
    for (size_t i = 0; i < units; ++i)
        packet += "<r:RDF><r:Description/></r:RDF>";
    for (size_t i = 0; i <= levels; ++i)
        packet += "</x:xmpmeta>";
    const std::string png = testing::encode_png(16, 12);
    return png.substr(0, 33) +
           testing::png_chunk("iTXt", std::string("XML:com.adobe.xmp\0\0\0\0\0", 22) + packet) +
           png.substr(33);
}

// The extended packet as `parts` APP1 segments under kGuid.
std::string extended_segments(const std::string& extended, size_t parts) {
    const size_t part = (extended.size() + parts - 1) / parts;
    std::string out;
    for (size_t at = 0; at < extended.size(); at += part) {
        std::string head("http://ns.adobe.com/xmp/extension/\0", 35);
        head += kGuid;
        for (const uint32_t v : {static_cast<uint32_t>(extended.size()), static_cast<uint32_t>(at)})
            for (int s = 24; s >= 0; s -= 8)
                head.push_back(static_cast<char>((v >> s) & 0xFF));
        out += jpeg_segment(0xE1, head + extended.substr(at, part));
    }
    return out;
}

// A JPEG with `packets` standard packets, each naming one extended packet.
std::string repeated_packets_jpeg(size_t packets, const std::string& extended, size_t parts) {
    std::string segments;
    for (size_t i = 0; i < packets; ++i)
        segments += xmp_app1(naming_packet());
    return testing::jpeg_with_segments(testing::encode_jpeg(16, 12),
                                       {segments + extended_segments(extended, parts)});
}

// An EXIF block with a location, as its APP1 segment.
std::string gps_exif_app1() {
    exif::Block b{exif::ByteOrder::Little, {}};
    b.add({0x010F, exif::kTypeAscii, 5, std::string("Make\0", 5), exif::Ifd::Primary});
    b.add({0x0001, exif::kTypeAscii, 2, std::string("N\0", 2), exif::Ifd::Gps});
    return jpeg_segment(0xE1, std::string("Exif\0\0", 6) + exif::serialise_block(b));
}

// A JPEG of many small segments: comments, EXIF blocks and IPTC blocks, one
// after another.
std::string many_segments_jpeg(size_t each) {
    const std::string iptc_data = std::string("\x1C\x02\x5A\0\x06Munich", 11);
    std::string resources("8BIM\x04\x04\0\0\0\0\0\x0B", 12);
    resources += iptc_data + std::string(1, '\0');
    const std::string app13 = jpeg_segment(0xED, std::string("Photoshop 3.0\0", 14) + resources);
    const std::string exif = gps_exif_app1();
    std::string segments;
    for (size_t i = 0; i < each; ++i)
        segments += jpeg_segment(0xFE, "comment " + std::to_string(i)) + exif + app13;
    return testing::jpeg_with_segments(testing::encode_jpeg(16, 12), {segments});
}

// A PNG of many small text chunks.
std::string many_chunks_png(size_t chunks) {
    const std::string png = testing::encode_png(16, 12);
    std::string added;
    for (size_t i = 0; i < chunks; ++i)
        added += testing::png_chunk("tEXt", "k" + std::to_string(i) + std::string(1, '\0') + "v");
    return png.substr(0, 33) + added + png.substr(33);
}

// Standard XMP segments in a JPEG's header.
size_t standard_xmp_segments(const std::string& jpeg) {
    size_t n = 0;
    const std::string id("\xFF\xE1", 2);
    for (size_t at = jpeg.find(id); at != std::string::npos; at = jpeg.find(id, at + 2))
        n += jpeg.compare(at + 4, 29, std::string("http://ns.adobe.com/xap/1.0/\0", 29)) == 0;
    return n;
}

size_t times_in(std::string_view text, std::string_view what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

class MetadataBounds : public testing::JobTest {};

// 2,000 standard packets naming one 1,000-part extended packet (1.8 MB)
// once made a 2 GB copy under privacy: every packet was written with the
// whole extended packet joined in. One packet stays, joined once.
TEST_F(MetadataBounds, PacketsNamingOneExtendedPacketAreJoinedOnce) {
    constexpr size_t kKeywords = 3000;
    const std::string bytes = repeated_packets_jpeg(300, keywords_packet(kKeywords), 300);
    const fs::path src = source("packets.jpg", bytes);
    if (testing::have_exiftool()) {
        ASSERT_EQ(
            times_in(testing::exiftool_says("-a -m -S -HasExtendedXMP", src), "HasExtendedXMP:"),
            300u)
            << "exiftool reads the fixture otherwise";
    }
    struct Case {
        const char* name;
        MetadataConfig rule;
        std::optional<ResizeConfig> resize;  // none: the copy path
        bool location;
    };
    const Case cases[] = {
        {"privacy-copy", MetadataConfig::Privacy{}, std::nullopt, false},
        {"strip-gps-copy", MetadataConfig::Custom{.strip_gps = true}, std::nullopt, false},
        {"keep-all-resized", MetadataConfig::KeepAll{}, ResizeConfig::ByWidth{8}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ImageOutcome out = run(src, c.name, c.rule, std::nullopt, c.resize);
        ASSERT_FALSE(out.output_path.empty());
        const std::string written = testing::slurp(out.output_path);
        EXPECT_LT(written.size(), bytes.size());
        EXPECT_EQ(standard_xmp_segments(written), 1u);
        const auto xmp = exif::find_xmp(written, exif::Container::Jpeg);
        ASSERT_TRUE(xmp);
        EXPECT_EQ(times_in(*xmp, "<rdf:li>keyword"), kKeywords);
        EXPECT_EQ(xmp->find("GPSLatitude") != std::string::npos, c.location);

        if (!testing::have_exiftool()) continue;
        const auto tags = testing::exiftool_tags("-a -sep '|' -Warning -HasExtendedXMP -Subject",
                                                 out.output_path);
        EXPECT_EQ(tags.count("Warning"), 0u) << tags.at("Warning");
        ASSERT_EQ(tags.count("Subject"), 1u);
        EXPECT_EQ(times_in(tags.at("Subject"), "|") + 1, kKeywords);
    }
}

// Hostile layouts through every rule to every output and the copy path:
// each image within seconds, and its output's metadata (what it holds
// beyond the same output under strip-all) no larger than the source's
// metadata and what the rule writes.
TEST_F(MetadataBounds, HostileLayoutsStayBoundedInTimeAndSize) {
    struct Source {
        const char* name;
        std::string bytes;
    };
    const Source sources[] = {
        {"packets.jpg", repeated_packets_jpeg(200, keywords_packet(2000), 200)},
        {"declarations.jpg", repeated_packets_jpeg(1, declarations_packet(1000, 10000), 20)},
        {"segments.jpg", many_segments_jpeg(3000)},
        {"chunks.png", many_chunks_png(30000)},
        {"scopes.png", nested_declarations_png(5000, 20000)},
    };
    const std::pair<const char*, MetadataConfig> rules[] = {
        {"privacy", MetadataConfig::Privacy{}},
        {"strip-gps", MetadataConfig::Custom{.strip_gps = true}},
        {"keep-all", MetadataConfig::KeepAll{}},
    };
    const std::optional<ImageFormat> outputs[] = {std::nullopt, ImageFormat::Jpeg, ImageFormat::Png,
                                                  ImageFormat::WebP, ImageFormat::Tiff};
    // Room for what a rule writes itself (orientation, density, a block
    // laid out anew) and for the headers of what it carries into XMP.
    constexpr uint64_t kAllowance = uint64_t{64} << 10;
    // AddressSanitizer runs several times slower, beside the other builds.
    constexpr auto kMoment = std::chrono::seconds(kAddressSanitizer ? 20 : 5);
    for (const Source& s : sources) {
        const fs::path src = source(s.name, s.bytes);
        for (const std::optional<ImageFormat>& format : outputs) {
            const std::string to = format ? std::string(format->name()) : "copy";
            const uint64_t plain = format
                                       ? fs::file_size(run(src, to + "-strip-all",
                                                           MetadataConfig::StripAll{}, format, {})
                                                           .output_path)
                                       : 0;
            for (const auto& [rule_name, rule] : rules) {
                const std::string name = std::string(s.name) + "-" + rule_name + "-" + to;
                SCOPED_TRACE(name);
                const auto start = std::chrono::steady_clock::now();
                const ImageOutcome out = run(src, name, rule, format, std::nullopt);
                EXPECT_LT(std::chrono::steady_clock::now() - start, kMoment);
                ASSERT_FALSE(out.output_path.empty());
                EXPECT_LE(fs::file_size(out.output_path), plain + s.bytes.size() + kAllowance);
                for (const std::string& w : out.warnings)
                    EXPECT_LT(w.size(), 1000u) << w.substr(0, 1000);
            }
        }
    }
}

}  // namespace
}  // namespace zintavel
