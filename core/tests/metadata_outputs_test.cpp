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

// Every test skips when this path is not executable. read_tags and the thumbnail test both run
// exiftool through the shell from here.
constexpr const char* kExiftool = "/usr/bin/exiftool";

// The count includes the terminating NUL, as EXIF ASCII counts do: "Canon" becomes six bytes with
// count 6. The NUL is appended to the by-value copy of text.
exif::Tag ascii(uint16_t n, std::string text, Ifd ifd = Ifd::Primary) {
    text.push_back('\0');
    return {n, exif::kTypeAscii, static_cast<uint32_t>(text.size()), text, ifd};
}

// Serialises lcms2's built-in sRGB profile in two calls. The first call passes a null buffer and
// only reports the size. That size then sizes the string the second call fills. The handle is
// closed before returning.
std::string srgb_profile() {
    cmsHPROFILE p = cmsCreate_sRGBProfile();
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(p, nullptr, &size);
    std::string out(size, '\0');
    cmsSaveProfileToMem(p, out.data(), &size);
    cmsCloseProfile(p);
    return out;
}

// The fourteen-byte signature that opens the APP13 payload. The length-taking constructor keeps
// the trailing NUL, which the plain C-string constructor would stop at.
const std::string kPhotoshopHeader("Photoshop 3.0\0", 14);

// IPTC application-record datasets.
std::string iptc_records(std::initializer_list<std::pair<uint8_t, std::string>> records) {
    std::string out;
    for (const auto& [dataset, text] : records) {
        // Each dataset is marker 0x1C, record 2, the dataset number and a two-byte big-endian
        // length, then the text. Dataset 90 with "Munich" gives 1C 02 5A 00 06 followed by the six
        // bytes.
        out += {'\x1C', '\x02', static_cast<char>(dataset), static_cast<char>(text.size() >> 8),
                static_cast<char>(text.size() & 0xFF)};
        out += text;
    }
    return out;
}

void put_be32(std::string& out, uint32_t v) {
    // Most significant byte first: 48 becomes 00 00 00 30.
    for (int s = 24; s >= 0; s -= 8)
        out.push_back(static_cast<char>((v >> s) & 0xFF));
}

// One resource of a Photoshop resource block, without a name.
std::string photoshop_resource(uint16_t id, const std::string& data) {
    // Layout: "8BIM", the two-byte ID, and an empty name (zero length byte plus a pad byte). Then
    // comes the four-byte data size and the data padded to an even length. Seven data bytes give a
    // size field of 7 and 20 bytes in all.
    std::string out = "8BIM";
    out += {static_cast<char>(id >> 8), static_cast<char>(id & 0xFF), '\0', '\0'};
    put_be32(out, static_cast<uint32_t>(data.size()));
    out += data;
    // The size field keeps the unpadded length; the pad byte only puts the next resource on an
    // even offset.
    if (data.size() & 1) out += '\0';
    return out;
}

// A portrait photo stored sideways (Orientation 6) with one item of each
// category in each block.
std::string photo() {
    // Big-endian here and little-endian in drone_export, so both byte orders pass through the
    // outputs.
    exif::Block b{exif::ByteOrder::Big, {}};
    // A copy must keep this 6; a re-encode must write 1.
    b.set_u16(Ifd::Primary, exif::kTagOrientation, 6);
    for (auto t :
         {ascii(0x010F, "Canon"), ascii(0x0131, "Firmware 1"), ascii(0x0132, "2024:03:15 14:22:01"),
          ascii(0x013B, "Jane Roe"), ascii(0x8298, "(c) Jane Roe")})
        b.add(t);
    // GPS tag 1, the latitude reference, is the EXIF probe for the GPS category.
    b.add(ascii(0x0001, "N", Ifd::Gps));
    // GPS latitude as three RATIONALs (type 5, count 3, eight bytes each): 48/1, then sixteen zero
    // bytes for the other two.
    b.add({0x0002, 5, 3, b.encode_u32(48) + b.encode_u32(1) + std::string(16, '\0'), Ifd::Gps});
    // One XMP item per probed category (GPSLatitude, CreatorTool, CreateDate, creator), plus Make
    // and an Orientation of 6, matching kProbe's XMP column.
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
    // Datasets 80, 90, 65 and 55 are By-line, City, OriginatingProgram and DateCreated, which is
    // kProbe's IPTC column. They sit in one 0x0404 resource.
    const std::string irb =
        kPhotoshopHeader +
        photoshop_resource(
            0x0404,
            iptc_records({{80, "Jane IPTC"}, {90, "Munich"}, {65, "Editor 2"}, {55, "20240315"}}));
    // APP1 carries EXIF and then XMP, each told apart by its identifier. APP13 carries the
    // resource block. APP2 carries the ICC profile, marked as chunk 1 of 1. The pixels are a 48 by
    // 32 JPEG.
    return testing::jpeg_with_segments(
        testing::encode_jpeg(48, 32),
        {testing::jpeg_segment(0xE1, std::string("Exif\0\0", 6) + exif::serialise_block(b)),
         testing::jpeg_segment(0xE1, std::string("http://ns.adobe.com/xap/1.0/\0", 29) + xmp),
         testing::jpeg_segment(0xED, irb),
         testing::jpeg_segment(0xE2, std::string("ICC_PROFILE\0\1\1", 14) + srgb_profile())});
}

