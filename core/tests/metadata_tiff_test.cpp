// TIFF outputs: maker notes that count offsets from the EXIF block's start
// stay readable, and every TIFF states its resolution; read back with
// libtiff, this module's reader and, where installed, exiftool.
#include <gtest/gtest.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstdio>
#include <set>

#include "engine/image_task.hpp"
#include "image_fixtures.hpp"
#include "metadata/exif_block.hpp"

namespace zintavel {
namespace {

namespace fs = std::filesystem;
using exif::ByteOrder;

constexpr const char* kTiffExiftool = "/usr/bin/exiftool";

// exiftool's output lines for the file (standard error too), in order.
std::vector<std::string> exiftool_lines(const std::string& args, const fs::path& file) {
    std::vector<std::string> lines;
    const std::string cmd =
        std::string(kTiffExiftool) + " " + args + " '" + file.string() + "' 2>&1";
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return lines;
    char buf[4096];
    while (std::fgets(buf, sizeof buf, p)) {
        std::string line(buf);
        if (!line.empty() && line.back() == '\n') line.pop_back();
        lines.push_back(line);
    }
    ::pclose(p);
    return lines;
}

struct NoteEntry {
    uint16_t tag, type;
    uint32_t count;
    std::string value;  // count values, in the block's byte order
};

// Numbers written into a growing buffer in one byte order.
struct TiffBytes {
    bool le;
    std::string d;

    void put(size_t at, uint32_t v, int bytes) {
        if (d.size() < at + bytes) d.resize(at + bytes, '\0');
        for (int i = 0; i < bytes; ++i)
            d[at + i] = static_cast<char>((v >> (8 * (le ? i : bytes - 1 - i))) & 0xFF);
    }
    void entry(size_t at, uint16_t tag, uint16_t type, uint32_t count, uint32_t v) {
        put(at, tag, 2);
        put(at + 2, type, 2);
        put(at + 4, count, 4);
        put(at + 8, v, 4);
    }
    void text(size_t at, std::string_view t) {
        if (d.size() < at + t.size()) d.resize(at + t.size(), '\0');
        d.replace(at, t.size(), t);
    }
};

// An EXIF block as cameras write it: the main directory (Make, Model, the
// Exif link) at 8, the Exif directory at 130, the maker note at `kNoteAt`
// (a directory whose out-of-line values follow it, at offsets counted from
// the block's start), then a user comment.
constexpr uint32_t kNoteAt = 200;

std::string maker_note_block(ByteOrder order, const std::string& make, const std::string& model,
                             const std::vector<NoteEntry>& entries) {
    const bool le = order == ByteOrder::Little;
    TiffBytes note{le, {}};
    note.put(0, static_cast<uint32_t>(entries.size()), 2);
    size_t value_at = 2 + 12 * entries.size() + 4;
    for (size_t i = 0; i < entries.size(); ++i) {
        const NoteEntry& e = entries[i];
        if (e.value.size() <= 4) {
            note.entry(2 + 12 * i, e.tag, e.type, e.count, 0);
            note.text(2 + 12 * i + 8, e.value);
            continue;
        }
        note.entry(2 + 12 * i, e.tag, e.type, e.count, kNoteAt + static_cast<uint32_t>(value_at));
        note.text(value_at, e.value);
        value_at = (value_at + e.value.size() + 1) & ~size_t{1};
    }
    note.d.resize(value_at, '\0');

    TiffBytes b{le, {}};
    b.text(0, le ? std::string_view("II*\0", 4) : std::string_view("MM\0*", 4));
    b.put(4, 8, 4);
    b.put(8, 3, 2);
    b.entry(10, 0x010F, exif::kTypeAscii, static_cast<uint32_t>(make.size() + 1), 60);
    b.entry(22, 0x0110, exif::kTypeAscii, static_cast<uint32_t>(model.size() + 1), 90);
    b.entry(34, exif::kTagExifLink, exif::kTypeLong, 1, 130);
    b.text(60, make);
    b.text(90, model);
    const auto comment_at = static_cast<uint32_t>(kNoteAt + note.d.size());
    b.put(130, 4, 2);
    b.entry(132, 0x9000, exif::kTypeUndefined, 4, 0);
    b.text(140, "0230");
    b.entry(144, exif::kTagMakerNote, exif::kTypeUndefined, static_cast<uint32_t>(note.d.size()),
            kNoteAt);
    b.entry(156, 0x9286, exif::kTypeUndefined, 32, comment_at);
    b.entry(168, exif::kTagPixelXDimension, exif::kTypeShort, 1, 0);
    b.put(176, 48, 2);
    b.put(180, 0, 4);
    b.d.resize(kNoteAt, '\0');
    b.d += note.d;
    b.text(comment_at, std::string("ASCII\0\0\0", 8) + "a comment after the note");
    b.d.resize(comment_at + 32, '\0');
    return b.d;
}

std::string be_longs(std::initializer_list<uint32_t> values) {
    std::string out;
    for (uint32_t v : values)
        for (int s = 24; s >= 0; s -= 8)
            out.push_back(static_cast<char>((v >> s) & 0xFF));
    return out;
}

std::string le_shorts(std::initializer_list<uint16_t> values) {
    std::string out;
    for (uint16_t v : values) {
        out.push_back(static_cast<char>(v & 0xFF));
        out.push_back(static_cast<char>(v >> 8));
    }
    return out;
}

class TiffOutputs : public ::testing::Test {
  protected:
    void SetUp() override { dir_ = testing::fresh_dir("tiff-outputs"); }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path process(const fs::path& src, const std::string& out, MetadataConfig rule,
                     ImageFormat format, uint32_t dpi = 0) {
        ProcessingJob job;
        job.input_dir = src.parent_path();
        job.output_dir = dir_ / out;
        job.metadata = rule;
        job.convert = ConvertConfig::SingleFormat{format};
        job.output_dpi = dpi;
        job.sources.push_back(ImageSource::from_path(src));
        auto outcome =
            process_single_static(job, job.sources[0], ImageLoader(), encoder_for_job(job, 1), 0);
        EXPECT_TRUE(outcome) << outcome.error().message();
        if (!outcome) return {};
        EXPECT_TRUE(outcome->warnings.empty()) << outcome->warnings.front();
        return outcome->output_path;
    }

