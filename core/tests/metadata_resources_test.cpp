// Rarer places a JPEG carries a location in: APP1 segments under the
// identifiers exiftool also accepts, and the EXIF and XMP resources of a
// Photoshop resource block. Each rule reaches them as it reaches the usual
// carriers, on the copy path and in re-encoded outputs.
#include <gtest/gtest.h>
#include "carrier_fixtures.hpp"
#include "engine/image_task.hpp"
#include "exiftool_reader.hpp"
#include "image_fixtures.hpp"
#include "job_fixture.hpp"
#include "metadata/exif_block.hpp"
#include "metadata/exif_container.hpp"
#include "metadata/metadata.hpp"
#include "metadata/orientation.hpp"

namespace zintavel {
namespace {

namespace fs = std::filesystem;
using exif::Ifd;

constexpr uint16_t kCarrierMake = 0x010F, kCarrierGpsRef = 0x0001;

// Make and a location, each in its own category, and a turn.
std::string located_exif() {
    exif::Block b{exif::ByteOrder::Big, {}};
    b.add({kCarrierMake, exif::kTypeAscii, 6, std::string("Canon\0", 6), Ifd::Primary});
    b.add({kCarrierGpsRef, exif::kTypeAscii, 2, std::string("N\0", 2), Ifd::Gps});
    b.set_u16(Ifd::Primary, exif::kTagOrientation, 6);
    return exif::serialise_block(b);
}

const std::string kLocatedXmp =
    R"(<?xpacket begin="" id="W5M0MpCehiHzreSzNTczkc9d"?>)"
    R"(<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF )"
    R"(xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#"><rdf:Description rdf:about="" )"
    R"(xmlns:exif="http://ns.adobe.com/exif/1.0/" xmlns:tiff="http://ns.adobe.com/tiff/1.0/" )"
    R"(exif:GPSLatitude="48,6.0N" tiff:Make="Canon"/></rdf:RDF></x:xmpmeta>)"
    R"(<?xpacket end="w"?>)";

// What an EXIF block or XMP packet still says: a location, a camera.
struct Said {
    bool gps = false, make = false;
};

Said exif_says(std::string_view block) {
    auto b = exif::parse_block(block);
    if (!b) return {};
    return {b->find(kCarrierGpsRef) != nullptr, b->find(kCarrierMake) != nullptr};
}

Said xmp_says(std::string_view packet) {
    return {packet.find("GPSLatitude") != std::string_view::npos,
            packet.find("Make") != std::string_view::npos};
}

// The resources of a Photoshop resource block by id, nameless as written
// here and by the engine.
std::vector<std::pair<uint16_t, std::string>> irb_resources(std::string_view d) {
    std::vector<std::pair<uint16_t, std::string>> out;
    size_t p = 0;
    while (d.size() - p >= 12 && d.substr(p, 4) == "8BIM") {
        const auto at = [&](size_t i) { return static_cast<uint8_t>(d[p + i]); };
        const uint16_t id = static_cast<uint16_t>(at(4) << 8 | at(5));
        const size_t name = 2 + (at(6) & ~size_t{1});
        const size_t size = size_t{at(6 + name)} << 24 | size_t{at(7 + name)} << 16 |
                            size_t{at(8 + name)} << 8 | at(9 + name);
        out.emplace_back(id, std::string(d.substr(p + 10 + name, size)));
        p += 10 + name + size + (size & 1);
    }
    return out;
}

// exiftool's account of a file's location and camera tags in every
// carrier; nullopt when it is not installed.
std::optional<std::string> exiftool_location_and_camera(const fs::path& path) {
    if (!testing::have_exiftool()) return std::nullopt;
    return testing::exiftool_says("-a -G1 -s -GPS:all -XMP:all -Make", path);
}

struct CarrierRule {
    const char* name;
    MetadataConfig rule;
    bool gps_kept, make_kept;
};

const CarrierRule kCarrierRules[] = {
    {"keep-all", MetadataConfig::KeepAll{}, true, true},
    {"privacy", MetadataConfig::Privacy{}, false, false},
    {"strip-gps", MetadataConfig::Custom{.strip_gps = true}, false, true},
};

// Runs one source through a job: a copy when `format` and `resize` are
// unset, a re-encode otherwise.
fs::path run_job(const fs::path& src, const fs::path& out_dir, const MetadataConfig& rule,
                 std::optional<ImageFormat> format, bool resize) {
    ProcessingJob job;
    job.metadata = rule;
    if (format) job.convert = ConvertConfig::SingleFormat{*format};
    if (resize) job.resize = ResizeConfig::ByWidth{8};
    job.input_dir = src.parent_path();
    job.output_dir = out_dir;
    job.sources.push_back(ImageSource::from_path(src));
    EXPECT_EQ(takes_copy_path(job, job.sources[0]), !format && !resize);
    auto written =
        process_single_static(job, job.sources[0], ImageLoader(), encoder_for_job(job, 1), 0);
    EXPECT_TRUE(written) << written.error().message();
    return written ? written->output_path : fs::path();
}

class MetadataCarriers : public testing::FreshDirTest {};

// Segments exiftool reads as EXIF or XMP ("Exif\0" with another byte after
// it or with stray bytes before it, XMP under "XMP\0") were unknown here:
// rules that edit those blocks kept them whole, location included.
TEST_F(MetadataCarriers, App1UnderOtherIdentifiersIsEditedAsItsBlock) {
    struct Variant {
        const char* name;
        std::string payload;
        bool xmp;
    };
    const Variant variants[] = {
        {"Exif 0 FF", std::string("Exif\0\xFF", 6) + located_exif(), false},
        {"stray bytes before Exif", "\x12\x34" + std::string("Exif\0\0", 6) + located_exif(),
         false},
        {"XMP identifier", std::string("XMP\0://ns.adobe.com/xap/1.0/\0", 29) + kLocatedXmp, true},
    };
    const auto says = [](const Variant& v, const std::string& file) {
        const auto c = exif::Container::Jpeg;
        return v.xmp ? xmp_says(exif::find_xmp(file, c).value_or(""))
                     : exif_says(exif::find_exif(file, c).value_or(""));
    };
    int run = 0;
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.name);
        const fs::path src = dir_ / std::to_string(run) / "photo.jpg";
        fs::create_directories(src.parent_path());
        testing::spit(src, testing::jpeg_with_segments(testing::encode_jpeg(16, 12),
                                                       {testing::jpeg_segment(0xE1, v.payload)}));
        const Said before = says(v, testing::slurp(src));
        EXPECT_TRUE(before.gps && before.make);
        if (!v.xmp) {
            EXPECT_EQ(exif::read_orientation(src), 6);
        }
        for (const CarrierRule& rule : kCarrierRules) {
            SCOPED_TRACE(rule.name);
            const fs::path out =
                run_job(src, dir_ / ("out" + std::to_string(run++)), rule.rule, {}, false);
            const Said after = says(v, testing::slurp(out));
            EXPECT_EQ(after.gps, rule.gps_kept);
            EXPECT_EQ(after.make, rule.make_kept);
            if (const auto tags = exiftool_location_and_camera(out)) {
                EXPECT_EQ(tags->find("GPSLatitude") != std::string::npos, rule.gps_kept) << *tags;
                EXPECT_EQ(tags->find("Make") != std::string::npos, rule.make_kept) << *tags;
            }
        }
    }
}