using Tags = std::map<std::string, std::string>;

// exiftool's tags of each file (one run for all) as "Group:Name" to value,
// the group of the family given ("-G0" the carrier, "-G1" its namespace or
// directory).
std::map<fs::path, Tags> read_tags(const std::vector<fs::path>& files, const char* groups = "-G0") {
    // -n prints raw values, so Orientation reads 6 rather than a phrase. -S prints tag names, and
    // -a keeps duplicate tags. groups is pasted in as is, so it can carry further options such as
    // -struct.
    std::string cmd = std::string(kExiftool) + " -n " + groups + " -S -a";
    // Each path is single-quoted for the shell. An empty path from a failed job still becomes an
    // argument; its error goes to the discarded stderr and it yields no entry.
    for (const auto& f : files)
        cmd += " '" + f.string() + "'";
    std::map<fs::path, Tags> out;
    cmd += " 2>/dev/null";
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return out;
    // exiftool prints a "======== path" header per file only when given several, so a single
    // file's entry is chosen up front. With several, lines before the first header are dropped
    // while current is null.
    Tags* current = files.size() == 1 ? &out[files[0]] : nullptr;
    char line[4096];
    while (std::fgets(line, sizeof line, p)) {
        std::string l(line);
        // fgets keeps the newline, which would otherwise end every value.
        if (!l.empty() && l.back() == '\n') l.pop_back();
        if (l.starts_with("======== ")) {
            // The header repeats the path as it was passed, so the key equals the fs::path the
            // callers look up.
            current = &out[fs::path(l.substr(9))];
            continue;
        }
        // "[Group] Name: value"
        const size_t close = l.find(']'), colon = l.find(": ");
        // Skips anything not of the form "[Group] Name: value", such as exiftool's own messages.
        if (!current || l.empty() || l[0] != '[' || close == std::string::npos ||
            colon == std::string::npos)
            continue;
        // exiftool pads names to align columns, so leading spaces are cut. "[EXIF]   Make: Canon"
        // gives key "EXIF:Make" and value "Canon".
        std::string name = l.substr(close + 1, colon - close - 1);
        name.erase(0, name.find_first_not_of(' '));
        // emplace leaves an existing key alone. When -a prints a name twice, the first value read
        // is the one kept.
        current->emplace(l.substr(1, close - 1) + ":" + name, l.substr(colon + 2));
    }
    ::pclose(p);
    return out;
}

// The enumerators index kProbe's rows and columns and RuleMode::removed, so their order must match
// both.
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

// A metadata rule and the categories it removes (by Category).
struct RuleMode {
    const char* name;
    MetadataConfig rule;
    // Indexed by Category. A true entry means no output may keep that category's probes under this
    // rule.
    std::array<bool, 5> removed;
};