    fs::path dir_;
};

// The maker notes' values, as exiftool reads them, and its warnings.
std::set<std::string> maker_note_values(const fs::path& file) {
    const auto lines = exiftool_lines("-a -G1 -s -n -MakerNotes:all", file);
    return {lines.begin(), lines.end()};
}

std::vector<std::string> exiftool_warnings(const fs::path& file) {
    return exiftool_lines("-a -s -s -s -Warning", file);
}

// Maker notes were appended after a TIFF's pixels, far from where their
// offsets point: exiftool warned and read wrong camera values.
TEST_F(TiffOutputs, MakerNotesStayReadable) {
    struct Camera {
        const char* name;
        std::string block;
    };
    const Camera cameras[] = {
        {"canon",
         maker_note_block(ByteOrder::Little, "Canon", "Canon EOS 400D DIGITAL",
                          {{0x0001, exif::kTypeShort, 8, le_shorts({16, 2, 0, 3, 4, 0, 1, 5})},
                           {0x0006, exif::kTypeAscii, 18, std::string("IMG:EOS 400D JPEG\0", 18)},
                           {0x0007, exif::kTypeAscii, 14, std::string("Firmware 1.1\0", 14)}})},
        {"minolta", maker_note_block(ByteOrder::Big, "Minolta Co., Ltd.", "DiMAGE A2",
                                     {{0x0003, exif::kTypeLong, 12,
                                       be_longs({0, 1, 0, 2, 1, 0, 3, 4, 0, 1, 2, 6})},
                                      {0x0040, exif::kTypeLong, 1, be_longs({12345})}})},
    };
    for (const Camera& camera : cameras) {
        SCOPED_TRACE(camera.name);
        const fs::path src = dir_ / "in" / (std::string(camera.name) + ".jpg");
        fs::create_directories(src.parent_path());
        testing::spit(
            src, testing::jpeg_with_segments(
                     testing::encode_jpeg(48, 32),
                     {testing::jpeg_segment(0xE1, std::string("Exif\0\0", 6) + camera.block)}));
        const std::string out = std::string("out-") + camera.name;
        const fs::path tiff = process(src, out, MetadataConfig::KeepAll{}, ImageFormat::Tiff);
        const fs::path no_gps = process(
            src, out + "-gps", MetadataConfig::Custom{.strip_gps = true}, ImageFormat::Tiff);
        // And on from the TIFF, as a source of its own.
        const fs::path again =
            process(tiff, out + "-again", MetadataConfig::KeepAll{}, ImageFormat::Jpeg);

        // The note sits where its offsets point: at its offset in the block,
        // which opens the TIFF.
        for (const fs::path& written : {tiff, no_gps}) {
            const std::string bytes = testing::slurp(written);
            auto block = exif::parse_block(bytes);
            ASSERT_TRUE(block);
            const exif::Tag* note = block->find(exif::kTagMakerNote);
            ASSERT_TRUE(note);
            EXPECT_EQ(note->source_offset, kNoteAt);
            EXPECT_EQ(bytes.substr(kNoteAt, note->value.size()),
                      camera.block.substr(kNoteAt, note->value.size()));
        }
        if (::access(kTiffExiftool, X_OK) != 0) continue;
        ASSERT_TRUE(exiftool_warnings(src).empty()) << "the fixture itself is unreadable";
        const auto expected = maker_note_values(src);
        ASSERT_GT(expected.size(), 2u);
        for (const fs::path& written : {tiff, no_gps, again}) {
            SCOPED_TRACE(written.filename().string());
            EXPECT_EQ(maker_note_values(written), expected);
            for (const auto& w : exiftool_warnings(written))
                ADD_FAILURE() << w;
        }
    }
}

// TIFF outputs once had no resolution, which baseline TIFF requires; and
// absurd densities once left one a reader could not use.
TEST_F(TiffOutputs, StateTheirResolution) {
    exif::Block stated{ByteOrder::Big, {}};
    for (uint16_t n : {0x011A, 0x011B})
        stated.add({n, 5, 1, stated.encode_u32(240) + stated.encode_u32(1), exif::Ifd::Primary});
    stated.set_u16(exif::Ifd::Primary, 0x0128, 2);
    const fs::path src = dir_ / "in" / "photo.jpg";
    fs::create_directories(src.parent_path());
    testing::spit(src, testing::jpeg_with_segments(
                           testing::encode_jpeg(48, 32),
                           {testing::jpeg_segment(
                               0xE1, std::string("Exif\0\0", 6) + exif::serialise_block(stated))}));
    struct Case {
        const char* name;
        MetadataConfig rule;
        uint32_t dpi;
        float resolution;
    };
    const Case cases[] = {
        {"strip-all", MetadataConfig::StripAll{}, 0, 72},
        {"strip-all-300", MetadataConfig::StripAll{}, 300, 300},
        {"keep-all", MetadataConfig::KeepAll{}, 0, 240},
        {"keep-all-150", MetadataConfig::KeepAll{}, 150, 150},
        // Densities past what a float holds exactly were rounded, and from
        // 2^32 written as n/0, which readers take as 0: held to 65535.
        {"strip-all-max", MetadataConfig::StripAll{}, 4294967295u, 65535},
        {"keep-all-max", MetadataConfig::KeepAll{}, 4294967295u, 65535},
        {"strip-all-2^24+1", MetadataConfig::StripAll{}, 16777217u, 65535},
        {"keep-all-65535", MetadataConfig::KeepAll{}, 65535, 65535},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path out = process(src, c.name, c.rule, ImageFormat::Tiff, c.dpi);
        TIFF* tif = TIFFOpen(out.c_str(), "r");
        ASSERT_NE(tif, nullptr);
        float x = 0, y = 0;
        uint16_t unit = 0;
        EXPECT_TRUE(TIFFGetField(tif, TIFFTAG_XRESOLUTION, &x));
        EXPECT_TRUE(TIFFGetField(tif, TIFFTAG_YRESOLUTION, &y));
        EXPECT_TRUE(TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit));
        TIFFClose(tif);
        EXPECT_FLOAT_EQ(x, c.resolution);
        EXPECT_FLOAT_EQ(y, c.resolution);
        EXPECT_EQ(unit, RESUNIT_INCH);

        if (::access(kTiffExiftool, X_OK) != 0) continue;
        for (const auto& w : exiftool_lines("-api validate=1 -a -s -s -s -Warning", out)) {
            // Deflate is a standard TIFF compression, though not one of
            // baseline's three: a deliberate choice for smaller files.
            if (w.find("Invalid value for IFD0 tag 0x0103 Compression") != std::string::npos)
                continue;
            ADD_FAILURE() << w;
        }
    }
}

}  // namespace
}  // namespace zintavel
