// The copy path reads its source once, from one open file: a source
// swapped after the batch found it, rewritten while it is read, cut short,
// or no image at all is never published as a success, and what it reads
// stays bounded in memory whatever the file's size.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>

#include <string_view>

#include "carrier_fixtures.hpp"
#include "encoder_test_util.hpp"
#include "engine/image_task.hpp"
#include "engine/source_copy.hpp"
#include "engine/source_read.hpp"
#include "image/encoder.hpp"
#include "image/file_structure.hpp"
#include "image_fixtures.hpp"
#include "job_fixture.hpp"
#include "metadata/exif_block.hpp"
#include "metadata/exif_file.hpp"
#include "metadata/metadata.hpp"
#include "metadata/orientation.hpp"

namespace zintavel {
namespace {

namespace fs = std::filesystem;
using LoadCause = ZintavelErrorVariants::LoadCause;

std::string encoded_as(ImageFormat format) {
    auto bytes = OutputEncoder().encode(testing::photo_like(40, 30), format, std::nullopt);
    EXPECT_TRUE(bytes) << format.name();
    return bytes ? *bytes : std::string();
}

// The check fed `file` in pieces of `piece` bytes; its cause when it fails.
std::optional<LoadCause> structure_fault(ImageFormat format, std::string_view file, size_t piece,
                                         const fs::path& scratch) {
    testing::spit(scratch, std::string(file));
    const int fd = ::open(scratch.c_str(), O_RDONLY | O_CLOEXEC);
    StructureCheck check(format);
    bool whole = true;
    for (size_t at = 0; at < file.size() && whole; at += piece)
        whole = check.feed(file.substr(at, piece));
    whole = whole && check.finish(fd);
    ::close(fd);
    if (whole) return std::nullopt;
    EXPECT_FALSE(check.reason().empty());
    return check.cause();
}

// Two pages of gray through libtiff, each directory written after its
// strip with its values (the resolution) after it.
std::string two_page_tiff(const fs::path& path) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    EXPECT_NE(tif, nullptr);
    if (!tif) return {};
    uint8_t row[16];
    for (int page = 0; page < 2; ++page) {
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 16);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 8);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 8);
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, 72.0);
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, 72.0);
        for (uint32_t y = 0; y < 8; ++y) {
            std::fill(std::begin(row), std::end(row), static_cast<uint8_t>(y * 30 + page));
            TIFFWriteScanline(tif, row, y, 0);
        }
        TIFFWriteDirectory(tif);
    }
    TIFFClose(tif);
    return testing::slurp(path);
}

class CopySource : public testing::FreshDirTest {};

