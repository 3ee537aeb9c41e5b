// The Adjustments and Watermark pages' values: drop-down codes, slider and
// colour values as stored, and the settings a batch and the preview get.
#include <gtest/gtest.h>

#include <cmath>

#include "state/adjustments_form.hpp"
#include "state/watermark_form.hpp"

namespace zintavel::gtk {
namespace {

// One code feeds all three lookups, for example 1 gives Cw90, Horizontal and 1:1, and 8 gives no
// rotation, flip or crop.
TEST(AdjustmentsForm, CodesToEngineSettings) {
    using namespace adjustments_form;
    struct Case {
        uint32_t code;
        Rotation rotation;
        Flip flip;
        std::optional<std::pair<double, double>> crop;
    } cases[] = {
        {0, Rotation::None, Flip::None, std::nullopt},
        {1, Rotation::Cw90, Flip::Horizontal, std::pair{1.0, 1.0}},
        {2, Rotation::Cw180, Flip::Vertical, std::pair{4.0, 3.0}},
        {4, Rotation::AutoOrient, Flip::None, std::pair{16.0, 9.0}},
        {5, Rotation::None, Flip::None, std::pair{9.0, 16.0}},
        {7, Rotation::None, Flip::None, std::pair{2.0, 3.0}},
        {8, Rotation::None, Flip::None, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rotation_of(c.code), c.rotation) << c.code;
        EXPECT_EQ(flip_of(c.code), c.flip) << c.code;
        EXPECT_EQ(crop_ratio_of(c.code), c.crop) << c.code;
    }
    // The expectations show slider values rounding half away from zero (49.5 to 50, -49.5 to -50),
    // NaN becoming 0 and 250 clamped to 100. Padding truncates, 10.9 to 10, and negatives become
    // 0.
    EXPECT_EQ(slider_value(49.5), 50);
    EXPECT_EQ(slider_value(-49.5), -50);
    EXPECT_EQ(slider_value(NAN), 0);
    EXPECT_EQ(slider_value(250), 100);
    EXPECT_EQ(padding_value(10.9), 10u);
    EXPECT_EQ(padding_value(-1), 0u);
}

TEST(AdjustmentsForm, JobAndPreviewSettings) {
    using namespace adjustments_form;
    JobConfig cfg;
    cfg.adjustments_enabled = true;
    // With the step on but every value neutral, no adjustments are attached to the job.
    EXPECT_FALSE(adjustments_for_job(cfg)) << "neutral values attach nothing";
    cfg.crop_aspect_ratio = 3;
    cfg.brightness = -20;
    cfg.canvas_padding = 500;
    cfg.sepia = true;
    cfg.rotation = 1;
    cfg.flip = 2;
    const auto job = adjustments_for_job(cfg);
    ASSERT_TRUE(job);
    // Crop code 3 is expected to give 3:2, and the padding of 500 passes to the job unchanged.
    EXPECT_EQ(job->crop_aspect_ratio, (std::pair{3.0, 2.0}));
    EXPECT_EQ(job->brightness, -20);
    EXPECT_EQ(job->canvas_padding, 500u);
    EXPECT_TRUE(job->sepia);
    // The preview shows the settings whether or not the step is on, padding
    // at most 200 px.
    cfg.adjustments_enabled = false;
    EXPECT_FALSE(adjustments_for_job(cfg));
    const AdjustmentsPreview preview = preview_settings(cfg);
    // Rotation code 1 and flip code 2 give Cw90 and Vertical, matching the code table in the test
    // above.
    EXPECT_EQ(preview.rotation, Rotation::Cw90);
    EXPECT_EQ(preview.flip, Flip::Vertical);
    EXPECT_EQ(preview.adjustments.canvas_padding, 200u);
    AdjustmentsConfig unpadded = *job;
    unpadded.canvas_padding = 200;
    // Apart from padding, the preview's adjustments equal the job's exactly, so the preview draws
    // what the batch would do.
    EXPECT_EQ(preview.adjustments, unpadded);
}

// Each case moves a slider, stores the value and reads it back. Opacity 72.5 rounds to 73,
// rotation -44.5 to -45, 500 clamps to 180, margin -3 to 0 and scale 0 up to 1. Reset is expected
// to be unavailable at 50%, 10 px and 20%.
TEST(WatermarkForm, SliderRows) {
    using namespace watermark_form;
    struct Case {
        Slider slider;
        double moved_to;
        int32_t stored;
        const char* subtitle;
        bool reset;
    } cases[] = {
        {Slider::Opacity, 72.5, 73, "73%", true},
        {Slider::Opacity, 50.2, 50, "50%", false},
        {Slider::Rotation, -44.5, -45, "-45 degrees", true},
        {Slider::Rotation, 500, 180, "180 degrees", true},
        {Slider::Margin, 10, 10, "10 px", false},
        {Slider::Margin, -3, 0, "0 px", true},
        {Slider::Scale, 0, 1, "1%", true},
        {Slider::Scale, 20.4, 20, "20%", false},
    };
    for (const auto& c : cases) {
        const SliderSpec& spec = slider_spec(c.slider);
        JobConfig cfg;
        const int32_t v = slider_value(spec, c.moved_to);
        EXPECT_EQ(v, c.stored) << spec.title;
        store_slider(spec, v, cfg);
        EXPECT_EQ(slider_subtitle(spec, v), c.subtitle);
        EXPECT_EQ(reset_available(spec, cfg), c.reset) << spec.title;
        // The stored value shows the slider where it was left.
        EXPECT_DOUBLE_EQ(slider_position(spec, cfg), v) << spec.title;
    }
    // colour_byte truncates 0.999 * 255 = 254.745 to 254 and clamps values outside 0 to 1.
    EXPECT_EQ(colour_byte(1.0), 255);
    EXPECT_EQ(colour_byte(0.999), 254);
    EXPECT_EQ(colour_byte(-0.2), 0);
    EXPECT_EQ(colour_byte(2.0), 255);
}

TEST(WatermarkForm, JobWatermark) {
    using namespace watermark_form;
    JobConfig cfg;
    cfg.watermark_text = "(c) Me";
    // Text alone attaches nothing while the step is off.
    EXPECT_FALSE(watermark_for_job(cfg)) << "step off";
    cfg.watermark_enabled = true;
    cfg.watermark_position = 12;
    cfg.watermark_rotation = 45;
    cfg.watermark_opacity = 0.5f;
    cfg.watermark_scale = 20;
    cfg.watermark_margin = 33;
    cfg.watermark_font_size = 40;
    cfg.watermark_color = {10, 20, 30, 40};
    const auto text = watermark_for_job(cfg);
    ASSERT_TRUE(text);
    const auto* t = text->get_if<WatermarkConfig::Text>();
    ASSERT_TRUE(t);
    EXPECT_EQ(t->text, "(c) Me");
    // Position code 12 is expected as BottomRight and rotation 45 as a custom 45-degree angle.
    EXPECT_EQ(t->position, WatermarkPosition::BottomRight);
    EXPECT_EQ(t->rotation, WatermarkRotation(WatermarkRotation::Custom{45.0f}));
    EXPECT_FLOAT_EQ(t->opacity, 0.5f);
    EXPECT_EQ(t->margin, 33u);
    EXPECT_FLOAT_EQ(t->font_size, 40.0f);
    EXPECT_EQ(t->color, (std::array<uint8_t, 4>{10, 20, 30, 40}));
    EXPECT_FALSE(t->font_family);

    // The text and image cases share cfg, so the scale of 20 set above carries into the image
    // case.
    cfg.watermark_text.clear();
    EXPECT_FALSE(watermark_for_job(cfg)) << "empty text";
    cfg.watermark_use_image = true;
    EXPECT_FALSE(watermark_for_job(cfg)) << "no logo";
    cfg.watermark_image_path = "/logos/mark.png";
    cfg.watermark_rotation = 0;
    cfg.watermark_position = 4;
    const auto image = watermark_for_job(cfg);
    ASSERT_TRUE(image);
    const auto* i = image->get_if<WatermarkConfig::Image>();
    ASSERT_TRUE(i);
    EXPECT_EQ(i->path, "/logos/mark.png");
    // The scale of 20 (percent) becomes 0.2, rotation 0 gives no rotation, and position code 4 is
    // Center.
    EXPECT_FLOAT_EQ(i->scale, 0.2f);
    EXPECT_FALSE(i->rotation);
    EXPECT_EQ(i->position, WatermarkPosition::Center);
}

TEST(WatermarkForm, LogoFormatsAreThoseTheEngineDecodes) {
    using namespace watermark_form;
    // The file chooser must not offer SVG, and must list PNG exactly once.
    const auto mimes = logo_mime_types();
    EXPECT_EQ(std::count(mimes.begin(), mimes.end(), "image/svg+xml"), 0);
    EXPECT_EQ(std::count(mimes.begin(), mimes.end(), "image/png"), 1);
    struct Case {
        const char* path;
        bool readable;
    } cases[] = {
        {"/a/logo.png", true},  {"/a/LOGO.JPG", true},   {"/a/l.webp", true}, {"/a/l.tiff", true},
        {"/a/logo.svg", false}, {"/a/logo.avif", false}, {"/a/logo", false},  {"/a/.png", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(is_readable_logo(c.path), c.readable) << c.path;
    // Every offered extension is one the engine reads.
    for (const auto& ext : logo_suffixes())
        EXPECT_TRUE(is_readable_logo("x." + ext)) << ext;
}

}  // namespace
}  // namespace zintavel::gtk
