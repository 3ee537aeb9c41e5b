#include "engine/image_task.hpp"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>

#include "codec_fixtures.hpp"
#include "engine/executor.hpp"
#include "engine/output_claims.hpp"
#include "metadata/exif_block.hpp"
#include "metadata/exif_file.hpp"
#include "metadata/jpeg_strip_stream.hpp"
#include "operations/resize.hpp"
#include "storage/file_io.hpp"

namespace zintavel {
namespace {

namespace fs = std::filesystem;

Image gradient(uint32_t w, uint32_t h) {
    auto img = Image::allocate(w, h, PixelLayout::Rgb8);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            uint8_t* p = img->row(y) + x * 3;
            p[0] = static_cast<uint8_t>(x * 40), p[1] = static_cast<uint8_t>(y * 40), p[2] = 90;
        }
    return std::move(*img);
}

// Soft shapes and gradients, the kind of detail a photograph has.
Image soft_picture(uint32_t w, uint32_t h) {
    auto img = Image::allocate(w, h, PixelLayout::Rgb8);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            uint8_t* p = img->row(y) + x * 3;
            const double fx = static_cast<double>(x) / w, fy = static_cast<double>(y) / h;
            const bool disc = (fx - 0.4) * (fx - 0.4) + (fy - 0.5) * (fy - 0.5) < 0.06;
            p[0] = static_cast<uint8_t>(disc ? 220 : 60 + 120 * fx);
            p[1] = static_cast<uint8_t>(90 + 100 * std::sin(6.0 * fy));
            p[2] = static_cast<uint8_t>(40 + 150 * fx * fy);
        }
    return std::move(*img);
}

void write_image(const fs::path& path, ImageFormat format, uint32_t w = 6, uint32_t h = 4) {
    fs::create_directories(path.parent_path());
    ASSERT_TRUE(OutputEncoder().encode_to_file(gradient(w, h), path, format, std::nullopt));
}

std::string slurp(const fs::path& p) {
    return storage::read_file(p).value_or("");
}

class ImageTask : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "zintavel-task-XXXXXX").string();
        dir_ = ::mkdtemp(tmpl.data());
        job_.input_dir = dir_ / "in";
        job_.output_dir = dir_ / "out";
    }
    void TearDown() override { fs::remove_all(dir_); }

    Result<ImageOutcome> run(const fs::path& source, size_t index = 0) {
        job_.sources.push_back(ImageSource::from_path(source));
        return process_single_static(job_, job_.sources.back(), ImageLoader(),
                                     encoder_for_job(job_, 1), index);
    }

    fs::path dir_;
    ProcessingJob job_;
};

TEST(CopyDecision, Table) {
    struct Case {
        const char* name;
        void (*setup)(ProcessingJob&);
        const char* source;
        bool copy;
    };
    const Case cases[] = {
        {"nothing", [](ProcessingJob&) {}, "a.png", true},
        {"rotation and flip None",
         [](ProcessingJob& j) { j.rotation = Rotation::None, j.flip = Flip::None; }, "a.png", true},
        {"keep original still decodes",
         [](ProcessingJob& j) { j.convert = ConvertConfig::KeepOriginal{}; }, "a.png", false},
        {"inactive adjustments", [](ProcessingJob& j) { j.adjustments = AdjustmentsConfig{}; },
         "a.png", true},
        {"dpi", [](ProcessingJob& j) { j.output_dpi = 300; }, "a.png", false},
        {"keep all", [](ProcessingJob& j) { j.metadata = MetadataConfig::KeepAll{}; }, "a.png",
         true},
        // A rule alone edits the copy in its container: a re-encode would
        // lose pages, frames, depth or losslessness.
        {"strip png copies", [](ProcessingJob& j) { j.metadata = MetadataConfig::StripAll{}; },
         "a.png", true},
        {"strip jpeg copies", [](ProcessingJob& j) { j.metadata = MetadataConfig::StripAll{}; },
         "a.JPG", true},
        {"privacy tiff copies", [](ProcessingJob& j) { j.metadata = MetadataConfig::Privacy{}; },
         "a.tif", true},
        {"strip avif decodes", [](ProcessingJob& j) { j.metadata = MetadataConfig::StripAll{}; },
         "a.avif", false},
        {"compress",
         [](ProcessingJob& j) { j.compress = CompressConfig::Preset{QualityPreset::High}; },
         "a.jpg", false},
    };
    for (const auto& c : cases) {
        ProcessingJob job;
        c.setup(job);
        EXPECT_EQ(takes_copy_path(job, ImageSource::from_path(c.source)), c.copy) << c.name;
    }
}