// Every copied format is checked whole, its bytes in any pieces: cut
// anywhere it fails as damaged, and a file of another kind as no image.
TEST_F(CopySource, StructureOfEveryFormatIsCheckedToItsEnd) {
    const std::string jpeg = testing::encode_jpeg(40, 30);
    const std::string trailing = jpeg + "trailing vendor data";
    for (ImageFormat format :
         {ImageFormat::Jpeg, ImageFormat::Png, ImageFormat::Gif, ImageFormat::WebP,
          ImageFormat::Tiff, ImageFormat::Bmp, ImageFormat::Avif}) {
        SCOPED_TRACE(format.name());
        const std::string file = encoded_as(format);
        ASSERT_GT(file.size(), 64u);
        const fs::path scratch = dir_ / ("f." + std::string(format.extension()));
        for (size_t piece : {size_t{1}, size_t{7}, file.size()})
            EXPECT_EQ(structure_fault(format, file, piece, scratch), std::nullopt) << piece;
        for (size_t cut : {file.size() / 2, file.size() - 1, size_t{60}}) {
            // A JPEG that lacks only (part of) its end marker is whole once
            // its copy has one.
            const bool whole = format == ImageFormat::Jpeg && cut == file.size() - 1;
            EXPECT_EQ(structure_fault(format, file.substr(0, cut), 5, scratch),
                      whole ? std::nullopt : std::optional(LoadCause::Damaged))
                << cut;
        }
        EXPECT_EQ(structure_fault(format, "#!/bin/sh\necho owned\n", 3, scratch),
                  LoadCause::NotAnImage);
        EXPECT_EQ(structure_fault(format, "", 1, scratch), LoadCause::NotAnImage);
    }
    const fs::path scratch = dir_ / "j.jpg";
    // What follows a JPEG's end marker is no part of its image.
    EXPECT_EQ(structure_fault(ImageFormat::Jpeg, trailing, 3, scratch), std::nullopt);
    // Headers alone, without image data.
    const size_t sos = jpeg.find("\xFF\xDA");
    EXPECT_EQ(structure_fault(ImageFormat::Jpeg, jpeg.substr(0, sos), 64, scratch),
              LoadCause::Damaged);
    // A TIFF cut after its first page, or within the values of its last
    // directory, still reads as its first page.
    const std::string pages = two_page_tiff(dir_ / "pages.tif");
    ASSERT_GT(pages.size(), 512u);
    EXPECT_EQ(structure_fault(ImageFormat::Tiff, pages, 4096, dir_ / "t.tif"), std::nullopt);
    for (size_t cut : {pages.size() / 2, pages.size() - 4})
        EXPECT_EQ(structure_fault(ImageFormat::Tiff, pages.substr(0, cut), 4096, dir_ / "t.tif"),
                  LoadCause::Damaged)
            << cut;
    // A next directory that lies in the file but does not read (here the
    // first row of pixels, all zero) is passed over, as libtiff passes it.
    std::string astray = pages;
    const auto le = [&](size_t at, int bytes) {
        uint32_t v = 0;
        for (int b = bytes - 1; b >= 0; --b)
            v = v << 8 | static_cast<uint8_t>(astray[at + static_cast<size_t>(b)]);
        return v;
    };
    const uint32_t first = le(4, 4);
    const size_t next_at = first + 2 + 12 * le(first, 2);
    astray.replace(next_at, 4, std::string("\x08\0\0\0", 4));
    EXPECT_EQ(structure_fault(ImageFormat::Tiff, astray, 4096, dir_ / "t.tif"), std::nullopt);
    // An AVIF cut where its media data begins ends at a box's end; one
    // whose data is in the meta box needs none.
    const std::string avif = encoded_as(ImageFormat::Avif);
    ASSERT_NE(avif.find("mdat"), std::string::npos);
    EXPECT_EQ(structure_fault(ImageFormat::Avif, avif.substr(0, avif.find("mdat") - 4), 64,
                              dir_ / "a.avif"),
              LoadCause::Damaged);
    const auto box = [](std::string_view type, const std::string& body) {
        const size_t n = 8 + body.size();
        return std::string{'\0', '\0', static_cast<char>(n >> 8), static_cast<char>(n & 0xFF)} +
               std::string(type) + body;
    };
    const std::string in_meta =
        box("ftyp", "avif" + std::string(4, '\0') + "avifmif1") +
        box("meta",
            std::string(4, '\0') + box("hdlr", std::string(24, '\0')) + box("idat", "pixels"));
    EXPECT_EQ(structure_fault(ImageFormat::Avif, in_meta, 5, dir_ / "a.avif"), std::nullopt);
    // A TIFF whose strip table alone (nine million strips, the file a
    // hole) took libtiff 144 MB to read, whatever the file held.
    {
        constexpr uint32_t kStrips = 9'000'000;
        std::string head = std::string("II*\0\x08\0\0\0", 8) + '\x07' + '\0';
        const auto entry = [&](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
            for (uint32_t v : {uint32_t{tag} | uint32_t{type} << 16, count, value})
                for (int b = 0; b < 32; b += 8)
                    head.push_back(static_cast<char>(v >> b));
        };
        entry(256, 3, 1, 1);        // one pixel wide
        entry(257, 4, 1, kStrips);  // one row a strip
        entry(258, 3, 1, 8);
        entry(262, 3, 1, 1);
        entry(273, 4, kStrips, 4096);                // strip offsets
        entry(278, 4, 1, 1);                         // rows per strip
        entry(279, 4, kStrips, 4096 + 4 * kStrips);  // strip sizes
        head += std::string(4, '\0');
        const fs::path table = dir_ / "table.tif";
        testing::spit(table, head);
        const uint64_t size = 4096 + uint64_t{8} * kStrips;
        ASSERT_EQ(::truncate(table.c_str(), static_cast<off_t>(size)), 0);
        StructureCheck check(ImageFormat::Tiff);
        const std::string zeros(size_t{1} << 20, '\0');
        check.feed(head);
        for (uint64_t fed = head.size(); fed < size; fed += zeros.size())
            check.feed(
                std::string_view(zeros).substr(0, std::min<uint64_t>(zeros.size(), size - fed)));
        const int fd = ::open(table.c_str(), O_RDONLY | O_CLOEXEC);
        EXPECT_FALSE(check.finish(fd));
        ::close(fd);
        EXPECT_EQ(check.cause(), LoadCause::Damaged);
    }
    // A PNG whose image data changed after its CRC was written.
    std::string png = testing::encode_png(20, 10);
    png[png.find("IDAT") + 10] ^= 0x55;
    EXPECT_EQ(structure_fault(ImageFormat::Png, png, 4096, dir_ / "p.png"), LoadCause::Damaged);
}