// A location in the EXIF (0x0422) or XMP (0x0424) resource of Photoshop's
// resources, or in the EXIF block of its thumbnail's JPEG (0x040C),
// survived the rules on the copy path and in re-encoded JPEG and PNG
// outputs; only the rule's own categories go, the rest stays.
TEST_F(MetadataCarriers, PhotoshopExifAndXmpResourcesFollowTheRule) {
    const std::string keywords = {'\x1C', '\x02', 25, '\0', 4, 'A', 'l', 'p', 's'};
    const std::string thumbnail = testing::jpeg_with_segments(
        testing::encode_jpeg(8, 8),
        {testing::jpeg_segment(0xE1, std::string("Exif\0\0", 6) + located_exif())});
    // Format (JPEG), width, height, row bytes, size, compressed size, bits,
    // planes.
    std::string thumbnail_header;
    for (const uint32_t v : {1u, 8u, 8u, 24u, 192u, static_cast<uint32_t>(thumbnail.size())})
        thumbnail_header += {static_cast<char>(v >> 24), static_cast<char>(v >> 16),
                             static_cast<char>(v >> 8), static_cast<char>(v)};
    thumbnail_header += std::string("\0\x18\0\x01", 4);
    const std::string irb = std::string("Photoshop 3.0\0", 14) +
                            testing::photoshop_resource(0x0404, keywords) +
                            testing::photoshop_resource(0x0422, located_exif()) +
                            testing::photoshop_resource(0x0424, kLocatedXmp) +
                            testing::photoshop_resource(0x040C, thumbnail_header + thumbnail);
    const fs::path src = dir_ / "in" / "photo.jpg";
    fs::create_directories(src.parent_path());
    testing::spit(src, testing::jpeg_with_segments(testing::encode_jpeg(16, 12),
                                                   {testing::jpeg_segment(0xED, irb)}));
    struct Output {
        const char* name;
        std::optional<ImageFormat> format;
        bool resize;
        exif::Container container;
    };
    const Output outputs[] = {
        {"copy", std::nullopt, false, exif::Container::Jpeg},
        {"resized jpeg", std::nullopt, true, exif::Container::Jpeg},
        {"png", ImageFormat::Png, false, exif::Container::Png},
    };
    int run = 0;
    for (const Output& o : outputs) {
        for (const CarrierRule& rule : kCarrierRules) {
            SCOPED_TRACE(std::string(o.name) + " " + rule.name);
            const fs::path out =
                run_job(src, dir_ / ("out" + std::to_string(run++)), rule.rule, o.format, o.resize);
            const auto resources = exif::find_iptc(testing::slurp(out), o.container);
            ASSERT_TRUE(resources);
            Said exif_said, xmp_said, thumbnail_said;
            bool iptc = false, thumbnail_kept = false;
            for (const auto& [id, data] : irb_resources(*resources)) {
                if (id == 0x0422) exif_said = exif_says(data);
                if (id == 0x0424) xmp_said = xmp_says(data);
                iptc = iptc || (id == 0x0404 && data == keywords);
                if (id != 0x040C) continue;
                // Still a JPEG, of the size its header states.
                uint32_t stated = 0;
                for (size_t i = 20; i < 24 && i < data.size(); ++i)
                    stated = stated << 8 | static_cast<uint8_t>(data[i]);
                thumbnail_kept = data.size() > 28 && data.substr(28, 2) == "\xFF\xD8" &&
                                 stated == data.size() - 28;
                const auto block = exif::find_exif(data.substr(28), exif::Container::Jpeg);
                if (block) thumbnail_said = exif_says(*block);
            }
            EXPECT_TRUE(iptc);
            // Changed pixels take the thumbnail with them.
            EXPECT_EQ(thumbnail_kept, !o.resize);
            EXPECT_EQ(thumbnail_said.gps, rule.gps_kept && !o.resize);
            for (const Said& said : {exif_said, xmp_said}) {
                EXPECT_EQ(said.gps, rule.gps_kept);
                EXPECT_EQ(said.make, rule.make_kept);
            }
            if (const auto tags = exiftool_location_and_camera(out)) {
                EXPECT_EQ(tags->find("GPSLatitude") != std::string::npos, rule.gps_kept) << *tags;
                EXPECT_EQ(tags->find("Make") != std::string::npos, rule.make_kept) << *tags;
            }
        }
    }
}