TEST_F(ImageTask, CopyIsByteForByteAndKeepOriginalReencodes) {
    const fs::path src = job_.input_dir / "photo.png";
    write_image(src, ImageFormat::Png);
    auto copied = run(src);
    ASSERT_TRUE(copied) << copied.error().message();
    EXPECT_EQ(copied->output_path, job_.output_dir / "photo.png");
    EXPECT_EQ(slurp(copied->output_path), slurp(src));
    EXPECT_EQ(copied->input_size, fs::file_size(src));

    job_.convert = ConvertConfig::KeepOriginal{};
    job_.overwrite = OverwriteAction::Overwrite;
    job_.output_dpi = 72;
    auto encoded = run(src);
    ASSERT_TRUE(encoded);
    EXPECT_EQ(encoded->output_path, job_.output_dir / "photo.png");
    EXPECT_NE(slurp(encoded->output_path), slurp(src));
    EXPECT_TRUE(ImageLoader().load_pixels(encoded->output_path));
}

// A JPEG whose frame header states `w` x `h`, more than its scan holds: its
// header is whole, its pixels beyond any decoder's ceiling.
void restate_jpeg_size(const fs::path& path, uint16_t w, uint16_t h) {
    std::string bytes = slurp(path);
    size_t at = 2;
    while (at + 9 < bytes.size() && !(bytes[at + 1] >= '\xC0' && bytes[at + 1] <= '\xC2'))
        at += 2 + (static_cast<uint8_t>(bytes[at + 2]) << 8 | static_cast<uint8_t>(bytes[at + 3]));
    ASSERT_LT(at + 9, bytes.size());
    bytes[at + 5] = static_cast<char>(h >> 8), bytes[at + 6] = static_cast<char>(h & 0xFF);
    bytes[at + 7] = static_cast<char>(w >> 8), bytes[at + 8] = static_cast<char>(w & 0xFF);
    std::ofstream(path, std::ios::binary) << bytes;
}

TEST_F(ImageTask, CopiedFilesNamedByTheirStoredSize) {
    // The copy path reads only the size its header states (a decode of the
    // whole picture took seconds for large photos); a JPEG large enough to
    // be scaled while decoding must still report the size stored in the file.
    struct Case {
        const char* name;
        ImageFormat format;
        uint32_t w, h;
        bool restated = false;  // the header states a size its scan does not hold
    };
    for (const Case& c :
         {Case{"a.jpg", ImageFormat::Jpeg, 803, 61}, Case{"b.png", ImageFormat::Png, 7, 5},
          Case{"c.tif", ImageFormat::Tiff, 9, 4}, Case{"d.avif", ImageFormat::Avif, 6, 4},
          Case{"e.jpg", ImageFormat::Jpeg, 60000, 50000, true}}) {
        SCOPED_TRACE(c.name);
        const fs::path src = job_.input_dir / c.name;
        write_image(src, c.format, c.restated ? 16 : c.w, c.restated ? 8 : c.h);
        if (c.restated)
            restate_jpeg_size(src, static_cast<uint16_t>(c.w), static_cast<uint16_t>(c.h));
        RenameConfig rename;
        rename.template_ = "{name}_{width}x{height}.{ext}";
        job_.rename = rename;
        auto out = run(src);
        ASSERT_TRUE(out) << out.error().message();
        const std::string stem = fs::path(c.name).stem().string();
        EXPECT_EQ(out->output_path.filename().string(), stem + "_" + std::to_string(c.w) + "x" +
                                                            std::to_string(c.h) +
                                                            fs::path(c.name).extension().string());
        EXPECT_EQ(slurp(out->output_path), slurp(src));  // still a byte-for-byte copy
    }
}

