// The Adjustments and Watermark pages' values as stored, the logo formats,
// and the settings each preview takes from the batch job.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "state/forms/adjustments_form.hpp"
#include "state/forms/watermark_form.hpp"
#include "state/job/batch_job.hpp"
#include "state/job/preview_settings.hpp"

namespace zintavel::gtk {
namespace {

// slider_value rounds halves away from zero (49.5 to 50, -49.5 to -50), treats NaN as 0, and caps
// 250 at 100. padding_value truncates 10.9 to 10 and clamps to the range 0 to 500.
TEST(AdjustmentsForm, FieldsAsStored) {
    using namespace adjustments_form;
    struct Case {
        double moved_to;
        int32_t stored;
    } sliders[] = {{49.5, 50}, {-49.5, -50}, {NAN, 0}, {250, 100}, {-0.4, 0}};
    for (const auto& c : sliders)
        EXPECT_EQ(slider_value(c.moved_to), c.stored) << c.moved_to;
    EXPECT_EQ(padding_value(10.9), 10u);
    EXPECT_EQ(padding_value(-1), 0u);
    EXPECT_EQ(padding_value(900), 500u);
}

// Each preview takes its settings from the job a batch would run, the step
// switched on; the watermark preview follows the step's switch like the job.
TEST(PreviewSettings, FromTheBatchJob) {
    // change edits a default JobConfig so that each case differs from the defaults in only one
    // respect.
    struct Case {
        const char* what;
        void (*change)(JobConfig&);
    } cases[] = {
        {"defaults", [](JobConfig&) {}},
        {"height only", [](JobConfig& c) { c.resize_width = 0, c.resize_height = 500; }},
        {"fit",
         [](JobConfig& c) {
             c.resize_height = 900, c.resize_mode = ResizeMode::FitInBox;
             c.resize_algorithm = ResizeAlgorithm::Nearest;
         }},
        {"steps off",
         [](JobConfig& c) { c.resize_enabled = false, c.adjustments_enabled = false; }},
        {"adjusted",
         [](JobConfig& c) {
             c.rotation = Rotation::Cw90, c.flip = Flip::Vertical;
             c.crop_aspect_ratio = CropRatio::NineSixteen, c.brightness = -20, c.sepia = true;
             c.canvas_padding = 120;
         }},
        {"padding over the limit", [](JobConfig& c) { c.canvas_padding = 500; }},
        {"text watermark",
         [](JobConfig& c) {
             c.watermark_enabled = true, c.watermark_text = "(c)", c.watermark_rotation = 45;
         }},
        {"watermark off", [](JobConfig& c) { c.watermark_text = "(c)"; }},
    };
    for (const auto& c : cases) {
        JobConfig cfg;
        c.change(cfg);
        // build_processing_job leaves out steps that are switched off. The resize and adjustment
        // previews must therefore match a job with both steps on, whatever cfg's switches say.
        JobConfig on = cfg;
        on.resize_enabled = on.adjustments_enabled = true;
        const ProcessingJob job = build_processing_job({"/p/a.jpg"}, std::nullopt, on);
        const auto resize = preview_settings::resize(cfg);
        EXPECT_EQ(resize.resize, job.resize) << c.what;
        EXPECT_EQ(resize.algorithm, job.resize_algorithm) << c.what;
        const auto adjust = preview_settings::adjustments(cfg);
        EXPECT_EQ(adjust.rotation, *job.rotation) << c.what;
        EXPECT_EQ(adjust.flip, *job.flip) << c.what;
        // A job may carry no adjustments, in which case the defaults stand in. The preview's
        // padding is further capped at kPaddingLimit.
        AdjustmentsConfig expected = job.adjustments.value_or(AdjustmentsConfig{});
        expected.canvas_padding =
            std::min(expected.canvas_padding, preview_settings::kPaddingLimit);
        EXPECT_EQ(adjust.adjustments, expected) << c.what;
        // Unlike the other previews, the watermark preview is compared with a job built from cfg
        // as it is, so the step's own switch decides the result.
        EXPECT_EQ(preview_settings::watermark(cfg),
                  build_processing_job({"/p/a.jpg"}, std::nullopt, cfg).watermark)
            << c.what;
    }
    // With width 0 and upscaling allowed, the resize is by height alone.
    JobConfig height_only;
    height_only.resize_width = 0;
    height_only.resize_height = 500;
    height_only.allow_upscale = true;
    EXPECT_EQ(preview_settings::resize(height_only).resize,
              ResizeConfig(ResizeConfig::ByHeight{500}));
    JobConfig padded;
    padded.canvas_padding = 500;
    // A stored padding of 500 shows as 200 in the preview.
    EXPECT_EQ(preview_settings::adjustments(padded).adjustments.canvas_padding, 200u);
}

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
    // Each slider rounds and clamps by its spec: opacity 72.5 rounds to 73, rotation 500 caps at
    // 180, margin -3 rises to 0, and scale 0 rises to 1. reset_available is judged on the value
    // stored into a fresh config. slider_position must read back exactly the stored value.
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
    // The byte truncates rather than rounds: 0.999 × 255 = 254.745 gives 254. Values below 0 or
    // above 1 clamp to 0 and 255.
    EXPECT_EQ(colour_byte(1.0), 255);
    EXPECT_EQ(colour_byte(0.999), 254);
    EXPECT_EQ(colour_byte(-0.2), 0);
    EXPECT_EQ(colour_byte(2.0), 255);
}

TEST(WatermarkForm, LogoFormatsAreThoseTheEngineDecodes) {
    using namespace watermark_form;
    // The logo MIME list leaves out SVG and names PNG once.
    const auto mimes = logo_mime_types();
    EXPECT_EQ(std::count(mimes.begin(), mimes.end(), "image/svg+xml"), 0);
    EXPECT_EQ(std::count(mimes.begin(), mimes.end(), "image/png"), 1);
    struct Case {
        const char* path;
        bool readable;
    } cases[] = {
        {"/a/logo.png", true},  {"/a/LOGO.JPG", true},  {"/a/l.webp", true}, {"/a/l.tiff", true},
        {"/a/logo.svg", false}, {"/a/logo.avif", true}, {"/a/logo", false},  {"/a/.png", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(is_readable_logo(c.path), c.readable) << c.path;
    // Patterns use bracket classes to match any case, one pattern per offered suffix.
    const auto patterns = logo_patterns();
    EXPECT_EQ(std::count(patterns.begin(), patterns.end(), "*.[jJ][pP][eE][gG]"), 1);
    EXPECT_EQ(patterns.size(), logo_suffixes().size());
    // Every offered extension is one the engine reads.
    for (const auto& ext : logo_suffixes())
        EXPECT_TRUE(is_readable_logo("x." + ext)) << ext;
}

}  // namespace
}  // namespace zintavel::gtk
