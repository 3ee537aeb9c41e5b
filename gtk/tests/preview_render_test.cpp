// What the previews draw: the adjustments preview is the batch's own output
// at the preview size, the resize preview has the job's shape, watermarks
// come from the engine, and a source is decoded once per file version.
#include "preview/preview_render.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "engine/image_task.hpp"
#include "image/encoder.hpp"
#include "image/loader.hpp"
#include "metadata/exif_block.hpp"
#include "metadata/exif_file.hpp"
#include "operations/resize.hpp"
#include "state/forms/resize_form.hpp"
#include "state/job/batch_job.hpp"
#include "state/job/preview_settings.hpp"

namespace zintavel::gtk::preview {
namespace {

namespace fs = std::filesystem;

class PreviewRender : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "zintavel-preview-XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override { fs::remove_all(dir_); }

    // A photo-like RGBA picture: gradients, a soft alpha edge and a flat
    // white border that trimming removes.
    fs::path write_fixture(const char* name, uint32_t w, uint32_t h, uint32_t border) {
        auto img = Image::allocate(w, h, PixelLayout::Rgba8);
        EXPECT_TRUE(img);
        for (uint32_t y = 0; y < h; ++y) {
            uint8_t* row = img->row(y);
            for (uint32_t x = 0; x < w; ++x) {
                uint8_t* p = row + x * 4;
                const bool edge = x < border || y < border || x >= w - border || y >= h - border;
                p[0] = edge ? 255 : static_cast<uint8_t>(x * 255 / w);
                p[1] = edge ? 255 : static_cast<uint8_t>(y * 255 / h);
                p[2] = edge ? 255 : static_cast<uint8_t>((x + y) * 7);
                p[3] = edge ? 255 : static_cast<uint8_t>(std::min<uint32_t>(255, 120 + x % 136));
            }
        }
        const fs::path path = dir_ / name;
        EXPECT_TRUE(OutputEncoder{}.encode_to_file(*img, path, ImageFormat::Png, std::nullopt));
        return path;
    }