TEST_F(ImageTask, CollisionRules) {
    const fs::path src = job_.input_dir / "photo.png";
    write_image(src, ImageFormat::Png);
    fs::create_directories(job_.output_dir);
    { std::ofstream(job_.output_dir / "photo.jpg") << "existing"; }
    job_.convert = ConvertConfig::SingleFormat{ImageFormat::Jpeg};

    job_.overwrite = OverwriteAction::Skip;
    auto skipped = run(src);
    ASSERT_TRUE(skipped);
    EXPECT_EQ(skipped->input_size, 0u);
    EXPECT_EQ(skipped->output_size, 0u);
    EXPECT_TRUE(skipped->output_path.empty());
    EXPECT_EQ(slurp(job_.output_dir / "photo.jpg"), "existing");

    job_.overwrite = OverwriteAction::AutoRename;
    auto first = run(src);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->output_path, job_.output_dir / "photo_1.jpg");
    auto second = run(src);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->output_path, job_.output_dir / "photo_2.jpg");
    EXPECT_GT(fs::file_size(second->output_path), 100u);

    job_.overwrite = OverwriteAction::Overwrite;
    auto replaced = run(src);
    ASSERT_TRUE(replaced);
    EXPECT_EQ(replaced->output_path, job_.output_dir / "photo.jpg");
    EXPECT_NE(slurp(replaced->output_path), "existing");
}

TEST_F(ImageTask, FailureAfterClaimLeavesNoPlaceholder) {
    const fs::path src = job_.input_dir / "photo.png";
    write_image(src, ImageFormat::Png);
    fs::create_directories(job_.output_dir);
    { std::ofstream(job_.output_dir / "photo.png") << "x"; }  // forces a numbered claim
    WatermarkConfig::Image mark;
    mark.path = dir_ / "missing.png";
    mark.opacity = 1.0f;
    mark.scale = 1.0f;
    job_.watermark = WatermarkConfig(mark);
    auto out = run(src);
    ASSERT_FALSE(out);
    EXPECT_TRUE(out.error().message().starts_with("Processing error in 'watermark'"));
    EXPECT_FALSE(fs::exists(job_.output_dir / "photo_1.png"));
    EXPECT_EQ(slurp(job_.output_dir / "photo.png"), "x");  // someone else's small file stays
}

TEST_F(ImageTask, NeverWritesOverASource) {
    // Same path as the image's own source.
    const fs::path src = job_.input_dir / "photo.png";
    write_image(src, ImageFormat::Png);
    job_.output_dir = job_.input_dir;
    const std::string before = slurp(src);
    auto same = run(src);
    ASSERT_FALSE(same);
    EXPECT_EQ(same.error(), ZintavelError(ZintavelError::OutputIsSource{src, true}));
    EXPECT_EQ(same.error().message(), "Output would replace its source: " + src.string());

    // Another source of the batch: a.png converted to JPEG would replace a.jpg.
    const fs::path other = job_.input_dir / "a.jpg";
    write_image(other, ImageFormat::Jpeg);
    write_image(job_.input_dir / "a.png", ImageFormat::Png);
    job_.sources = {ImageSource::from_path(other)};
    job_.convert = ConvertConfig::SingleFormat{ImageFormat::Jpeg};
    job_.overwrite = OverwriteAction::Overwrite;
    const std::string jpeg_before = slurp(other);
    auto clash = run(job_.input_dir / "a.png");
    ASSERT_FALSE(clash);
    EXPECT_EQ(clash.error(), ZintavelError(ZintavelError::OutputIsSource{other, false}));
    EXPECT_EQ(slurp(other), jpeg_before);
    EXPECT_EQ(slurp(src), before);
}