std::vector<RuleMode> rule_modes() {
    using M = MetadataConfig;
    return {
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
}

// A source file written into a fresh folder of its own (the file's
// grandparent, removed by the test).
fs::path source_file(const std::string& folder, const std::string& name, const std::string& bytes) {
    // Sources go in the fresh folder's "in" subfolder and run_grid writes under its "out"
    // subfolder. Removing the grandparent clears both.
    const fs::path src = testing::fresh_dir(folder) / "in" / name;
    fs::create_directories(src.parent_path());
    testing::spit(src, bytes);
    return src;
}

// Runs `src` through a job for every output under every rule (`setup` fills
// in the output's part), reads every file back in one exiftool run and
// hands each one's tags to `check`. No job may warn.
template <typename Output, size_t N, typename Setup, typename Check>
void run_grid(const fs::path& src, const Output (&outputs)[N], const char* groups, Setup setup,
              Check check) {
    // files grows output by output, and within each output rule by rule. The second loop decodes
    // the index in that order.
    const auto modes = rule_modes();
    std::vector<fs::path> files;
    for (const Output& o : outputs) {
        for (const RuleMode& m : modes) {
            ProcessingJob job;
            job.metadata = m.rule;
            setup(o, job);
            job.input_dir = src.parent_path();
            // Each folder is named after the count of files so far, so no output can overwrite
            // another.
            job.output_dir = src.parent_path().parent_path() / "out" / std::to_string(files.size());
            job.sources.push_back(ImageSource::from_path(src));
            auto written = process_single_static(job, job.sources[0], ImageLoader(),
                                                 encoder_for_job(job, 1), 0);
            // gtest evaluates the message only when the expectation fails. So error() is read only
            // for a failed job, and front() below only when warnings is not empty.
            EXPECT_TRUE(written) << o.name << " " << m.name << ": " << written.error().message();
            if (written) {
                EXPECT_TRUE(written->warnings.empty()) << written->warnings.front();
            }
            // A failed job still takes a slot, with an empty path, so indices stay aligned with
            // outputs and modes.
            files.push_back(written ? written->output_path : fs::path());
        }
    }
    const auto all = read_tags(files, groups);
    for (size_t i = 0; i < files.size(); ++i) {
        // With seven rules, file 9 decodes to output 1 under rule 2, privacy.
        const Output& o = outputs[i / modes.size()];
        const RuleMode& m = modes[i % modes.size()];
        SCOPED_TRACE(std::string(o.name) + " " + m.name);
        // A file exiftool reported nothing for is checked against an empty map, so each expected
        // tag fails for it.
        check(o, m, all.count(files[i]) ? all.at(files[i]) : Tags{});
    }
}

TEST(MetadataOutputs, EachFormatKeepsWhatTheRuleKeeps) {
    if (::access(kExiftool, X_OK) != 0) GTEST_SKIP() << "exiftool is not installed";
    const fs::path src = source_file("metadata-outputs", "photo.jpg", photo());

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
    // run_grid already set the rule; setup adds only the conversion or resize.
    const auto setup = [&](const Output& o, ProcessingJob& job) {
        if (o.format) job.convert = ConvertConfig::SingleFormat{*o.format};
        if (o.resize) job.resize = ResizeConfig::ByWidth{16};
        // Only the "copy" output takes the copy path, so every other output is a re-encode.
        EXPECT_EQ(takes_copy_path(job, ImageSource::from_path(src)), !o.format && !o.resize);
    };
    const auto check = [&](const Output& o, const RuleMode& m, const Tags& tags) {
        for (size_t cat = 0; cat < kProbe.size(); ++cat) {
            // EXIF GPS is carried separately from the rest of EXIF. The GPS row picks exif_gps and
            // every other row picks exif.
            const std::array<bool, 3> carried = {cat == Gps ? o.exif_gps : o.exif, o.xmp, o.iptc};
            for (size_t car = 0; car < 3; ++car) {
                const std::string probe = kProbe[cat][car];
                if (probe.empty()) continue;
                // A probe must be present exactly when the format carries its carrier and the rule
                // keeps its category. Under privacy a copy keeps EXIF:Artist but loses EXIF:Make.
                EXPECT_EQ(tags.count(probe) == 1, carried[car] && !m.removed[cat]) << probe;
            }
        }
        // The profile stays under every rule.
        EXPECT_EQ(tags.count("ICC_Profile:ProfileDescription"), 1u);
        // Re-encoded pixels are upright; a copy keeps the stored turn.
        const std::string orientation = !o.format && !o.resize ? "6" : "1";
        for (const char* tag : {"EXIF:Orientation", "XMP:Orientation"}) {
            if (tags.count(tag)) {
                EXPECT_EQ(tags.at(tag), orientation) << tag;
            }
        }
        // Every rule but strip-all must leave both Orientation tags. strip-all must drop the XMP
        // one, and an EXIF one it leaves is held only to the value checked above.
        const bool strip_all = m.rule.is<MetadataConfig::StripAll>();
        if (!strip_all) {
            EXPECT_EQ(tags.count("EXIF:Orientation"), 1u);
        }
        EXPECT_EQ(tags.count("XMP:Orientation"), strip_all ? 0u : 1u);
    };
    run_grid(src, outputs, "-G0", setup, check);
    // Reached only when the test body gets this far, clearing inputs and outputs together.
    fs::remove_all(src.parent_path().parent_path());
}

// TIFF and AVIF sources hand their metadata on as JPEG sources do.
TEST(MetadataOutputs, TiffAndAvifSourcesHandTheirMetadataOn) {
    if (::access(kExiftool, X_OK) != 0) GTEST_SKIP() << "exiftool is not installed";
    const fs::path src = source_file("metadata-sources", "photo.jpg", photo());
    const fs::path dir = src.parent_path().parent_path();
    // Converts one file to format under rule. Returns the written path, or an empty path when the
    // job failed.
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
    // Every middle file is written under keep-all, so only the final rule removes anything. An
    // AVIF middle drops IPTC even so, matching the avif row of the first test.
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
        // photo.jpg goes to the middle format in mid<i>, then back to JPEG in out<i> under the
        // case's rule. The final JPEG holds only what the middle format kept.
        const fs::path middle =
            run(src, cases[i].middle, dir / ("mid" + std::to_string(i)), MetadataConfig::KeepAll{});
        files.push_back(
            run(middle, ImageFormat::Jpeg, dir / ("out" + std::to_string(i)), cases[i].rule));
    }
    // Default -G0 groups, so the probes name the carrier, as in kProbe.
    const auto all = read_tags(files);
    const char* probes[] = {"EXIF:Artist", "EXIF:GPSLatitudeRef", "XMP:Creator", "XMP:GPSLatitude",
                            "IPTC:By-line"};
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        // Stops this case when exiftool reported nothing for the file, before at() would throw.
        ASSERT_TRUE(all.count(files[i]));
        const Tags& tags = all.at(files[i]);
        for (size_t p = 0; p < std::size(probes); ++p)
            EXPECT_EQ(tags.count(probes[p]) == 1, cases[i].present[p]) << probes[p];
        // Both runs re-encode, so the final JPEG must be upright.
        EXPECT_EQ(tags.at("EXIF:Orientation"), "1");
    }
    fs::remove_all(dir);
}