class CopiedSources : public testing::FreshDirTest {
  protected:
    fs::path source(const std::string& name, const std::string& bytes, mode_t mode = 0644) {
        const fs::path p = dir_ / "in" / name;
        fs::create_directories(p.parent_path());
        testing::spit(p, bytes);
        ::chmod(p.c_str(), mode);
        return p;
    }
    ProcessingJob job_of(const std::vector<fs::path>& sources,
                         std::optional<MetadataConfig> rule = std::nullopt) {
        ProcessingJob job;
        job.input_dir = dir_ / "in";
        job.output_dir = dir_ / "out";
        job.metadata = rule;
        for (const fs::path& p : sources)
            job.sources.push_back(ImageSource::from_path(p));
        return job;
    }
};

// A queued source replaced after the batch began, by a link to a private
// file or by any other file, was copied as a success, readable by all.
TEST_F(CopiedSources, SourceSwappedAfterTheBatchBeganIsNotCopied) {
    const std::string secret = "-----BEGIN OPENSSH PRIVATE KEY-----\nabc\n";
    const fs::path key = source("id_ed25519", secret, 0600);
    const fs::path photo_link_target = source("other.jpg", testing::encode_jpeg(8, 8));
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> swap;
    };
    const Case cases[] = {
        {"link to a private file",
         [&](const fs::path& p) {
             fs::remove(p);
             fs::create_symlink(key, p);
         }},
        {"link to another photo",
         [&](const fs::path& p) {
             fs::remove(p);
             fs::create_symlink(photo_link_target, p);
         }},
        {"text file",
         [&](const fs::path& p) {
             fs::remove(p);
             testing::spit(p, "just some text\n");
         }},
        {"another photo renamed over it",
         [&](const fs::path& p) {
             const fs::path other = p.string() + ".new";
             testing::spit(other, testing::encode_jpeg(8, 8));
             fs::rename(other, p);
         }},
    };
    // Copies with and without a rule, and a re-encode (which read the
    // source by name, four times over).
    struct Road {
        const char* name;
        std::optional<MetadataConfig> rule;
        bool resize;
    };
    const Road roads[] = {{"copy", std::nullopt, false},
                          {"strip-all copy", MetadataConfig::StripAll{}, false},
                          {"resize", MetadataConfig::KeepAll{}, true}};
    const auto job_on = [&](const Road& road, const fs::path& photo) {
        ProcessingJob job = job_of({photo}, road.rule);
        if (road.resize) job.resize = ResizeConfig::ByWidth{8};
        return job;
    };
    for (const Road& road : roads) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + road.name);
            const fs::path photo = source("photo.jpg", testing::encode_jpeg(16, 12));
            const ProcessingJob job = job_on(road, photo);
            BatchContext context(job);
            c.swap(photo);
            ASSERT_EQ(takes_copy_path(job, job.sources[0]), !road.resize);
            const auto outcome = process_single_static(job, job.sources[0], ImageLoader(),
                                                       encoder_for_job(job, 1), 0, context);
            ASSERT_FALSE(outcome);
            EXPECT_EQ(outcome.error().plain_text(), "The file changed while it was being read");
            EXPECT_FALSE(fs::exists(dir_ / "out" / "photo.jpg"));
            fs::remove(photo);
        }
        // A source that was a link when the batch began is followed as it was.
        SCOPED_TRACE(road.name);
        const fs::path link = dir_ / "in" / "linked.jpg";
        fs::create_symlink(photo_link_target, link);
        const ProcessingJob job = job_on(road, link);
        BatchContext context(job);
        const auto outcome = process_single_static(job, job.sources[0], ImageLoader(),
                                                   encoder_for_job(job, 1), 0, context);
        ASSERT_TRUE(outcome) << outcome.error().message();
        if (road.resize)
            EXPECT_EQ(ImageLoader().load_pixels(outcome->output_path)->width(), 8u);
        else
            EXPECT_EQ(testing::slurp(outcome->output_path), testing::slurp(photo_link_target));
        fs::remove(link);
        fs::remove_all(dir_ / "out");
    }
}