TEST_F(ImageTask, PoolOrderPutsTheLargestSourcesFirst) {
    // Big images started last would leave the other workers idle at the end.
    const std::vector<std::pair<std::string, size_t>> files = {
        {"small.jpg", 10}, {"big.jpg", 300}, {"missing.jpg", 0}, {"mid.jpg", 50}, {"mid2.jpg", 50}};
    fs::create_directories(job_.input_dir);
    for (const auto& [name, size] : files) {
        if (name != "missing.jpg") std::ofstream(job_.input_dir / name) << std::string(size, 'x');
        job_.sources.push_back(ImageSource::from_path(job_.input_dir / name));
    }
    // Equal sizes keep list order; a missing source fails at once, so it goes first.
    EXPECT_EQ(BatchContext(job_).largest_first(), (std::vector<size_t>{2, 1, 3, 4, 0}));
}

TEST_F(ImageTask, AutoOrientTurnsPixelsAndMarksThemUpright) {
    const fs::path src = job_.input_dir / "turned.jpg";
    write_image(src, ImageFormat::Jpeg, 6, 4);
    exif::Block block;
    exif::Tag orientation;
    orientation.number = exif::kTagOrientation;
    orientation.type = exif::kTypeShort;
    orientation.count = 1;
    orientation.value = std::string("\x06\x00", 2);  // 6: a quarter turn clockwise
    block.tags.push_back(orientation);
    ASSERT_TRUE(exif::write_exif(src, block));
    job_.rotation = Rotation::AutoOrient;
    job_.metadata = MetadataConfig::KeepAll{};
    auto out = run(src);
    ASSERT_TRUE(out) << out.error().message();
    auto img = ImageLoader().load_pixels(out->output_path);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->width(), 4u);
    EXPECT_EQ(img->height(), 6u);
    // The copied EXIF data must not make viewers turn the picture again.
    auto copied = exif::read_exif(out->output_path);
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->find(exif::kTagOrientation)->value, std::string("\x01\x00", 2));
}

// Shrink-on-load must end at the size the full image asks for (a size worked
// out on the smaller decode can round to another height) and look the same.
TEST_F(ImageTask, ShrinkOnLoadKeepsTheExactSizeAndThePicture) {
    struct Case {
        Dimensions source;
        Rotation rotation;
        ResizeConfig resize;
        ResizeAlgorithm algorithm = ResizeAlgorithm::Lanczos3;
    };
    const Case cases[] = {
        {{1000, 750}, Rotation::None, ResizeConfig::ByWidth{100}},
        {{808, 301}, Rotation::None, ResizeConfig::ByWidth{100}},
        {{808, 301}, Rotation::Cw90, ResizeConfig::ByWidth{60}},
        {{999, 333}, Rotation::None, ResizeConfig::ByHeight{50}},
        {{1000, 750}, Rotation::None, ResizeConfig::FitInBox{{300, 300}, false}},
        {{1000, 750}, Rotation::None, ResizeConfig::Exact{{64, 64}}},
        {{300, 200}, Rotation::None, ResizeConfig::FitInBox{{400, 400}, false}},
        // Point sampling never takes a scaled decode: the same pixels.
        {{1000, 750}, Rotation::None, ResizeConfig::ByWidth{100}, ResizeAlgorithm::Nearest},
    };
    job_.convert = ConvertConfig::SingleFormat{ImageFormat::Png};
    size_t index = 0;
    for (const Case& c : cases) {
        const fs::path src = job_.input_dir / ("s" + std::to_string(index) + ".jpg");
        fs::create_directories(src.parent_path());
        ASSERT_TRUE(OutputEncoder().encode_to_file(soft_picture(c.source.width, c.source.height),
                                                   src, ImageFormat::Jpeg, 90));
        job_.rotation = c.rotation;
        job_.resize = c.resize;
        job_.resize_algorithm = c.algorithm;
        auto out = run(src, index++);
        ASSERT_TRUE(out) << out.error().message();

        auto full = ImageLoader().load_pixels(src);
        ASSERT_TRUE(full);
        Image upright = c.rotation == Rotation::Cw90 ? *full->rotate90() : std::move(*full);
        auto want =
            resize_image_with_algorithm(std::move(upright), c.resize, job_.resize_algorithm);
        ASSERT_TRUE(want);
        auto got = ImageLoader().load_pixels(out->output_path);
        ASSERT_TRUE(got);
        ASSERT_EQ(got->width(), want->width()) << src;
        ASSERT_EQ(got->height(), want->height()) << src;
        const Image a = *got->to_rgba8(), b = *want->to_rgba8();
        // Chroma decoded straight at the smaller size is a little sharper
        // than upsampled chroma resampled down, so the disc's hard colour
        // edge differs by more; a blocky or shifted picture differs everywhere.
        double sum = 0;
        size_t far = 0;
        for (size_t i = 0; i < a.size_bytes(); ++i) {
            const int d = std::abs(a.data()[i] - b.data()[i]);
            sum += d;
            far += d > 24;
        }
        EXPECT_LT(sum / static_cast<double>(a.size_bytes()), 2.0) << src;
        EXPECT_LT(far * 50, a.size_bytes()) << src;  // the disc's outline at most
        if (c.algorithm == ResizeAlgorithm::Nearest) {
            EXPECT_EQ(sum, 0) << src;
        }
    }
}