    fs::path dir_;
};

Image rgba(const Image& image) {
    if (image.layout() == PixelLayout::Rgba8) return std::move(*image.clone());
    return std::move(*image.to_rgba8());
}

int max_difference(const Image& a, const Image& b) {
    int worst = 0;
    for (uint32_t y = 0; y < a.height(); ++y)
        for (size_t i = 0; i < a.stride(); ++i)
            worst = std::max(worst, std::abs(int(a.row(y)[i]) - int(b.row(y)[i])));
    return worst;
}

// The preview of an adjustments configuration is what a batch writes when
// its output is fitted into the preview box (same order, alpha handling,
// crop rounding and trim rules), turned and mirrored first as in a batch.
TEST_F(PreviewRender, AdjustmentsPreviewIsTheBatchOutput) {
    struct Case {
        const char* what;
        Rotation rotation;
        Flip flip;
        CropRatio crop;
        int32_t brightness, contrast, saturation;
        uint32_t padding;
        bool sharpen, grayscale, sepia, trim;
    } cases[] = {
        {"colour", Rotation::None, Flip::None, CropRatio::None, 30, -20, 40, 0, false, false, false,
         false},
        {"crop and trim", Rotation::None, Flip::None, CropRatio::FourThree, 0, 0, 0, 0, false,
         false, false, true},
        {"turned and mirrored", Rotation::Cw90, Flip::Horizontal, CropRatio::NineSixteen, 0, 10, 0,
         12, true, false, false, false},
        {"effects keep the engine order", Rotation::Cw270, Flip::Vertical, CropRatio::None, 0, 0,
         -100, 0, true, false, true, false},
        {"grayscale drops alpha", Rotation::Cw180, Flip::None, CropRatio::Square, -40, 0, 0, 40,
         false, true, false, true},
    };
    const fs::path small = write_fixture("small.png", 240, 160, 12);
    const fs::path large = write_fixture("large.png", 1500, 1100, 40);
    for (const fs::path& source : {small, large}) {
        for (const auto& c : cases) {
            JobConfig cfg;
            cfg.adjustments_enabled = true;
            cfg.rotation = c.rotation;
            cfg.flip = c.flip;
            cfg.crop_aspect_ratio = c.crop;
            cfg.brightness = c.brightness;
            cfg.contrast = c.contrast;
            cfg.saturation = c.saturation;
            cfg.canvas_padding = c.padding;
            cfg.sharpen = c.sharpen;
            cfg.grayscale = c.grayscale;
            cfg.sepia = c.sepia;
            cfg.trim_whitespace = c.trim;

            // The batch the window would run, with its output fitted into the
            // preview box.
            cfg.resize_enabled = true;
            cfg.resize_width = cfg.resize_height = 1024;
            cfg.resize_mode = ResizeMode::FitInBox;
            cfg.allow_upscale = true;
            cfg.resize_algorithm = ResizeAlgorithm::Bilinear;
            cfg.overwrite_behavior = config::OverwriteBehavior::Overwrite;
            ProcessingJob job = build_processing_job({source}, dir_ / "out", cfg);
            ASSERT_EQ(job.resize, preview_fit());
            auto outcome = process_single_static(job, job.sources[0], ImageLoader(),
                                                 encoder_for_job(job, 1), 0);
            ASSERT_TRUE(outcome) << c.what;
            auto written = ImageLoader().load_pixels(outcome->output_path);
            ASSERT_TRUE(written) << c.what;

            auto loaded = load_preview_source(source);
            ASSERT_TRUE(loaded);
            auto shown = render_adjustments(**loaded, preview_settings::adjustments(cfg));
            ASSERT_TRUE(shown) << c.what;
            EXPECT_EQ(shown->layout(), PixelLayout::Rgba8);
            ASSERT_EQ(shown->width(), written->width()) << c.what;
            ASSERT_EQ(shown->height(), written->height()) << c.what;
            EXPECT_EQ(max_difference(*shown, rgba(*written)), 0) << c.what << " " << source;
        }
    }
}

// Auto-orient is previewed as the batch does it: turned upright by the
// file's EXIF orientation before the fit.
TEST_F(PreviewRender, AutoOrientFollowsTheFile) {
    auto img = Image::allocate(300, 200, PixelLayout::Rgb8);
    ASSERT_TRUE(img);
    for (uint32_t y = 0; y < 200; ++y)
        for (uint32_t x = 0; x < 300; ++x) {
            uint8_t* p = img->row(y) + x * 3;
            p[0] = static_cast<uint8_t>(x * 255 / 300);
            p[1] = static_cast<uint8_t>(y);
            p[2] = 90;
        }
    const fs::path source = dir_ / "turned.jpg";
    ASSERT_TRUE(OutputEncoder{}.encode_to_file(*img, source, ImageFormat::Jpeg, 92));
    exif::Block block;
    block.set_u16(exif::Ifd::Primary, exif::kTagOrientation, 6);  // turn 90 clockwise
    ASSERT_TRUE(exif::write_exif(source, block));

    JobConfig cfg;
    cfg.adjustments_enabled = true;
    cfg.rotation = Rotation::AutoOrient;
    cfg.contrast = 20;
    cfg.resize_width = cfg.resize_height = 1024;
    cfg.resize_mode = ResizeMode::FitInBox;
    cfg.allow_upscale = true;
    cfg.resize_algorithm = ResizeAlgorithm::Bilinear;
    cfg.overwrite_behavior = config::OverwriteBehavior::Overwrite;
    cfg.metadata_enabled = false;
    ProcessingJob job = build_processing_job({source}, dir_ / "out", cfg);
    job.convert = ConvertConfig::SingleFormat{ImageFormat::Png};  // lossless, to compare
    auto outcome =
        process_single_static(job, job.sources[0], ImageLoader(), encoder_for_job(job, 1), 0);
    ASSERT_TRUE(outcome);
    auto written = ImageLoader().load_pixels(outcome->output_path);
    ASSERT_TRUE(written);

    auto loaded = load_preview_source(source);
    ASSERT_TRUE(loaded);
    auto shown = render_adjustments(**loaded, preview_settings::adjustments(cfg));
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->width(), 683u);
    EXPECT_EQ(shown->height(), 1024u);
    ASSERT_EQ(written->width(), shown->width());
    ASSERT_EQ(written->height(), shown->height());
    EXPECT_EQ(max_difference(*shown, rgba(*written)), 0);
}