// Photoshop's thumbnail resource: its header (format, size, row bytes,
// total and compressed sizes, bits per pixel, planes), then a JPEG.
std::string photoshop_thumbnail(uint32_t w, uint32_t h) {
    const std::string jpeg = testing::encode_jpeg(static_cast<int>(w), static_cast<int>(h));
    // Rows of 24-bit pixels are padded to a multiple of four bytes. Width 48 gives (1152 + 31) /
    // 32 * 4 = 144 bytes per row, and height 32 gives a total of 4608.
    const uint32_t row = (w * 24 + 31) / 32 * 4;
    std::string out;
    // Format 1 comes first, then width, height, row bytes, total size and the size of the JPEG
    // that follows.
    for (uint32_t v : {1u, w, h, row, row * h, static_cast<uint32_t>(jpeg.size())})
        put_be32(out, v);
    // Two big-endian 16-bit fields: 0x0018 is 24 bits per pixel and 0x0001 is one plane.
    out += {'\0', '\x18', '\0', '\x01'};
    return out + jpeg;
}

// A drone photo as an editor exports it: DJI's location, the software and
// times in XMP where real files carry them, rights fields in IPTC with their
// XMP twins, the GPS directory's date and time, and Photoshop's thumbnails
// of the whole frame.
std::string drone_export() {
    exif::Block b{exif::ByteOrder::Little, {}};
    // Concatenates 32-bit values in the block's byte order; consecutive pairs form each RATIONAL's
    // numerator and denominator.
    const auto rationals = [&](std::initializer_list<uint32_t> v) {
        std::string out;
        for (uint32_t n : v)
            out += b.encode_u32(n);
        return out;
    };
    b.add(ascii(0x010F, "DJI"));
    b.add(ascii(0x0131, "Lightroom"));
    // ExposureTime 1/500 in the EXIF sub-directory, a field no category covers.
    b.add({0x829A, 5, 1, rationals({1, 500}), Ifd::Exif});
    b.add(ascii(0x0001, "N", Ifd::Gps));
    // Latitude 47/1, 22/1, 3684/100, that is 47 degrees 22 minutes 36.84 seconds, read back as
    // GPS:GPSLatitude.
    b.add({0x0002, 5, 3, rationals({47, 1, 22, 1, 3684, 100}), Ifd::Gps});
    // GPSTimeStamp 13:22:01, and below it the date stamp (tag 0x001D). Both are removed by either
    // the GPS or the timestamps category.
    b.add({0x0007, 5, 3, rationals({13, 1, 22, 1, 1, 1}), Ifd::Gps});
    b.add(ascii(0x001D, "2024:03:15", Ifd::Gps));
    // The ps prefix's namespace URI ends in an XML character reference. It equals the photoshop
    // namespace only once the reference is resolved. The history has one event written as
    // attributes and one as elements.
    const std::string xmp =
        R"(<?xpacket begin="" id="W5M0MpCehiHzreSzNTczkc9d"?>)"
        R"(<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF )"
        R"(xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#"><rdf:Description rdf:about="" )"
        R"(xmlns:drone-dji="http://www.dji.com/drone-dji/1.0/" )"
        R"(xmlns:exif="http://ns.adobe.com/exif/1.0/" xmlns:xmpMM="http://ns.adobe.com/xap/1.0/mm/" )"
        R"(xmlns:stEvt="http://ns.adobe.com/xap/1.0/sType/ResourceEvent#" )"
        R"(xmlns:photoshop="http://ns.adobe.com/photoshop/1.0/" )"
        R"(xmlns:plus="http://ns.useplus.org/ldf/xmp/1.0/" )"
        R"(xmlns:dwc="http://rs.tdwg.org/dwc/index.htm" )"
        R"(xmlns:xmpDM="http://ns.adobe.com/xmp/1.0/DynamicMedia/" )"
        R"(xmlns:mediapro="http://ns.iview-multimedia.com/mediapro/1.0/" )"
        R"(xmlns:photomechanic="http://ns.camerabits.com/photomechanic/1.0/" )"
        R"(xmlns:ps="http://ns.adobe.com/photoshop/1.0&#47;" )"
        R"(dwc:decimalLatitude="47.3769" dwc:locality="Altstadt" dwc:scientificName="Anas" )"
        R"(xmpDM:shotLocation="Lakeside" xmpDM:shotName="Take 1" mediapro:City="Zurich" )"
        R"(mediapro:Location="Altstadt" mediapro:State="ZH" mediapro:Country="Switzerland" )"
        R"(photomechanic:CountryCode="CH" ps:City="Zurich" )"
        R"(drone-dji:GpsLatitude="+47.376900" drone-dji:GpsLongitude="+8.541700" )"
        R"(drone-dji:AbsoluteAltitude="+480.50" drone-dji:RelativeAltitude="+35.20" )"
        R"(drone-dji:LRFStatus="Normal" drone-dji:LRFTargetDistance="52.1" )"
        R"(drone-dji:LRFTargetLon="8.5420" drone-dji:LRFTargetLat="47.3771" )"
        R"(drone-dji:LRFTargetAlt="431.2" drone-dji:LRFTargetAbsAlt="431.9" )"
        R"(exif:Software="Capture One 8 Windows" exif:DateTime="2024-03-15T14:22:01" )"
        R"(exif:GPSTimeStamp="2024-03-15T13:22:01Z" exif:ExposureTime="1/500" )"
        R"(photoshop:Source="www.vogliaditerra.com" photoshop:AuthorsPosition="Pilot" )"
        R"(photoshop:CaptionWriter="Jane Roe"><xmpMM:History><rdf:Seq>)"
        R"(<rdf:li stEvt:action="saved" stEvt:when="2024-03-16T09:00:00+01:00"/>)"
        R"(<rdf:li rdf:parseType="Resource"><stEvt:action>derived</stEvt:action>)"
        R"(<stEvt:when>2024-03-16T09:05:00+01:00</stEvt:when></rdf:li></rdf:Seq></xmpMM:History>)"
        R"(<plus:CopyrightOwner><rdf:Seq><rdf:li rdf:parseType="Resource">)"
        R"(<plus:CopyrightOwnerName>Jane Roe</plus:CopyrightOwnerName></rdf:li></rdf:Seq>)"
        R"(</plus:CopyrightOwner><dwc:dctermsLocation rdf:parseType="Resource">)"
        R"(<dwc:decimalLongitude>8.5417</dwc:decimalLongitude><dwc:country>Switzerland)"
        R"(</dwc:country></dwc:dctermsLocation>)"
        R"(</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end="w"?>)";
    // Datasets 85, 90, 115 and 122 are By-lineTitle, City, Source and Writer-Editor, mirroring the
    // XMP rights fields above. Two thumbnail resources, 0x040C and 0x0409, each hold a picture the
    // size of the whole frame.
    const std::string irb = kPhotoshopHeader +
                            photoshop_resource(0x0404, iptc_records({{85, "Pilot"},
                                                                     {90, "Zurich"},
                                                                     {115, "www.vogliaditerra.com"},
                                                                     {122, "Jane Roe"}})) +
                            photoshop_resource(0x040C, photoshop_thumbnail(48, 32)) +
                            photoshop_resource(0x0409, photoshop_thumbnail(48, 32));
    // No ICC segment here, unlike photo().
    return testing::jpeg_with_segments(
        testing::encode_jpeg(48, 32),
        {testing::jpeg_segment(0xE1, std::string("Exif\0\0", 6) + exif::serialise_block(b)),
         testing::jpeg_segment(0xE1, std::string("http://ns.adobe.com/xap/1.0/\0", 29) + xmp),
         testing::jpeg_segment(0xED, irb)});
}