// The colour chunks of a PNG stream (type to payload), iCCP left out: its
// compressed form may differ while the profile is the same.
std::map<std::string, std::string> colour_chunks(const std::string& png) {
    std::map<std::string, std::string> out;
    for (size_t pos = 8; pos + 12 <= png.size();) {
        const auto* u = reinterpret_cast<const uint8_t*>(png.data() + pos);
        const size_t len = (size_t{u[0]} << 24) | (u[1] << 16) | (u[2] << 8) | u[3];
        const std::string type = png.substr(pos + 4, 4);
        if (type == "sRGB" || type == "gAMA" || type == "cHRM") {
            EXPECT_FALSE(out.contains(type)) << type << " twice";
            out[type] = png.substr(pos + 8, len);
        }
        pos += len + 12;
    }
    return out;
}

// A PNG re-encoded from a PNG tells viewers the same about its colours as
// the source did: gamma, primaries, the sRGB mark and the profile come back
// whatever the metadata mode, through a resize, a quarter turn and a turn to
// gray (which drops only a colour profile).
TEST_F(ImageTask, PngToPngKeepsTheColourChunks) {
    const std::array<uint32_t, 8> bt709 = {31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000};
    const auto icc = fixtures::fake_icc("RGB ");
    struct Case {
        const char* name;
        PixelLayout layout;
        PngColourChunks colour;  // sRGB mark, gamma, primaries
        bool with_profile = false;
    };
    const Case cases[] = {
        {"srgb mark", PixelLayout::Rgb8, {1, std::nullopt, std::nullopt}},
        {"gamma and primaries", PixelLayout::Rgba8, {std::nullopt, 45455, bt709}},
        {"linear gamma", PixelLayout::Rgb8, {std::nullopt, 100000, std::nullopt}},
        {"profile and gamma", PixelLayout::Rgb8, {std::nullopt, 45455, std::nullopt}, true},
        {"gray with gamma and mark", PixelLayout::Gray8, {0, 45455, std::nullopt}},
        {"nothing", PixelLayout::Rgb8, {std::nullopt, std::nullopt, std::nullopt}},
    };
    struct Mode {
        const char* name;
        MetadataConfig metadata;
        Rotation rotation;
        bool grayscale = false;
    };
    const Mode modes[] = {
        {"strip all", MetadataConfig::StripAll{}, Rotation::None},
        {"keep all turned", MetadataConfig::KeepAll{}, Rotation::Cw90},
        {"privacy gray", MetadataConfig::Privacy{}, Rotation::None, true},
    };
    job_.resize = ResizeConfig::ByWidth{20};
    job_.overwrite = OverwriteAction::Overwrite;
    size_t index = 0;
    for (const Case& c : cases)
        for (const Mode& m : modes) {
            SCOPED_TRACE(std::string(c.name) + ", " + m.name);
            const fs::path src =
                job_.input_dir / (std::string("c") + std::to_string(index) + ".png");
            fs::create_directories(src.parent_path());
            const Image picture = *soft_picture(40, 30).convert(c.layout);
            const auto bytes = fixtures::encode_png_with_colour(
                picture, c.colour,
                c.with_profile ? std::span<const uint8_t>(icc) : std::span<const uint8_t>());
            std::ofstream(src, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()),
                       static_cast<std::streamsize>(bytes.size()));
            job_.metadata = m.metadata;
            job_.rotation = m.rotation;
            job_.adjustments = AdjustmentsConfig{};
            job_.adjustments->grayscale = m.grayscale;
            auto out = run(src, index++);
            ASSERT_TRUE(out) << out.error().message();
            const std::string written = slurp(out->output_path);
            ASSERT_NE(written, slurp(src)) << "expected a re-encoded file";
            EXPECT_EQ(colour_chunks(written), colour_chunks(slurp(src)));
            auto back = ImageLoader().load_pixels(out->output_path);
            ASSERT_TRUE(back);
            EXPECT_EQ(back->png_colour(), c.colour);
            EXPECT_EQ(std::vector<uint8_t>(back->icc_profile().begin(), back->icc_profile().end()),
                      c.with_profile && !m.grayscale ? icc : std::vector<uint8_t>());
        }
}