// Moving a slider reuses the turned and fitted copy of the last orientation;
// every orientation change makes a new one. Each render on the one kept
// source equals a render on a freshly decoded one.
TEST_F(PreviewRender, KeptTurnedCopyFollowsTheOrientation) {
    const fs::path source = write_fixture("wide.png", 1500, 900, 0);
    auto kept = load_preview_source(source);
    ASSERT_TRUE(kept);
    struct Step {
        Rotation rotation;
        Flip flip;
        int32_t brightness;
    } steps[] = {{Rotation::Cw90, Flip::None, 10},        {Rotation::Cw90, Flip::None, 30},
                 {Rotation::Cw270, Flip::None, 30},       {Rotation::Cw270, Flip::Horizontal, 30},
                 {Rotation::Cw90, Flip::Horizontal, -20}, {Rotation::None, Flip::None, -20},
                 {Rotation::Cw90, Flip::Horizontal, -20}, {Rotation::Cw180, Flip::Vertical, 5}};
    for (const auto& s : steps) {
        JobConfig cfg;
        cfg.rotation = s.rotation;
        cfg.flip = s.flip;
        cfg.brightness = s.brightness;
        const auto settings = preview_settings::adjustments(cfg);
        auto fresh = load_preview_source(source);
        ASSERT_TRUE(fresh);
        auto expected = render_adjustments(**fresh, settings);
        auto shown = render_adjustments(**kept, settings);
        ASSERT_TRUE(expected && shown);
        ASSERT_EQ(shown->width(), expected->width()) << s.rotation.name() << "/" << s.flip.name();
        ASSERT_EQ(shown->height(), expected->height()) << s.rotation.name() << "/" << s.flip.name();
        EXPECT_EQ(max_difference(*shown, *expected), 0)
            << s.rotation.name() << "/" << s.flip.name() << " " << s.brightness;
    }
}

// The pixels handed to the picture: blue and red swapped, colour scaled by
// alpha with rounding, over every row.
TEST(ScreenOrder, PremultipliedBgra) {
    struct Case {
        std::array<uint8_t, 4> rgba, bgra;
    } cases[] = {
        {{10, 20, 30, 255}, {30, 20, 10, 255}}, {{200, 100, 50, 128}, {25, 50, 100, 128}},
        {{255, 255, 255, 0}, {0, 0, 0, 0}},     {{255, 0, 255, 1}, {1, 0, 1, 1}},
        {{3, 3, 3, 128}, {2, 2, 2, 128}},       {{255, 128, 0, 254}, {0, 127, 254, 254}},
    };
    const uint32_t w = 3, h = std::size(cases);
    auto image = Image::allocate(w, h, PixelLayout::Rgba8);
    ASSERT_TRUE(image);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            std::memcpy(image->row(y) + x * 4, cases[y].rgba.data(), 4);
    to_screen_order(*image);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            EXPECT_EQ(std::memcmp(image->row(y) + x * 4, cases[y].bgra.data(), 4), 0)
                << "row " << y << " pixel " << x;
}

// A height-only resize previews the job's resize by height, in the job's
// shape, reduced to the preview box.
TEST_F(PreviewRender, ResizePreviewHasTheJobsShape) {
    const fs::path source = write_fixture("photo.png", 1600, 1200, 0);
    auto loaded = load_preview_source(source);
    ASSERT_TRUE(loaded);
    EXPECT_EQ((*loaded)->full, (Dimensions{1600, 1200}));
    EXPECT_EQ((*loaded)->fitted.width(), 1024u);
    EXPECT_EQ((*loaded)->fitted.height(), 768u);
    struct Case {
        uint32_t w, h;
        ResizeMode mode;
        Dimensions shown;
    } cases[] = {{0, 300, ResizeMode::Exact, {400, 300}},
                 {2400, 600, ResizeMode::Exact, {1024, 256}},
                 {100, 0, ResizeMode::FitInBox, {100, 75}}};
    for (const auto& c : cases) {
        JobConfig cfg;
        cfg.resize_width = c.w;
        cfg.resize_height = c.h;
        cfg.resize_mode = c.mode;
        const auto plan = resize_form::resize_preview_plan(cfg, (*loaded)->full);
        ASSERT_TRUE(plan);
        auto shown = render_resize(**loaded, plan->preview, ResizeAlgorithm::Lanczos3);
        ASSERT_TRUE(shown);
        EXPECT_EQ((Dimensions{shown->width(), shown->height()}), c.shown) << c.w << "x" << c.h;
    }
}