// A phone's motion photo with a gain map, as Google's cameras write it: the
// main image's XMP declares the video and the gain map, and lists both in
// its container directory; the gain map (a JPEG of its own) and the video
// follow the main image.
std::string motion_photo() {
    // Each segment declares the hdrgm namespace, so both images can use it. attributes and content
    // are spliced into a single Description.
    const auto xmp_segment = [](const std::string& attributes, const std::string& content) {
        return testing::jpeg_segment(
            0xE1, std::string("http://ns.adobe.com/xap/1.0/\0", 29) +
                      R"(<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF )"
                      R"(xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">)"
                      R"(<rdf:Description rdf:about="" )"
                      R"(xmlns:hdrgm="http://ns.adobe.com/hdr-gain-map/1.0/" )" +
                      attributes + ">" + content + "</rdf:Description></rdf:RDF></x:xmpmeta>");
    };
    // A separate 24 by 16 JPEG with its own XMP. Its byte size becomes the gain-map entry's
    // Length.
    const std::string gain_map = testing::jpeg_with_segments(
        testing::encode_jpeg(24, 16),
        {xmp_segment(R"(hdrgm:Version="1.0" hdrgm:GainMapMax="2.3")", "")});
    // An ftyp box and an mdat box of 16 bytes each, whose size fields read 0x10. Together they are
    // 32 bytes, the figure the XMP gives as the video's Length and MicroVideoOffset.
    const std::string video = std::string(
                                  "\0\0\0\x10"
                                  "ftypmp42\0\0\0\0",
                                  16) +
                              std::string(
                                  "\0\0\0\x10"
                                  "mdat"
                                  "motion!!",
                                  16);
    // Opens each directory entry. The entries then add Mime and Semantic, and all but the primary
    // add a Length.
    const std::string item = R"(<rdf:li rdf:parseType="Resource"><Container:Item )";
    const std::string main_xmp = xmp_segment(
        R"(xmlns:GCamera="http://ns.google.com/photos/1.0/camera/" )"
        R"(xmlns:Container="http://ns.google.com/photos/1.0/container/" )"
        R"(xmlns:Item="http://ns.google.com/photos/1.0/container/item/" )"
        R"(xmlns:exif="http://ns.adobe.com/exif/1.0/" hdrgm:Version="1.0" )"
        R"(GCamera:MotionPhoto="1" GCamera:MotionPhotoVersion="1" )"
        R"(GCamera:MotionPhotoPresentationTimestampUs="500" GCamera:MicroVideo="1" )"
        R"(GCamera:MicroVideoOffset="32" exif:ExposureTime="1/60")",
        "<Container:Directory><rdf:Seq>" + item +
            R"(Item:Mime="image/jpeg" Item:Semantic="Primary"/></rdf:li>)" + item +
            R"(Item:Mime="image/jpeg" Item:Semantic="GainMap" Item:Length=")" +
            std::to_string(gain_map.size()) + R"("/></rdf:li>)" + item +
            R"(Item:Mime="video/mp4" Item:Semantic="MotionPhoto" Item:Length="32"/></rdf:li>)"
            "</rdf:Seq></Container:Directory>");
    // The main image comes first, then the gain map, so the video is the file's last 32 bytes.
    return testing::jpeg_with_segments(testing::encode_jpeg(48, 32), {main_xmp}) + gain_map + video;
}