// A JPEG that lacks only its end marker (libjpeg and other readers open
// it, and the re-encode path took it) was refused by every copy; one cut
// inside its scan data still fails.
TEST_F(CopiedSources, JpegLackingOnlyItsEndMarkerIsCopiedWithOne) {
    const std::string jpeg = testing::jpeg_with_segments(
        testing::encode_jpeg(48, 32),
        {testing::jpeg_segment(0xFE, "note"), testing::exif_app1(testing::located_exif())});
    ASSERT_TRUE(jpeg.ends_with("\xFF\xD9"));
    const std::string sos = "\xFF\xDA";
    const size_t data = jpeg.find(sos) + 14;
    const std::optional<MetadataConfig> rules[] = {
        std::nullopt, MetadataConfig::KeepAll{}, MetadataConfig::Privacy{},
        MetadataConfig::StripAll{}, MetadataConfig::Custom{.strip_gps = true}};
    for (size_t r = 0; r < std::size(rules); ++r) {
        const auto& rule = rules[r];
        for (const size_t cut : {size_t{2}, size_t{1}, (jpeg.size() - data) / 2}) {
            SCOPED_TRACE("rule " + std::to_string(r) + ", " + std::to_string(cut) + " bytes cut");
            const fs::path photo = source("photo.jpg", jpeg.substr(0, jpeg.size() - cut));
            const ProcessingJob job = job_of({photo}, rule);
            BatchContext context(job);
            ASSERT_TRUE(takes_copy_path(job, job.sources[0]));
            const auto outcome = process_single_static(job, job.sources[0], ImageLoader(),
                                                       encoder_for_job(job, 1), 0, context);
            const fs::path out = dir_ / "out" / "photo.jpg";
            if (cut > 2) {
                ASSERT_FALSE(outcome);
                const auto* load = outcome.error().get_if<ZintavelError::ImageLoad>();
                ASSERT_NE(load, nullptr) << outcome.error().plain_text();
                EXPECT_EQ(load->cause, LoadCause::Damaged);
                EXPECT_FALSE(fs::exists(out));
                continue;
            }
            ASSERT_TRUE(outcome) << outcome.error().plain_text();
            const std::string copy = testing::slurp(out);
            // The scan data and an end marker after it (after the fill
            // byte the cut left).
            const std::string end = jpeg.substr(jpeg.size() - 2, 2 - cut) + "\xFF\xD9";
            EXPECT_TRUE(copy.ends_with(jpeg.substr(data, jpeg.size() - data - 2) + end));
            if (!rule || rule->is<MetadataConfig::KeepAll>()) {
                EXPECT_TRUE(copy == jpeg.substr(0, jpeg.size() - 2) + end);
            }
            EXPECT_TRUE(ImageLoader().load_pixels(out));
            fs::remove(out);
        }
    }
}

// A copy is never readable by more people than its source: the source's
// read and write bits under the umask, as cp takes them.
TEST_F(CopiedSources, CopyTakesTheReadAndWriteBitsOfItsSource) {
    const mode_t saved = ::umask(022);
    for (const bool resize : {false, true}) {
        for (const mode_t mode : {0600, 0640, 0644, 0666, 04755}) {
            SCOPED_TRACE(std::to_string(mode) + (resize ? ", resized" : ""));
            const fs::path photo = source("m.jpg", testing::encode_jpeg(8, 8), mode);
            ProcessingJob job = job_of({photo});
            if (resize) job.resize = ResizeConfig::ByWidth{4};
            const auto outcome = process_single_static(job, job.sources[0], ImageLoader(),
                                                       encoder_for_job(job, 1), 0);
            ASSERT_TRUE(outcome) << outcome.error().message();
            struct stat st {};
            ASSERT_EQ(::stat(outcome->output_path.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, (mode & 0666) & ~mode_t{022});
            fs::remove_all(dir_ / "out");
        }
    }
    ::umask(saved);
}

// Rewrites `path` in place as a program saving over it does: the same
// inode, other bytes, truncated first or not. Its modification time is set
// apart, so the change shows whatever the clock's grain.
void rewrite_in_place(const fs::path& path, const std::string& bytes, bool truncate_first,
                      size_t keep = std::string::npos) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | (truncate_first ? O_TRUNC : 0));
    ASSERT_GE(fd, 0);
    const std::string part = bytes.substr(0, keep);
    ASSERT_EQ(::write(fd, part.data(), part.size()), static_cast<ssize_t>(part.size()));
    const struct timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
    ::futimens(fd, times);
    ::close(fd);
}