// The names given in `folder` while `run` ran, one entry per event that gave
// a file its name (created, linked or renamed there) or changed a named file.
std::vector<std::string> names_given(const fs::path& folder, const std::function<void()>& run) {
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    EXPECT_GE(fd, 0);
    EXPECT_GE(::inotify_add_watch(fd, folder.c_str(), IN_CREATE | IN_MOVED_TO | IN_MODIFY), 0);
    run();
    std::vector<std::string> names;
    alignas(inotify_event) char buf[8192];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) {
        for (char* p = buf; p < buf + n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(p);
            const std::string name = e->len ? e->name : "";
            // Temporaries are hidden; a file made without a name shows as "#inode".
            if (!name.starts_with(".") && !name.starts_with("#")) names.push_back(name);
            p += sizeof(inotify_event) + e->len;
        }
    }
    ::close(fd);
    return names;
}

// An output holds its final name only once finished: a killed batch must not
// leave a photo whose location is still to be stripped under that name. So
// the name is given once, and the named file is never written again.
TEST_F(ImageTask, MetadataRuleIsDoneBeforeTheOutputIsNamed) {
    constexpr uint16_t kMake = 0x010F, kGpsRef = 0x0001;
    struct Case {
        const char* name;
        MetadataConfig rule;
        bool resize;  // re-encoded rather than copied
        bool keeps_make;
    };
    const Case cases[] = {
        {"copy-strip-all", MetadataConfig::StripAll{}, false, false},
        {"copy-privacy", MetadataConfig::Privacy{}, false, false},
        {"copy-gps-only", MetadataConfig::Custom{.strip_gps = true}, false, true},
        {"encode-privacy", MetadataConfig::Privacy{}, true, false},
        {"encode-keep-all", MetadataConfig::KeepAll{}, true, true},
    };
    fs::create_directories(job_.output_dir);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path src = job_.input_dir / (std::string(c.name) + ".jpg");
        write_image(src, ImageFormat::Jpeg, 40, 30);
        exif::Block block;
        block.add({kMake, exif::kTypeAscii, 6, std::string("Canon\0", 6)});
        block.add({kGpsRef, exif::kTypeAscii, 2, std::string("N\0", 2), exif::Ifd::Gps});
        ASSERT_TRUE(exif::write_exif(src, block));
        ::chmod(src.c_str(), 0640);
        job_.metadata = c.rule;
        job_.resize =
            c.resize ? std::optional<ResizeConfig>(ResizeConfig::ByWidth{20}) : std::nullopt;
        Result<ImageOutcome> out = std::unexpected(ZintavelError::io_errno(EINVAL));
        const auto names = names_given(job_.output_dir, [&] { out = run(src); });
        ASSERT_TRUE(out) << out.error().message();
        const std::string final_name = out->output_path.filename().string();
        EXPECT_EQ(names, std::vector<std::string>{final_name});
        EXPECT_TRUE(out->warnings.empty()) << out->warnings.front();

        // Read quietly: a stripped output has no block at all.
        const auto raw = exif::find_exif(slurp(out->output_path), exif::Container::Jpeg);
        const auto written =
            raw ? exif::parse_block(*raw) : std::expected<exif::Block, std::string>(exif::Block{});
        ASSERT_TRUE(written);
        const bool keeps_gps = c.rule.is<MetadataConfig::KeepAll>();
        EXPECT_EQ(written->find(kGpsRef) != nullptr, keeps_gps);
        EXPECT_EQ(written->find(kMake) != nullptr, c.keeps_make);
        EXPECT_EQ(out->output_size, fs::file_size(out->output_path));
        // Copied or encoded, an output takes its source's read and write
        // bits under the umask.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        EXPECT_EQ(fs::status(out->output_path).permissions(), fs::perms(0640 & ~mask));
    }
}