// The XMP still declared a motion photo's video once a rule's copy had left
// it out, and the video and the gain map once a re-encode (a resize, another
// format) had. An output declares only what it holds: a copy under a rule
// keeps the gain map and loses the video, a re-encode holds neither, a
// keep-all copy holds both.
TEST(MetadataOutputs, XmpDeclaresOnlyWhatTheOutputHolds) {
    if (::access(kExiftool, X_OK) != 0) GTEST_SKIP() << "exiftool is not installed";
    const fs::path src = source_file("metadata-motion", "motion.jpg", motion_photo());
    struct Output {
        const char* name;
        std::optional<ImageFormat> format;
        bool resize;
    };
    const Output outputs[] = {
        {"copy", std::nullopt, false},
        {"resized", std::nullopt, true},
        {"png", ImageFormat::Png, false},
    };
    const auto setup = [](const Output& o, ProcessingJob& job) {
        if (o.format) job.convert = ConvertConfig::SingleFormat{*o.format};
        if (o.resize) job.resize = ResizeConfig::ByWidth{24};
    };
    // The primary entry as exiftool -struct prints it, matched whole.
    const std::string primary = "{Item={Mime=image/jpeg,Semantic=Primary}}";
    // Only the opening of the gain-map entry is matched, so its Length value does not matter.
    const std::string gain_map = "{Item={Length=";
    const std::string video = "{Item={Length=32,Mime=video/mp4,Semantic=MotionPhoto}}";
    const auto check = [&](const Output& o, const RuleMode& m, const Tags& tags) {
        // Only the copy path can keep data after the main image; resized and png re-encode.
        const bool copy = !o.format && !o.resize;
        const bool xmp = !m.rule.is<MetadataConfig::StripAll>();
        // Only a keep-all copy holds the video. A copy under another rule keeps the gain map
        // unless the rule strips all metadata.
        const bool holds_video = copy && m.rule.is<MetadataConfig::KeepAll>();
        const bool holds_gain_map = copy && xmp;
        for (const char* tag : {"XMP-GCamera:MotionPhoto", "XMP-GCamera:MotionPhotoVersion",
                                "XMP-GCamera:MotionPhotoPresentationTimestampUs",
                                "XMP-GCamera:MicroVideo", "XMP-GCamera:MicroVideoOffset"})
            EXPECT_EQ(tags.count(tag), holds_video ? 1u : 0u) << tag;
        EXPECT_EQ(tags.count("XMP-hdrgm:Version"), holds_gain_map ? 1u : 0u);
        EXPECT_EQ(tags.count("XMP-exif:ExposureTime"), xmp ? 1u : 0u);
        const auto directory = tags.find("XMP-Container:Directory");
        // An ASSERT in check returns from check only. The items are inspected only when the
        // directory should and does exist.
        ASSERT_EQ(directory != tags.end(), holds_gain_map);
        if (!holds_gain_map) return;
        const std::string& items = directory->second;
        // The primary entry must open the list and be followed by another entry.
        EXPECT_EQ(items.find("[" + primary + ","), 0u) << items;
        EXPECT_NE(items.find(gain_map), std::string::npos) << items;
        EXPECT_EQ(items.find(video) != std::string::npos, holds_video) << items;
    };
    // -G1 names XMP tags by namespace, such as XMP-GCamera. -struct returns the directory as one
    // structured value instead of flattened tags.
    run_grid(src, outputs, "-G1 -struct", setup, check);
    fs::remove_all(src.parent_path().parent_path());
}