// With a turn the preview is made small first and turned after: the same
// picture as turning the whole reduced image and resizing it.
TEST_F(PreviewRender, TurnedResizePreviewMatchesTurningFirst) {
    const fs::path source = write_fixture("photo.png", 1600, 1200, 0);
    auto loaded = load_preview_source(source);
    ASSERT_TRUE(loaded);
    const Dimensions size{300, 200};
    const preview_settings::JobTurn turns[] = {{Rotation::Cw90, Flip::None},
                                               {Rotation::Cw180, Flip::Horizontal},
                                               {Rotation::Cw270, Flip::Vertical},
                                               {Rotation::None, Flip::Horizontal}};
    for (const auto& turn : turns) {
        SCOPED_TRACE(::testing::Message() << turn.rotation.name() << " " << turn.flip.name());
        auto shown = render_resize(**loaded, size, ResizeAlgorithm::Lanczos3, turn);
        ASSERT_TRUE(shown);
        auto turned = (*loaded)->turned(turn.rotation, turn.flip);
        ASSERT_TRUE(turned);
        auto expected = resize_image_with_algorithm(*turned, ResizeConfig::Exact{size},
                                                    ResizeAlgorithm::Lanczos3);
        ASSERT_TRUE(expected);
        ASSERT_EQ((Dimensions{shown->width(), shown->height()}), size);
        EXPECT_LE(max_difference(*shown, rgba(*expected)), 2);
    }
}

TEST_F(PreviewRender, WatermarkFromTheEngine) {
    const fs::path source = write_fixture("photo.png", 400, 300, 0);
    auto loaded = load_preview_source(source);
    ASSERT_TRUE(loaded);
    auto plain = render_watermark(**loaded, std::nullopt);
    ASSERT_TRUE(plain);
    EXPECT_EQ(max_difference(*plain, rgba((*loaded)->fitted)), 0);

    auto logo = Image::allocate(64, 64, PixelLayout::Rgba8);
    ASSERT_TRUE(logo);
    std::fill(logo->data(), logo->data() + logo->size_bytes(), uint8_t{0});
    for (size_t i = 3; i < logo->size_bytes(); i += 4)
        logo->data()[i] = 255;  // opaque black
    const fs::path logo_path = dir_ / "logo.png";
    ASSERT_TRUE(OutputEncoder{}.encode_to_file(*logo, logo_path, ImageFormat::Png, std::nullopt));
    WatermarkConfig::Image mark;
    mark.path = logo_path;
    mark.position = WatermarkPosition::BottomRight;
    mark.opacity = 1.0f;
    mark.scale = 0.2f;
    mark.margin = 10;
    auto marked = render_watermark(**loaded, WatermarkConfig(mark));
    ASSERT_TRUE(marked);
    // The logo's centre, 16 px from the corner of the 400 x 300 photo, is
    // 41 px from the corner of the preview drawn to scale: darkened there,
    // the top-left untouched.
    const uint8_t* corner = marked->row(marked->height() - 41) + (marked->width() - 41) * 4;
    const uint8_t* before = plain->row(plain->height() - 41) + (plain->width() - 41) * 4;
    EXPECT_LT(corner[0] + corner[1] + corner[2], before[0] + before[1] + before[2]);
    EXPECT_EQ(std::memcmp(marked->row(0), plain->row(0), 40), 0);

    mark.path = dir_ / "missing.png";
    EXPECT_FALSE(render_watermark(**loaded, WatermarkConfig(mark)));
}

// A changed setting reruns only the operation: the decoded source is kept
// until the file changes.
TEST_F(PreviewRender, SourceDecodedOncePerFileVersion) {
    const fs::path a = write_fixture("a.png", 50, 40, 0);
    const fs::path b = write_fixture("b.png", 60, 40, 0);
    PreviewSourceCache cache(2);
    auto first = cache.get(a);
    ASSERT_TRUE(first);
    EXPECT_EQ(cache.get(a)->get(), first->get());
    ASSERT_TRUE(cache.get(b));
    EXPECT_EQ(cache.get(a)->get(), first->get());
    write_fixture("a.png", 70, 40, 0);
    auto changed = cache.get(a);
    ASSERT_TRUE(changed);
    EXPECT_NE(changed->get(), first->get());
    EXPECT_EQ((*changed)->full.width, 70u);
    EXPECT_FALSE(cache.get(dir_ / "missing.png"));
    const fs::path misnamed = dir_ / "photo.jpg";
    fs::copy_file(a, misnamed);  // a PNG named .jpg: the decoder follows the name
    EXPECT_FALSE(cache.get(misnamed));
}

}  // namespace
}  // namespace zintavel::gtk::preview