// A source rewritten while it was copied, or read for a re-encode, gave a
// mixture of both versions, or an empty file, as a success. It is read once
// more; one that changes again, or whose copy the second reading finds cut
// short (truncated, its new version not yet written), fails by name: the cut
// once showed as "Not an image file (... it ends before its first marker)".
TEST_F(CopiedSources, SourceRewrittenWhileReadIsReadAgainOrFails) {
    const std::string before = testing::encode_jpeg(64, 48);
    const std::string after = testing::jpeg_with_segments(
        testing::encode_jpeg(64, 48), {testing::jpeg_segment(0xFE, "the new version")});
    struct Case {
        const char* name;
        bool truncate_first;
        size_t keep;      // bytes of the new version written
        bool every_time;  // the writer goes on
        bool fails;
    };
    const Case cases[] = {
        {"rewritten in place once", false, std::string::npos, false, false},
        {"truncated, then written", true, std::string::npos, false, false},
        {"truncated and left empty", true, 0, true, true},
        {"rewritten on every reading", false, std::string::npos, true, true},
        {"half written on every reading", true, 100, true, true},
        {"truncated, not yet written again", true, 0, false, true},
        {"truncated, half written again", true, 100, false, true},
    };
    for (const auto& [rule, whole_read] :
         {std::pair{std::optional<MetadataConfig>(), false},
          std::pair{std::optional<MetadataConfig>(MetadataConfig::StripAll{}), false},
          std::pair{std::optional<MetadataConfig>(), true}}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (rule ? ", strip-all" : "") +
                         (whole_read ? ", read whole" : ""));
            const fs::path photo = source("photo.jpg", before);
            fs::create_directories(dir_ / "out");
            const SourceCopy copy{photo,
                                  ImageFormat::Jpeg,
                                  true,
                                  storage::identify_source(photo),
                                  dir_ / "out" / "photo.jpg",
                                  rule ? &*rule : nullptr};
            int readings = 0;
            const auto rewrite = [&] {
                if (readings++ == 0 || c.every_time)
                    rewrite_in_place(photo, after, c.truncate_first, c.keep);
            };
            if (whole_read) {
                // The re-encode path's one read, whence its header,
                // orientation, pixels and metadata all come.
                auto src = open_source(photo, true, copy.found);
                ASSERT_TRUE(src);
                auto file = read_whole_source(*src, photo, rewrite);
                if (c.every_time) {
                    ASSERT_FALSE(file);
                    EXPECT_EQ(file.error().plain_text(),
                              "The file changed while it was being read");
                    EXPECT_EQ(readings, 2);
                } else {
                    // A cut second version reaches the decoder, which refuses it.
                    ASSERT_TRUE(file) << file.error().message();
                    EXPECT_TRUE(file->text() == (c.fails ? after.substr(0, c.keep) : after));
                }
                continue;
            }
            auto pending = copy_source(copy, rewrite);
            if (c.fails) {
                ASSERT_FALSE(pending);
                EXPECT_EQ(pending.error().plain_text(), "The file changed while it was being read");
                EXPECT_EQ(readings, 2);
                continue;
            }
            ASSERT_TRUE(pending) << pending.error().message();
            ASSERT_EQ(pending->publish(copy.target, false), std::error_code());
            const std::string out = testing::slurp(copy.target);
            // The new version whole, through the rule where there is one.
            std::string want = after;
            if (rule) {
                ASSERT_TRUE(strip_all_metadata(want, exif::Container::Jpeg));
            }
            EXPECT_TRUE(out == want);
            fs::remove_all(dir_ / "out");
        }
    }
}