// Whether exiftool read the tag, named with its "-G1" group; it names IPTC
// data in a TIFF's Photoshop resources IPTC2.
bool has_tag(const Tags& tags, const std::string& tag) {
    // "IPTC:Source" is also found as "IPTC2:Source"; tags in other groups are looked up as they
    // stand.
    return tags.count(tag) || (tag.starts_with("IPTC:") && tags.count("IPTC2" + tag.substr(4)));
}

// Drone GPS in XMP (the rangefinder's target too), software and times in
// XMP, the GPS stamps, the XMP twins of IPTC rights fields, and the places
// in other programs' schemas or under a namespace written with a character
// reference once survived the rules meant to remove them.
TEST(MetadataOutputs, VendorXmpAndIptcTwinsFollowTheirCategory) {
    if (::access(kExiftool, X_OK) != 0) GTEST_SKIP() << "exiftool is not installed";
    const fs::path src = source_file("metadata-vendor", "drone.jpg", drone_export());

    struct Output {
        const char* name;
        std::optional<ImageFormat> format;
        bool resize;
        bool iptc;  // the format carries IPTC here
    };
    const Output outputs[] = {
        {"copy", std::nullopt, false, true},       {"jpeg", std::nullopt, true, true},
        {"png", ImageFormat::Png, false, true},    {"tiff", ImageFormat::Tiff, false, true},
        {"webp", ImageFormat::WebP, false, false}, {"avif", ImageFormat::Avif, false, false},
    };
    // removed_by lists the categories, any one of which removes the tag. An empty list means only
    // strip-all removes it.
    struct Probe {
        std::string tag;
        std::vector<Category> removed_by;
    };
    // These are exiftool's -G1 names, which differ from the XML. drone-dji:GpsLatitude reads as
    // GPSLatitude, and the photomechanic prefix reads as photomech. Fields inside dctermsLocation
    // gain a DC prefix.
    const Probe probes[] = {
        {"XMP-drone-dji:GPSLatitude", {Gps}},
        {"XMP-drone-dji:GPSLongitude", {Gps}},
        {"XMP-drone-dji:AbsoluteAltitude", {Gps}},
        {"XMP-drone-dji:RelativeAltitude", {Gps}},
        // The position of what the rangefinder measured; its status and
        // distance say nothing of a place.
        {"XMP-drone-dji:LRFTargetLat", {Gps}},
        {"XMP-drone-dji:LRFTargetLon", {Gps}},
        {"XMP-drone-dji:LRFTargetAlt", {Gps}},
        {"XMP-drone-dji:LRFTargetAbsAlt", {Gps}},
        {"XMP-drone-dji:LRFStatus", {}},
        {"XMP-drone-dji:LRFTargetDistance", {}},
        {"GPS:GPSLatitude", {Gps}},
        {"XMP-exif:Software", {Software}},
        // The history stays with its times removed, unless software goes.
        {"XMP-xmpMM:HistoryAction", {Software}},
        {"XMP-xmpMM:HistoryWhen", {Software, Timestamps}},
        {"XMP-exif:DateTime", {Timestamps}},
        {"XMP-exif:GPSDateTime", {Gps, Timestamps}},
        {"GPS:GPSDateStamp", {Gps, Timestamps}},
        {"GPS:GPSTimeStamp", {Gps, Timestamps}},
        {"XMP-photoshop:Source", {Copyright}},
        {"XMP-photoshop:AuthorsPosition", {Copyright}},
        {"XMP-photoshop:CaptionWriter", {Copyright}},
        {"XMP-plus:CopyrightOwnerName", {Copyright}},
        {"IPTC:Source", {Copyright}},
        {"IPTC:By-lineTitle", {Copyright}},
        {"IPTC:Writer-Editor", {Copyright}},
        {"IPTC:City", {Gps}},
        {"XMP-exif:ExposureTime", {}},
        // The location schemas of other programs, as exiftool reads them.
        {"XMP-dwc:DecimalLatitude", {Gps}},
        {"XMP-dwc:Locality", {Gps}},
        {"XMP-dwc:DCDecimalLongitude", {Gps}},
        {"XMP-dwc:DCCountry", {Gps}},
        {"XMP-dwc:ScientificName", {}},
        {"XMP-xmpDM:ShotLocation", {Gps}},
        {"XMP-xmpDM:ShotName", {}},
        {"XMP-mediapro:City", {Gps}},
        {"XMP-mediapro:Location", {Gps}},
        {"XMP-mediapro:State", {Gps}},
        {"XMP-mediapro:Country", {Gps}},
        {"XMP-photomech:CountryCode", {Gps}},
        // Photoshop's namespace written with a character reference.
        {"XMP-ps:City", {Gps}},
    };
    const auto setup = [](const Output& o, ProcessingJob& job) {
        if (o.format) job.convert = ConvertConfig::SingleFormat{*o.format};
        if (o.resize) job.resize = ResizeConfig::ByWidth{24};
    };
    const auto check = [&](const Output& o, const RuleMode& m, const Tags& tags) {
        for (const Probe& p : probes) {
            // Formats marked as not carrying IPTC skip the IPTC probes under every rule.
            if (p.tag.starts_with("IPTC:") && !o.iptc) continue;
            // strip-all removes every probe, including those with an empty list.
            bool removed = m.rule.is<MetadataConfig::StripAll>();
            for (Category c : p.removed_by)
                removed = removed || m.removed[c];
            // has_tag also accepts the IPTC2 group that TIFF outputs give their IPTC.
            EXPECT_EQ(has_tag(tags, p.tag), !removed) << p.tag;
        }
    };
    run_grid(src, outputs, "-G1", setup, check);
    fs::remove_all(src.parent_path().parent_path());
}

