// What each output keeps of a photo's EXIF, XMP, IPTC and colour profile
// under each metadata rule, read back by exiftool as an independent reader.
#include <gtest/gtest.h>
#include <lcms2.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <map>

#include "engine/image_task.hpp"
#include "image_fixtures.hpp"
#include "metadata/exif_block.hpp"

namespace zintavel {
namespace {

namespace fs = std::filesystem;
using exif::Ifd;

constexpr const char* kExiftool = "/usr/bin/exiftool";

exif::Tag ascii(uint16_t n, std::string text, Ifd ifd = Ifd::Primary) {
    text.push_back('\0');
    return {n, exif::kTypeAscii, static_cast<uint32_t>(text.size()), text, ifd};
}

std::string srgb_profile() {
    cmsHPROFILE p = cmsCreate_sRGBProfile();
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(p, nullptr, &size);
    std::string out(size, '\0');
    cmsSaveProfileToMem(p, out.data(), &size);
    cmsCloseProfile(p);
    return out;
}

// A portrait photo stored sideways (Orientation 6) with one item of each
// category in each block.
std::string photo() {
    exif::Block b{exif::ByteOrder::Big, {}};
    b.set_u16(Ifd::Primary, exif::kTagOrientation, 6);
    for (auto t :
         {ascii(0x010F, "Canon"), ascii(0x0131, "Firmware 1"), ascii(0x0132, "2024:03:15 14:22:01"),
          ascii(0x013B, "Jane Roe"), ascii(0x8298, "(c) Jane Roe")})
        b.add(t);
    b.add(ascii(0x0001, "N", Ifd::Gps));
    b.add({0x0002, 5, 3, b.encode_u32(48) + b.encode_u32(1) + std::string(16, '\0'), Ifd::Gps});
    const std::string xmp =
        R"(<?xpacket begin="" id="W5M0MpCehiHzreSzNTczkc9d"?>)"
        R"(<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF )"
        R"(xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#"><rdf:Description rdf:about="" )"
        R"(xmlns:exif="http://ns.adobe.com/exif/1.0/" xmlns:tiff="http://ns.adobe.com/tiff/1.0/" )"
        R"(xmlns:xmp="http://ns.adobe.com/xap/1.0/" xmlns:dc="http://purl.org/dc/elements/1.1/" )"
        R"(exif:GPSLatitude="48,6.0N" xmp:CreateDate="2024-03-15T14:22:01" tiff:Orientation="6">)"
        R"(<tiff:Make>Canon</tiff:Make><xmp:CreatorTool>Editor 2</xmp:CreatorTool>)"
        R"(<dc:creator><rdf:Seq><rdf:li>Jane XMP</rdf:li></rdf:Seq></dc:creator>)"
        R"(<dc:rights><rdf:Alt><rdf:li xml:lang="x-default">XMP rights</rdf:li></rdf:Alt>)"
        R"(</dc:rights></rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end="w"?>)";
    std::string iptc;
    for (const auto& [dataset, text] : std::initializer_list<std::pair<uint8_t, std::string>>{
             {80, "Jane IPTC"}, {90, "Munich"}, {65, "Editor 2"}, {55, "20240315"}}) {
        iptc += {'\x1C', '\x02', static_cast<char>(dataset), '\0', static_cast<char>(text.size())};
        iptc += text;
    }
    std::string irb = std::string("Photoshop 3.0\0", 14) + "8BIM" + std::string("\x04\x04\0\0", 4);
    irb += {'\0', '\0', '\0', static_cast<char>(iptc.size())};
    irb += iptc;
    if (iptc.size() & 1) irb += '\0';
    return testing::jpeg_with_segments(
        testing::encode_jpeg(48, 32),
        {testing::jpeg_segment(0xE1, std::string("Exif\0\0", 6) + exif::serialise_block(b)),
         testing::jpeg_segment(0xE1, std::string("http://ns.adobe.com/xap/1.0/\0", 29) + xmp),
         testing::jpeg_segment(0xED, irb),
         testing::jpeg_segment(0xE2, std::string("ICC_PROFILE\0\1\1", 14) + srgb_profile())});
}

using Tags = std::map<std::string, std::string>;

// exiftool's tags of each file (one run for all) as "Group:Name" to value.
std::map<fs::path, Tags> read_tags(const std::vector<fs::path>& files) {
    std::string cmd = std::string(kExiftool) + " -n -G0 -S -a";
    for (const auto& f : files)
        cmd += " '" + f.string() + "'";
    std::map<fs::path, Tags> out;
    cmd += " 2>/dev/null";
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return out;
    Tags* current = files.size() == 1 ? &out[files[0]] : nullptr;
    char line[4096];
    while (std::fgets(line, sizeof line, p)) {
        std::string l(line);
        if (!l.empty() && l.back() == '\n') l.pop_back();
        if (l.starts_with("======== ")) {
            current = &out[fs::path(l.substr(9))];
            continue;
        }
        // "[Group] Name: value"
        const size_t close = l.find(']'), colon = l.find(": ");
        if (!current || l.empty() || l[0] != '[' || close == std::string::npos ||
            colon == std::string::npos)
            continue;
        std::string name = l.substr(close + 1, colon - close - 1);
        name.erase(0, name.find_first_not_of(' '));
        current->emplace(l.substr(1, close - 1) + ":" + name, l.substr(colon + 2));
    }
    ::pclose(p);
    return out;
}

enum Category : uint8_t { Gps, Camera, Software, Timestamps, Copyright };
enum Carrier : uint8_t { Exif, Xmp, Iptc };

// One tag per category and carrier, as exiftool names it; empty where the
// fixture has none.
constexpr std::array<std::array<const char*, 3>, 5> kProbe = {{
    {"EXIF:GPSLatitudeRef", "XMP:GPSLatitude", "IPTC:City"},
    {"EXIF:Make", "XMP:Make", ""},
    {"EXIF:Software", "XMP:CreatorTool", "IPTC:OriginatingProgram"},
    {"EXIF:ModifyDate", "XMP:CreateDate", "IPTC:DateCreated"},
    {"EXIF:Artist", "XMP:Creator", "IPTC:By-line"},
}};

TEST(MetadataOutputs, EachFormatKeepsWhatTheRuleKeeps) {
    if (::access(kExiftool, X_OK) != 0) GTEST_SKIP() << "exiftool is not installed";
    const fs::path dir = testing::fresh_dir("metadata-outputs");
    const fs::path src = dir / "in" / "photo.jpg";
    fs::create_directories(src.parent_path());
    testing::spit(src, photo());

    struct Output {
        const char* name;
        std::optional<ImageFormat> format;  // none: a JPEG as the source is
        bool resize;
        // What the format carries here: EXIF GPS, other EXIF, XMP, IPTC.
        bool exif_gps, exif, xmp, iptc;
    };
    const Output outputs[] = {
        {"copy", std::nullopt, false, true, true, true, true},
        {"resize", std::nullopt, true, true, true, true, true},
        {"webp", ImageFormat::WebP, false, true, true, true, false},
        {"png", ImageFormat::Png, false, true, true, true, true},
        {"tiff", ImageFormat::Tiff, false, true, true, true, true},
        {"avif", ImageFormat::Avif, false, true, true, true, false},
    };
    using M = MetadataConfig;
    struct Mode {
        const char* name;
        MetadataConfig rule;
        std::array<bool, 5> removed;  // by Category
    };
    const Mode modes[] = {
        {"keep-all", M::KeepAll{}, {}},
        {"strip-all", M::StripAll{}, {true, true, true, true, true}},
        {"privacy", M::Privacy{}, {true, true, true, false, false}},
        {"strip-gps", M::Custom{.strip_gps = true}, {true, false, false, false, false}},
        {"strip-timestamps", M::Custom{.strip_timestamps = true}, {false, false, false, true}},
        // The desktop's Photographer choice.
        {"photographer",
         M::Custom{.strip_gps = true, .strip_software = true},
         {true, false, true, false, false}},
        {"strip-copyright", M::Custom{.strip_copyright = true}, {false, false, false, false, true}},
    };
    struct Run {
        const Output* output;
        const Mode* mode;
        bool copied;
        fs::path path;
    };
    std::vector<Run> runs;
    for (const Output& o : outputs) {
        for (const Mode& m : modes) {
            SCOPED_TRACE(std::string(o.name) + " " + m.name);
            ProcessingJob job;
            job.input_dir = src.parent_path();
            job.output_dir = dir / "out" / o.name / m.name;
            job.metadata = m.rule;
            if (o.format) job.convert = ConvertConfig::SingleFormat{*o.format};
            if (o.resize) job.resize = ResizeConfig::ByWidth{16};
            job.sources.push_back(ImageSource::from_path(src));
            const bool copied = takes_copy_path(job, job.sources[0]);
            EXPECT_EQ(copied, !o.format && !o.resize);
            auto out = process_single_static(job, job.sources[0], ImageLoader(),
                                             encoder_for_job(job, 1), 0);
            ASSERT_TRUE(out) << out.error().message();
            EXPECT_TRUE(out->warnings.empty()) << out->warnings.front();
            runs.push_back({&o, &m, copied, out->output_path});
        }
    }
    std::vector<fs::path> files;
    for (const Run& r : runs)
        files.push_back(r.path);
    const auto all = read_tags(files);
    for (const Run& r : runs) {
        const Output& o = *r.output;
        const Mode& m = *r.mode;
        SCOPED_TRACE(std::string(o.name) + " " + m.name);
        ASSERT_TRUE(all.count(r.path));
        const Tags& tags = all.at(r.path);
        for (size_t cat = 0; cat < kProbe.size(); ++cat) {
            const std::array<bool, 3> carried = {cat == Gps ? o.exif_gps : o.exif, o.xmp, o.iptc};
            for (size_t car = 0; car < 3; ++car) {
                const std::string probe = kProbe[cat][car];
                if (probe.empty()) continue;
                EXPECT_EQ(tags.count(probe) == 1, carried[car] && !m.removed[cat]) << probe;
            }
        }
        // The profile stays under every rule.
        EXPECT_EQ(tags.count("ICC_Profile:ProfileDescription"), 1u);
        // Re-encoded pixels are upright; a copy keeps the stored turn.
        const std::string orientation = r.copied ? "6" : "1";
        for (const char* tag : {"EXIF:Orientation", "XMP:Orientation"}) {
            if (tags.count(tag)) {
                EXPECT_EQ(tags.at(tag), orientation) << tag;
            }
        }
        if (!m.rule.is<M::StripAll>()) {
            EXPECT_EQ(tags.count("EXIF:Orientation"), 1u);
        }
        EXPECT_EQ(tags.count("XMP:Orientation"), m.rule.is<M::StripAll>() ? 0u : 1u);
    }
    fs::remove_all(dir);
}

// TIFF and AVIF sources hand their metadata on as JPEG sources do.
TEST(MetadataOutputs, TiffAndAvifSourcesHandTheirMetadataOn) {
    if (::access(kExiftool, X_OK) != 0) GTEST_SKIP() << "exiftool is not installed";
    const fs::path dir = testing::fresh_dir("metadata-sources");
    const fs::path src = dir / "in" / "photo.jpg";
    fs::create_directories(src.parent_path());
    testing::spit(src, photo());
    const auto run = [&](const fs::path& from, ImageFormat format, const fs::path& out_dir,
                         MetadataConfig rule) {
        ProcessingJob job;
        job.input_dir = from.parent_path();
        job.output_dir = out_dir;
        job.metadata = rule;
        job.convert = ConvertConfig::SingleFormat{format};
        job.sources.push_back(ImageSource::from_path(from));
        auto out =
            process_single_static(job, job.sources[0], ImageLoader(), encoder_for_job(job, 1), 0);
        EXPECT_TRUE(out) << out.error().message();
        if (out) {
            EXPECT_TRUE(out->warnings.empty()) << out->warnings.front();
        }
        return out ? out->output_path : fs::path();
    };
    struct Case {
        ImageFormat middle;
        MetadataConfig rule;
        // Present afterwards: EXIF Artist, EXIF GPS, XMP creator, XMP GPS, IPTC by-line.
        std::array<bool, 5> present;
    };
    const Case cases[] = {
        {ImageFormat::Tiff, MetadataConfig::KeepAll{}, {true, true, true, true, true}},
        {ImageFormat::Tiff,
         MetadataConfig::Custom{.strip_copyright = true},
         {false, true, false, true, false}},
        {ImageFormat::Avif, MetadataConfig::KeepAll{}, {true, true, true, true, false}},
        {ImageFormat::Avif,
         MetadataConfig::Custom{.strip_gps = true},
         {true, false, true, false, false}},
    };
    std::vector<fs::path> files;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const fs::path middle =
            run(src, cases[i].middle, dir / ("mid" + std::to_string(i)), MetadataConfig::KeepAll{});
        files.push_back(
            run(middle, ImageFormat::Jpeg, dir / ("out" + std::to_string(i)), cases[i].rule));
    }
    const auto all = read_tags(files);
    const char* probes[] = {"EXIF:Artist", "EXIF:GPSLatitudeRef", "XMP:Creator", "XMP:GPSLatitude",
                            "IPTC:By-line"};
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(all.count(files[i]));
        const Tags& tags = all.at(files[i]);
        for (size_t p = 0; p < std::size(probes); ++p)
            EXPECT_EQ(tags.count(probes[p]) == 1, cases[i].present[p]) << probes[p];
        EXPECT_EQ(tags.at("EXIF:Orientation"), "1");
    }
    fs::remove_all(dir);
}

}  // namespace
}  // namespace zintavel