// Files far above what the loader reads, named as images, were copied
// whatever they held (holes came out as real data): they fail at their
// first bytes now.
TEST_F(CopiedSources, LargeFilesThatAreNoImagesFailAtOnce) {
    const fs::path zeros = source("zeros.jpg", "");
    ASSERT_EQ(::truncate(zeros.c_str(), off_t{2} << 30), 0);
    const fs::path movie = source("movie.png", "\x1A\x45\xDF\xA3 matroska");
    ASSERT_EQ(::truncate(movie.c_str(), off_t{1100} << 20), 0);
    for (const auto& rule : {std::optional<MetadataConfig>(),
                             std::optional<MetadataConfig>(MetadataConfig::StripAll{})}) {
        const ProcessingJob job = job_of({zeros, movie}, rule);
        BatchContext context(job);
        for (size_t i = 0; i < job.sources.size(); ++i) {
            SCOPED_TRACE(job.sources[i].path.filename().string());
            const auto outcome = process_single_static(job, job.sources[i], ImageLoader(),
                                                       encoder_for_job(job, 1), i, context);
            ASSERT_FALSE(outcome);
            if (takes_copy_path(job, job.sources[i])) {
                EXPECT_EQ(outcome.error().plain_text(), "Not an image file");
            }
        }
        EXPECT_FALSE(fs::exists(dir_ / "out" / "zeros.jpg"));
        EXPECT_FALSE(fs::exists(dir_ / "out" / "movie.png"));
    }
}

// Runs `work` in a child process whose address space may grow by at most
// `room` bytes: true when it ran to its end there.
bool runs_within(size_t room, const std::function<bool()>& work) {
    const pid_t child = ::fork();
    if (child == 0) {
        struct rusage usage {};
        ::getrusage(RUSAGE_SELF, &usage);
        // The mappings the process has now, from /proc, plus the room.
        size_t mapped = 0;
        if (FILE* f = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(f, "%zu", &mapped) != 1) mapped = 0;
            std::fclose(f);
        }
        const rlim_t limit = mapped * static_cast<size_t>(::sysconf(_SC_PAGESIZE)) + room;
        const struct rlimit r = {limit, limit};
        ::setrlimit(RLIMIT_AS, &r);
        bool ok = false;
        try {
            ok = work();
        } catch (...) {
        }
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A large JPEG (its scan data a hole) whose EXIF block is not near its
// start: its orientation, and a strip-metadata copy of it, once read the
// whole file into memory, and a 4 GiB one got the batch killed.
TEST_F(CopiedSources, SlowLargeSourcesAreReadInBoundedMemory) {
    exif::Block six{exif::ByteOrder::Little, {}};
    six.set_u16(exif::Ifd::Primary, exif::kTagOrientation, 6);
    const fs::path big = source("big.jpg", testing::encode_jpeg(16, 16));
    ASSERT_TRUE(exif::write_exif(big, six));
    std::string head = testing::slurp(big);
    // Metadata past the first 256 KiB, then scan data of 768 MiB.
    std::vector<std::string> padding(6, testing::jpeg_segment(0xE9, std::string(60000, 'p')));
    head = testing::jpeg_with_segments(head, padding);
    head.resize(head.size() - 2);  // its end marker goes to the end
    testing::spit(big, head);
    const off_t size = off_t{768} << 20;
    ASSERT_EQ(::truncate(big.c_str(), size), 0);
    {
        const int fd = ::open(big.c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_EQ(::pwrite(fd, "\xFF\xD9", 2, size - 2), 2);
        ::close(fd);
    }
    constexpr size_t kRoom = size_t{256} << 20;
    EXPECT_TRUE(runs_within(kRoom, [&] { return exif::read_orientation(big) == 6; }));
    fs::create_directories(dir_ / "out");
    const MetadataConfig rule = MetadataConfig::StripAll{};
    const SourceCopy copy{
        big,  ImageFormat::Jpeg, true, storage::identify_source(big), dir_ / "out" / "big.jpg",
        &rule};
    EXPECT_TRUE(runs_within(kRoom, [&] {
        auto pending = copy_source(copy);
        return pending && !pending->publish(copy.target, false);
    }));
    // The padding went, the turn stayed, the scan data came whole.
    EXPECT_LE(fs::file_size(copy.target), static_cast<uintmax_t>(size) - 6 * 60004);
    EXPECT_GT(fs::file_size(copy.target), static_cast<uintmax_t>(size) - 7 * 60004);
    EXPECT_EQ(exif::read_orientation(copy.target), 6);
}

}  // namespace
}  // namespace zintavel