// WebP and AVIF hold no Photoshop data: its IPTC fields go into XMP, but
// an EXIF block or XMP packet kept inside it was dropped unsaid under
// keep-all. Each is now named in the image's warning.
TEST_F(MetadataCarriers, PhotoshopExifAndXmpLeftOutOfWebpAndAvifAreNamed) {
    const std::string irb = std::string("Photoshop 3.0\0", 14) +
                            testing::photoshop_resource(0x0422, located_exif()) +
                            testing::photoshop_resource(0x0424, kLocatedXmp);
    const fs::path src = dir_ / "in" / "photo.jpg";
    fs::create_directories(src.parent_path());
    testing::spit(src, testing::jpeg_with_segments(testing::encode_jpeg(16, 12),
                                                   {testing::jpeg_segment(0xED, irb)}));
    for (const ImageFormat format : {ImageFormat::WebP, ImageFormat::Avif}) {
        SCOPED_TRACE(std::string(format.extension()));
        ProcessingJob job;
        job.metadata = MetadataConfig::KeepAll{};
        job.convert = ConvertConfig::SingleFormat{format};
        job.output_dir = dir_ / "out";
        job.sources.push_back(ImageSource::from_path(src));
        auto written =
            process_single_static(job, job.sources[0], ImageLoader(), encoder_for_job(job, 1), 0);
        ASSERT_TRUE(written) << written.error().message();
        std::string said;
        for (const std::string& w : written->warnings)
            said += w + "\n";
        EXPECT_NE(said.find("the Photoshop data's EXIF block"), std::string::npos) << said;
        EXPECT_NE(said.find("the Photoshop data's XMP packet"), std::string::npos) << said;
    }
}

}  // namespace
}  // namespace zintavel
