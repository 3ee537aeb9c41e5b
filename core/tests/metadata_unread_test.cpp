// What the rules did not read once passed through them: vendor APP segments
// on the copy path, containers inside an EXIF block, XMP only a lenient
// reader reads, a thumbnail's own EXIF, IPTC as exiftool reads it. Each
// output is read back with exiftool, where installed.
#include <gtest/gtest.h>

#include "base/text.hpp"
#include "carrier_fixtures.hpp"
#include "engine/image_task.hpp"
#include "exiftool_reader.hpp"
#include "job_fixture.hpp"
#include "metadata/exif_container.hpp"
#include "metadata/iptc_edit.hpp"

namespace zintavel {
namespace {

namespace fs = std::filesystem;
using testing::ExiftoolTags;
using testing::have_exiftool;

// The tags whose group and name hold `what`.
std::vector<std::string> tags_with(const ExiftoolTags& tags, std::string_view what) {
    std::vector<std::string> out;
    for (const auto& [name, value] : tags)
        if (name.find(what) != std::string::npos) out.push_back(name + ": " + value);
    return out;
}

// Whether a tag of this name is there in a group whose name starts with
// `group` (exiftool numbers a second IPTC block "IPTC2").
bool has_group_tag(const ExiftoolTags& tags, std::string_view group, std::string_view name) {
    for (const auto& [key, value] : tags) {
        const size_t colon = key.find(':');
        if (key.starts_with(group) && key.substr(colon + 1) == name) return true;
    }
    return false;
}

std::string joined_lines(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines)
        out += l + "\n";
    return out;
}

// Outputs to check once one exiftool run has read them all.
struct PendingCheck {
    std::string trace;
    fs::path file;
    std::function<void(const ExiftoolTags&)> check;
};

void check_all(const std::vector<PendingCheck>& pending, const std::string& args = "-n -u") {
    std::vector<fs::path> files;
    for (const PendingCheck& p : pending)
        files.push_back(p.file);
    auto all = testing::exiftool_batch(files, args);
    for (const PendingCheck& p : pending) {
        SCOPED_TRACE(p.trace);
        p.check(all[p.file.string()]);
    }
}

struct UnreadRule {
    const char* name;
    MetadataConfig rule;
    bool place_kept;
};

const UnreadRule kUnreadRules[] = {
    {"keep-all", MetadataConfig::KeepAll{}, true},
    {"privacy", MetadataConfig::Privacy{}, false},
    {"strip-gps", MetadataConfig::Custom{.strip_gps = true}, false},
};

class UnreadCarriers : public testing::JobTest {};

// A thermal camera's GPS record (FLIR APP1) and a C2PA manifest holding
// exif:GPSLatitude (JUMBF APP11) passed through privacy and strip-gps copies
// untouched. Only the segments the rules read stay; the others go and are
// named once in the image's warning, however many segments they take and
// in whichever image of the file they sit.
TEST_F(UnreadCarriers, VendorSegmentsLeaveEditedCopiesAndAreNamedOnce) {
    const std::string ducky = testing::jpeg_segment(0xEC, std::string("Ducky\0\x01\0\0\0\x50", 11));
    const std::string second =
        testing::jpeg_with_segments(testing::encode_jpeg(8, 8), {testing::flir_app1()});
    const std::string images =
        testing::jpeg_with_segments(testing::encode_jpeg(24, 16),
                                    {testing::exif_app1(testing::located_exif()),
                                     testing::flir_app1(), testing::jumbf_app11(), ducky}) +
        second;
    // The photographer's name and caption in an AFCP trailer's IPTC.
    const std::string caption =
        testing::iptc_field(80, "Trailer Byline") + testing::iptc_field(120, "Trailer caption");
    const fs::path src =
        source("thermal.jpg", images + testing::afcp_trailer(images.size(), caption));
    std::vector<PendingCheck> pending = {{"as made", src, [](const ExiftoolTags& tags) {
                                              EXPECT_FALSE(
                                                  tags_with(tags, "FLIR:GPSLatitude").empty());
                                              EXPECT_FALSE(tags_with(tags, "JSON:ExifGPS").empty());
                                              EXPECT_FALSE(tags_with(tags, "By-line").empty());
                                          }}};
    for (const UnreadRule& r : kUnreadRules) {
        SCOPED_TRACE(r.name);
        const ImageOutcome out = run(src, r.name, r.rule, std::nullopt, std::nullopt);
        ASSERT_FALSE(out.output_path.empty());
        const std::string bytes = testing::slurp(out.output_path);
        EXPECT_TRUE(testing::decode(exif::Container::Jpeg, bytes));
        EXPECT_EQ(bytes.find("FLIR") != std::string::npos, r.place_kept);
        EXPECT_EQ(bytes.find("Ducky") != std::string::npos, r.place_kept);
        if (r.place_kept) {
            EXPECT_TRUE(out.warnings.empty()) << out.warnings.front();
        } else {
            ASSERT_EQ(out.warnings.size(), 1u);
            EXPECT_EQ(out.warnings[0],
                      "metadata left out of " + display_path(out.output_path) +
                          ": the vendor segments APP1 \"FLIR\", APP11 \"JP\" and APP12 \"Ducky\" "
                          "and the AFCP trailer, which the metadata rule cannot edit");
        }
        EXPECT_EQ(bytes.find("Trailer caption") != std::string::npos, r.place_kept);
        // A re-encoded image carries none of them, whatever the rule: they
        // are named.
        const ImageOutcome resized = run(src, std::string(r.name) + "-resized", r.rule,
                                         std::nullopt, ResizeConfig::ByWidth{12});
        ASSERT_FALSE(resized.output_path.empty());
        EXPECT_EQ(testing::slurp(resized.output_path).find("Trailer caption"), std::string::npos);
        EXPECT_NE(std::find(resized.warnings.begin(), resized.warnings.end(),
                            "metadata left out of " + display_path(resized.output_path) +
                                ": the vendor segments APP1 \"FLIR\", APP11 \"JP\" and APP12 "
                                "\"Ducky\" and the AFCP trailer, which a re-encoded image cannot "
                                "carry"),
                  resized.warnings.end())
            << (resized.warnings.empty() ? "no warning" : resized.warnings.front());
        pending.push_back({r.name, out.output_path, [&r](const ExiftoolTags& tags) {
                               EXPECT_EQ(tags_with(tags, "GPSLatitude").empty(), !r.place_kept)
                                   << joined_lines(tags_with(tags, "GPS"));
                               // The copyright the rules keep stays.
                               EXPECT_EQ(tags.count("IFD0:Copyright"), 1u);
                           }});
    }
    if (have_exiftool()) check_all(pending);
    // Strip-all leaves them out as it leaves out everything: nothing to say.
    const ImageOutcome all = run(src, "strip-all", MetadataConfig::StripAll{}, {}, {});
    EXPECT_TRUE(all.warnings.empty()) << all.warnings.front();
    EXPECT_EQ(testing::slurp(all.output_path).find("FLIR"), std::string::npos);
}

// XMP (0x02BC), IPTC (0x83BB, 0x8568) and Photoshop resources (0x8649) in
// an EXIF block's main directory were kept whole under privacy in every
// output and on copies; they now follow the XMP and IPTC rules, so the
// place goes and the copyright stays.
TEST_F(UnreadCarriers, ContainersInsideExifFollowTheirRules) {
    if (!have_exiftool()) GTEST_SKIP() << "exiftool is not installed";
    struct Source {
        const char* name;
        exif::Container container;
    };
    const Source sources[] = {
        {"photo.jpg", exif::Container::Jpeg},
        {"photo.png", exif::Container::Png},
        {"photo.webp", exif::Container::WebP},
    };
    const std::optional<ImageFormat> formats[] = {std::nullopt,      ImageFormat::Jpeg,
                                                  ImageFormat::Png,  ImageFormat::WebP,
                                                  ImageFormat::Avif, ImageFormat::Tiff};
    std::vector<PendingCheck> pending;
    for (const Source& s : sources) {
        const fs::path src = source(
            s.name, testing::with_carriers(s.container, testing::exif_with_carriers(), {}, {}));
        pending.push_back({std::string(s.name) + " as made", src, [](const ExiftoolTags& tags) {
                               EXPECT_TRUE(has_group_tag(tags, "XMP-exif", "GPSLatitude"));
                               EXPECT_TRUE(has_group_tag(tags, "XMP-photoshop", "City"));
                               EXPECT_TRUE(has_group_tag(tags, "IPTC", "City"));
                               EXPECT_TRUE(has_group_tag(tags, "IPTC", "Sub-location"));
                           }});
        for (const auto& format : formats) {
            for (const UnreadRule& r : kUnreadRules) {
                const std::string name = std::string(s.name) + "-" +
                                         std::string(format ? format->extension() : "same") + "-" +
                                         r.name;
                const ImageOutcome out = run(src, name, r.rule, format, std::nullopt);
                EXPECT_TRUE(out.warnings.empty()) << name << ": " << out.warnings.front();
                // A TIFF output's main directory holds only its own tags.
                const bool carried = format != ImageFormat::Tiff;
                const bool place = r.place_kept && carried;
                pending.push_back(
                    {name, out.output_path, [=](const ExiftoolTags& tags) {
                         EXPECT_EQ(has_group_tag(tags, "XMP-exif", "GPSLatitude"), place);
                         EXPECT_EQ(has_group_tag(tags, "XMP-photoshop", "City"), place);
                         EXPECT_EQ(has_group_tag(tags, "IPTC", "City"), place);
                         EXPECT_EQ(has_group_tag(tags, "IPTC", "Sub-location"), place);
                         EXPECT_EQ(tags_with(tags, "GPS").empty(), !place)
                             << joined_lines(tags_with(tags, "GPS"));
                         if (!carried) return;
                         EXPECT_TRUE(has_group_tag(tags, "XMP-dc", "Rights"));
                         for (const char* name : {"CopyrightNotice", "By-line", "Caption-Abstract"})
                             EXPECT_TRUE(has_group_tag(tags, "IPTC", name)) << name;
                     }});
            }
        }
    }
    check_all(pending);
}

// A packet that opens with "<?xpacket" but lacks its "?>" read as one
// processing instruction up to the closing one: nothing to edit, so it
// passed through while exiftool still read the place. Packets this reader
// cannot read for certain (that one, and others exiftool reads otherwise)
// now go whole under every rule that edits.
TEST_F(UnreadCarriers, UncertainXmpGoesWhole) {
    if (!have_exiftool()) GTEST_SKIP() << "exiftool is not installed";
    std::vector<testing::CarrierFixture> packets;
    for (auto& f : testing::carrier_fixtures())
        if (f.name.starts_with("xmp-")) packets.push_back(std::move(f));
    ASSERT_EQ(packets.size(), 6u);
    std::vector<PendingCheck> pending;
    for (const auto& packet : packets) {
        const fs::path src = source(packet.name + ".jpg", packet.bytes);
        pending.push_back({packet.name + " as made", src, [](const ExiftoolTags& tags) {
                               EXPECT_FALSE(tags_with(tags, "GPSLatitude").empty());
                           }});
        for (const UnreadRule& r : kUnreadRules) {
            for (const std::optional<ImageFormat> format :
                 {std::optional<ImageFormat>(), std::optional<ImageFormat>(ImageFormat::Png)}) {
                const std::string name = packet.name + "-" + r.name + (format ? "-png" : "-copy");
                const ImageOutcome out = run(src, name, r.rule, format, std::nullopt);
                // Keep-all keeps the packet as it came.
                pending.push_back(
                    {name, out.output_path, [&r](const ExiftoolTags& tags) {
                         EXPECT_EQ(tags_with(tags, "GPSLatitude").empty(), !r.place_kept)
                             << joined_lines(tags_with(tags, "XMP"));
                     }});
            }
        }
    }
    check_all(pending);
}

// A camera thumbnail that carries its own EXIF block (GPS included) stayed
// in privacy copies and in re-encodes that keep the thumbnail. It keeps its
// picture and loses its own metadata.
TEST_F(UnreadCarriers, ThumbnailKeepsNoMetadataOfItsOwn) {
    if (!have_exiftool()) GTEST_SKIP() << "exiftool is not installed";
    exif::Block main = testing::located_block();
    main.remove(exif::kTagGpsLink);
    const std::string thumbnail = testing::located_thumbnail();
    const fs::path src = source(
        "thumbnail.jpg",
        testing::jpeg_with_segments(
            testing::encode_jpeg(24, 16),
            {testing::exif_app1(testing::with_thumbnail(exif::serialise_block(main), thumbnail))}));
    std::vector<fs::path> files = {src};
    std::vector<std::pair<std::string, const UnreadRule*>> runs;
    const std::optional<ImageFormat> formats[] = {std::nullopt, ImageFormat::Jpeg, ImageFormat::Png,
                                                  ImageFormat::WebP};
    for (const auto& format : formats) {
        for (const UnreadRule& r : kUnreadRules) {
            const std::string name =
                std::string(format ? format->extension() : "copy") + "-" + r.name;
            const ImageOutcome out = run(src, name, r.rule, format, std::nullopt);
            EXPECT_TRUE(out.warnings.empty()) << name << ": " << out.warnings.front();
            files.push_back(out.output_path);
            runs.emplace_back(name, &r);
        }
    }
    const auto thumbnails = testing::exiftool_thumbnails(files);
    ASSERT_TRUE(thumbnails.count(src.string()));
    ASSERT_EQ(testing::slurp(thumbnails.at(src.string())), thumbnail)
        << "exiftool reads the fixture";
    std::vector<PendingCheck> pending;
    for (size_t i = 0; i < runs.size(); ++i) {
        const auto& [name, rule] = runs[i];
        const fs::path& out = files[i + 1];
        SCOPED_TRACE(name);
        ASSERT_TRUE(thumbnails.count(out.string()));
        const fs::path thumb = thumbnails.at(out.string());
        EXPECT_TRUE(testing::decode(exif::Container::Jpeg, testing::slurp(thumb)));
        pending.push_back({name + " thumbnail", thumb, [rule](const ExiftoolTags& tags) {
                               EXPECT_EQ(tags_with(tags, "GPS").empty(), !rule->place_kept)
                                   << joined_lines(tags_with(tags, ""));
                           }});
        pending.push_back({name, out, [](const ExiftoolTags& tags) {
                               EXPECT_EQ(tags.count("IFD0:Artist"), 1u);
                               EXPECT_EQ(tags.count("IFD1:ThumbnailImage"), 1u);
                           }});
    }
    check_all(pending);
}

// IPTC went whole under privacy and custom rules (By-line, CopyrightNotice
// and Caption lost, without a word on the copy path) when the Photoshop
// block had padding after its last resource, a resource under another
// program's signature, or bytes after its last dataset: the block is read
// as exiftool reads it, and the rule applied to what was read.
TEST_F(UnreadCarriers, IptcIsReadAsExiftoolReadsIt) {
    std::vector<testing::CarrierFixture> blocks;
    for (auto& f : testing::carrier_fixtures())
        if (f.name.starts_with("iptc-")) blocks.push_back(std::move(f));
    ASSERT_EQ(blocks.size(), 3u);
    MetadataConfig::Custom copyright{};
    copyright.strip_copyright = true;
    struct Case {
        const char* name;
        MetadataConfig rule;
        std::optional<ResizeConfig> resize;
        bool city, rights;
    };
    const Case cases[] = {
        {"privacy-copy", MetadataConfig::Privacy{}, std::nullopt, false, true},
        {"privacy-resized", MetadataConfig::Privacy{}, ResizeConfig::ByWidth{12}, false, true},
        {"strip-copyright-copy", copyright, std::nullopt, true, false},
        {"keep-all-resized", MetadataConfig::KeepAll{}, ResizeConfig::ByWidth{12}, true, true},
    };
    std::vector<PendingCheck> pending;
    for (const auto& block : blocks) {
        const fs::path src = source(block.name + ".jpg", block.bytes);
        for (const Case& c : cases) {
            const std::string name = block.name + "-" + c.name;
            SCOPED_TRACE(name);
            const ImageOutcome out = run(src, name, c.rule, std::nullopt, c.resize);
            ASSERT_FALSE(out.output_path.empty());
            EXPECT_TRUE(out.warnings.empty()) << out.warnings.front();
            const auto resources =
                exif::find_iptc(testing::slurp(out.output_path), exif::Container::Jpeg);
            ASSERT_TRUE(resources);
            const auto datasets = exif::read_iptc(*resources);
            ASSERT_TRUE(datasets);
            const auto has = [&](uint8_t dataset) {
                return std::any_of(
                    datasets->begin(), datasets->end(),
                    [&](const exif::IptcDataset& d) { return d.dataset == dataset; });
            };
            EXPECT_EQ(has(90), c.city);
            EXPECT_EQ(has(80), c.rights);
            EXPECT_EQ(has(116), c.rights);
            EXPECT_TRUE(has(120));
            // Another program's resource stays only where nothing is edited.
            if (block.name == "iptc-other-signature") {
                EXPECT_EQ(resources->find("MeSa") != std::string::npos,
                          c.rule.is<MetadataConfig::KeepAll>());
            }
            // Keep-all keeps what it could not read, as it came.
            const bool unread_kept =
                c.rule.is<MetadataConfig::KeepAll>() && block.name == "iptc-trailing-bytes";
            pending.push_back({name, out.output_path, [=](const ExiftoolTags& tags) {
                                   EXPECT_EQ(tags.count("ExifTool:Warning"), unread_kept ? 1u : 0u);
                                   EXPECT_EQ(tags.count("IPTC:City"), c.city ? 1u : 0u);
                                   EXPECT_EQ(tags.count("IPTC:By-line"), c.rights ? 1u : 0u);
                                   EXPECT_EQ(tags.count("IPTC:CopyrightNotice"),
                                             c.rights ? 1u : 0u);
                                   EXPECT_EQ(tags.count("IPTC:Caption-Abstract"), 1u);
                               }});
        }
    }
    if (have_exiftool()) check_all(pending, "");
}

}  // namespace
}  // namespace zintavel