// A copy whose metadata cannot be removed must not be published with it:
// a JPEG whose segments run past its end still carries its GPS block, and
// handing it on with a warning would give the location away. Such a file
// is no whole image, and fails as one on every rule; a whole one whose
// header is too large to hold for editing fails as not rewritten.
TEST_F(ImageTask, CopyWhoseMetadataCannotBeRemovedIsNotWritten) {
    constexpr uint16_t kGpsRef = 0x0001;
    const fs::path src = job_.input_dir / "broken.jpg";
    write_image(src, ImageFormat::Jpeg, 40, 30);
    exif::Block block;
    block.add({kGpsRef, exif::kTypeAscii, 2, std::string("N\0", 2), exif::Ifd::Gps});
    ASSERT_TRUE(exif::write_exif(src, block));
    const std::string whole = slurp(src);
    // The segment after the frame header (which names the file a JPEG)
    // claims more bytes than the file holds.
    std::string bytes = whole;
    const auto length_at = [&](size_t at) {
        return static_cast<size_t>(static_cast<uint8_t>(bytes[at + 2]) << 8 |
                                   static_cast<uint8_t>(bytes[at + 3]));
    };
    const auto is_frame = [&](size_t at) {
        const uint8_t marker = static_cast<uint8_t>(bytes[at + 1]);
        return marker >= 0xC0 && marker <= 0xC2;
    };
    size_t frame = 2;
    while (!is_frame(frame) && frame < 2000)
        frame += 2 + length_at(frame);
    ASSERT_TRUE(is_frame(frame));
    const size_t next = frame + 2 + length_at(frame);
    ASSERT_EQ(static_cast<uint8_t>(bytes[next]), 0xFF);
    bytes[next + 2] = bytes[next + 3] = static_cast<char>(0xFF);
    bytes.resize(next + 200);
    { std::ofstream(src, std::ios::binary | std::ios::trunc) << bytes; }

    const MetadataConfig rules[] = {MetadataConfig::StripAll{}, MetadataConfig::Privacy{},
                                    MetadataConfig::Custom{.strip_gps = true},
                                    MetadataConfig::KeepAll{}};
    for (const MetadataConfig& rule : rules) {
        job_.metadata = rule;
        const auto out = run(src);
        ASSERT_FALSE(out);
        EXPECT_EQ(out.error().plain_text(), "The file is damaged or incomplete")
            << out.error().message();
        EXPECT_TRUE(!fs::exists(job_.output_dir) || fs::is_empty(job_.output_dir));
    }
    // Whole, with more header than a copy holds to edit it.
    std::string padding;
    const std::string segment = std::string("\xFF\xE9\xEA\x62", 4) + std::string(60000, 'p');
    while (padding.size() <= JpegStripStream::kMaxHeader)
        padding += segment;
    const fs::path large = job_.input_dir / "large.jpg";
    { std::ofstream(large, std::ios::binary) << whole.substr(0, 2) << padding << whole.substr(2); }
    job_.metadata = MetadataConfig::Custom{.strip_gps = true};
    const auto refused = run(large);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().message().find("could not remove metadata"), std::string::npos)
        << refused.error().message();
    EXPECT_TRUE(!fs::exists(job_.output_dir) || fs::is_empty(job_.output_dir));
    // Keeping everything needs no rewrite: the file is copied as it is.
    job_.metadata = MetadataConfig::KeepAll{};
    const auto kept = run(large);
    ASSERT_TRUE(kept) << kept.error().message();
    EXPECT_TRUE(slurp(kept->output_path) == slurp(large));
}

}  // namespace
}  // namespace zintavel