// Photoshop's thumbnail of the whole frame once stayed in cropped and
// turned outputs; it follows the EXIF thumbnail's rule.
TEST(MetadataOutputs, PhotoshopThumbnailGoesWithChangedPixels) {
    if (::access(kExiftool, X_OK) != 0) GTEST_SKIP() << "exiftool is not installed";
    const fs::path src = source_file("metadata-thumbnail", "drone.jpg", drone_export());
    const fs::path thumb = src.parent_path().parent_path() / "thumb.jpg";
    testing::spit(thumb, testing::encode_jpeg(24, 16));
    // Gives the source an EXIF thumbnail using exiftool itself, next to the two resource
    // thumbnails from drone_export. -overwrite_original rewrites the file in place without leaving
    // a backup beside it, and -q silences messages.
    const std::string add_thumbnail =
        std::string(kExiftool) + " -q -overwrite_original '-ThumbnailImage<=" + thumb.string() +
        "' '" + src.string() + "'";
    // system returns the shell's status, which is zero only when exiftool succeeded.
    ASSERT_EQ(std::system(add_thumbnail.c_str()), 0);

    AdjustmentsConfig crop;
    // A 1:3 aspect differs from the 48 by 32 frame, so cropping changes the picture.
    crop.crop_aspect_ratio = std::pair{1.0, 3.0};
    struct Output {
        const char* name;
        std::optional<ImageFormat> format;
        std::optional<AdjustmentsConfig> adjustments;
        std::optional<Rotation> rotation;
        bool pixels_changed;
        bool exif_thumbnail;  // the format carries the EXIF one here
    };
    // "png" and "tiff" convert without changing the picture, so their thumbnails still match it.
    // tiff is marked as not carrying the EXIF thumbnail, so that probe is skipped for it.
    const Output outputs[] = {
        {"copy", std::nullopt, std::nullopt, std::nullopt, false, true},
        {"png", ImageFormat::Png, std::nullopt, std::nullopt, false, true},
        {"tiff", ImageFormat::Tiff, std::nullopt, std::nullopt, false, false},
        {"cropped-jpeg", std::nullopt, crop, std::nullopt, true, true},
        {"turned-jpeg", std::nullopt, std::nullopt, Rotation::Cw90, true, true},
        {"cropped-png", ImageFormat::Png, crop, std::nullopt, true, true},
        {"turned-tiff", ImageFormat::Tiff, std::nullopt, Rotation::Cw90, true, false},
    };
    const auto setup = [](const Output& o, ProcessingJob& job) {
        if (o.format) job.convert = ConvertConfig::SingleFormat{*o.format};
        job.adjustments = o.adjustments;
        job.rotation = o.rotation;
    };
    const auto check = [](const Output& o, const RuleMode& m, const Tags& tags) {
        // A thumbnail may stay only when the output shows the source's picture unchanged and the
        // rule is not strip-all.
        const bool kept = !o.pixels_changed && !m.rule.is<MetadataConfig::StripAll>();
        EXPECT_EQ(tags.count("Photoshop:PhotoshopThumbnail"), kept ? 1u : 0u);
        EXPECT_EQ(tags.count("Photoshop:PhotoshopBGRThumbnail"), kept ? 1u : 0u);
        if (o.exif_thumbnail) {
            EXPECT_EQ(tags.count("IFD1:ThumbnailImage"), kept ? 1u : 0u);
        }
        // The rest of the resources stays.
        EXPECT_EQ(has_tag(tags, "IPTC:Source"), !m.removed[Copyright]);
    };
    run_grid(src, outputs, "-G1", setup, check);
    fs::remove_all(src.parent_path().parent_path());
}

}  // namespace
}  // namespace zintavel
