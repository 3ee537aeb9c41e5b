// The Resize page's arithmetic: presets, the aspect lock and the unit switch
// storing only what the fields can show, the job's resize for the fields,
// and the preview's target and caption.
#include "state/forms/resize_form.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "state/job/batch_job.hpp"

namespace zintavel::gtk::resize_form {
namespace {

TEST(ResizeForm, PresetTables) {
    EXPECT_EQ(size_presets(0).size(), 12u);
    EXPECT_EQ(size_presets(1).size(), 14u);
    EXPECT_EQ(size_presets(2).size(), 8u);
    EXPECT_EQ(size_presets(7).data(), size_presets(2).data());  // any index above 1 is Common
    const auto items = size_model_items(2);
    ASSERT_EQ(items.size(), 9u);
    EXPECT_EQ(items[0], "(select a size)");
    EXPECT_EQ(items[4], "Blog Standard (800 wide)");
    EXPECT_FALSE(preset_at(0, 0));
    EXPECT_FALSE(preset_at(2, 9));
    const auto blog = preset_at(2, 4);
    ASSERT_TRUE(blog);
    EXPECT_EQ(blog->width, 800u);
    EXPECT_EQ(blog->height, 0u);
    const auto pin = preset_at(1, 12);
    ASSERT_TRUE(pin);
    EXPECT_EQ(pin->label, "Pinterest Pin (1000 x 1500)");
    // Every label names the size it sets.
    for (size_t category = 0; category < 3; ++category)
        for (const auto& p : size_presets(category)) {
            const std::string size = p.height ? fmt::format("({} x {})", p.width, p.height)
                                              : fmt::format("({} wide)", p.width);
            EXPECT_NE(std::string(p.label).find(size), std::string::npos) << p.label;
        }
}

TEST(ResizeForm, FieldRoundingAndClamping) {
    struct Case {
        double value;
        Unit unit;
        uint32_t shown;
    } cases[] = {
        {0.5, Unit::Pixels, 1},       {2.49, Unit::Pixels, 2},     {-3, Unit::Pixels, 0},
        {12000, Unit::Pixels, 10000}, {1e30, Unit::Pixels, 10000}, {NAN, Unit::Pixels, 0},
        {999.5, Unit::Percent, 1000}, {4000, Unit::Percent, 1000}, {30.4, Unit::Percent, 30},
    };
    for (const auto& c : cases)
        EXPECT_EQ(to_field(c.value, c.unit), c.shown) << c.value;
    EXPECT_EQ(dpi_from_field(300.9), 300u);
    EXPECT_EQ(dpi_from_field(-5), 0u);
    EXPECT_EQ(dpi_from_field(NAN), 0u);
}

TEST(ResizeForm, AspectLockAndPercentEdits) {
    const Dimensions landscape{4000, 3000};
    struct Case {
        const char* what;
        Side side;
        double value;
        Unit unit;
        bool locked;
        std::optional<Dimensions> image;
        uint32_t edited;
        std::optional<uint32_t> other_field;
        std::optional<uint32_t> other_pixels;
        std::optional<uint32_t> edited_field = {};
    } cases[] = {
        {"width 1200 locks height 900", Side::Width, 1200, Unit::Pixels, true, landscape, 1200, 900,
         900},
        {"height 600 locks width 800", Side::Height, 600, Unit::Pixels, true, landscape, 600, 800,
         800},
        {"unlocked leaves the other",
         Side::Width,
         1200,
         Unit::Pixels,
         false,
         landscape,
         1200,
         {},
         {}},
        {"no image leaves the other",
         Side::Width,
         1200,
         Unit::Pixels,
         true,
         std::nullopt,
         1200,
         {},
         {}},
        {"zero leaves the other", Side::Width, 0, Unit::Pixels, true, landscape, 0, {}, {}},
        // A tall image: the locked height stops at 10000 and the width follows.
        {"locked side at the limit keeps the shape", Side::Width, 9000, Unit::Pixels, true,
         Dimensions{1000, 3000}, 3333, 10000, 10000, 3333},
        // 1000 % of 4000 x 3000 would be 40000 x 30000: both stop at 250 %.
        {"locked percent at the limit keeps the shape", Side::Width, 1000, Unit::Percent, true,
         landscape, 10000, 250, 7500, 250},
        {"locked percent of the short side", Side::Height, 400, Unit::Percent, true, landscape,
         7500, 250, 10000, 250},
        {"percent uses the same percentage", Side::Width, 30, Unit::Percent, true, landscape, 1200,
         30, 900},
        {"percent without an image uses 4000 x 3000",
         Side::Height,
         50,
         Unit::Percent,
         false,
         std::nullopt,
         1500,
         {},
         {}},
        // 500 % of 8000 is 40000 px, more than the pixel field can show:
        // the field shows the 125 % that is stored.
        {"percent at the limit shows what is stored",
         Side::Width,
         500,
         Unit::Percent,
         false,
         Dimensions{8000, 6000},
         10000,
         {},
         {},
         125},
    };
    for (const auto& c : cases) {
        const DimensionEdit e = edit_dimension(c.side, c.value, c.unit, c.locked, c.image);
        EXPECT_EQ(e.edited_pixels, c.edited) << c.what;
        EXPECT_EQ(e.edited_field, c.edited_field) << c.what;
        EXPECT_EQ(e.other_field, c.other_field) << c.what;
        EXPECT_EQ(e.other_pixels, c.other_pixels) << c.what;
    }
}

TEST(ResizeForm, UnitSwitchStoresWhatTheFieldsShow) {
    struct Case {
        std::optional<Dimensions> image;
        double width, height;  // pixel fields
        uint32_t pw, ph;       // percent fields
    } cases[] = {
        {Dimensions{4000, 3000}, 1200, 900, 30, 30},
        {std::nullopt, 1200, 900, 30, 30},
        {Dimensions{4000, 3000}, 1234, 0, 31, 0},
        // Larger than the percent field can show: 10000 px of 500 px is 2000 %.
        {Dimensions{500, 400}, 10000, 400, 1000, 100},
        {Dimensions{0, 0}, 640, 480, 100, 100},
    };
    for (const auto& c : cases) {
        const UnitSwitch to_percent = switch_unit(Unit::Percent, c.width, c.height, c.image);
        EXPECT_EQ(to_percent.width_field, c.pw);
        EXPECT_EQ(to_percent.height_field, c.ph);
        // Back to pixels shows exactly what was stored while in percent, and
        // a second round trip changes nothing.
        const UnitSwitch back =
            switch_unit(Unit::Pixels, to_percent.width_field, to_percent.height_field, c.image);
        EXPECT_EQ(back.width_pixels, to_percent.width_pixels) << c.width;
        EXPECT_EQ(back.height_pixels, to_percent.height_pixels) << c.height;
        EXPECT_EQ(back.width_field, back.width_pixels);
        const UnitSwitch again = switch_unit(
            Unit::Pixels,
            switch_unit(Unit::Percent, back.width_field, back.height_field, c.image).width_field,
            switch_unit(Unit::Percent, back.width_field, back.height_field, c.image).height_field,
            c.image);
        EXPECT_EQ(again.width_pixels, back.width_pixels);
        EXPECT_EQ(again.height_pixels, back.height_pixels);
        EXPECT_LE(to_percent.width_pixels, kPixelRange.upper);
    }
}

TEST(ResizeForm, PreviewPlanAndCaption) {
    struct Case {
        uint32_t w, h, mode;
        bool upscale;
        std::optional<Dimensions> source;
        size_t index, count;
        Dimensions preview;
        const char* caption;
    } cases[] = {
        {1200,
         900,
         0,
         false,
         Dimensions{4000, 3000},
         1,
         5,
         {1024, 768},
         "4000 x 3000 -> 1200 x 900 (30%) [2/5]"},
        // Blog Standard: the height follows the image.
        {800,
         0,
         0,
         false,
         Dimensions{4000, 3000},
         0,
         1,
         {800, 600},
         "4000 x 3000 -> 800 x 600 (20%)"},
        // Height only: what the job does, a resize by height.
        {0,
         500,
         0,
         false,
         Dimensions{4000, 3000},
         0,
         1,
         {667, 500},
         "4000 x 3000 -> 667 x 500 (17%)"},
        {0, 500, 0, false, std::nullopt, 0, 2, {667, 500}, "4000 x 3000 -> 667 x 500 (17%) [1/2]"},
        // Exact keeps its own shape, reduced to the preview box.
        {1920,
         1080,
         0,
         false,
         Dimensions{4000, 3000},
         0,
         1,
         {1024, 576},
         "4000 x 3000 -> 1920 x 1080 (48%)"},
        {1920,
         1080,
         1,
         false,
         Dimensions{4000, 3000},
         0,
         1,
         {1024, 768},
         "4000 x 3000 -> 1440 x 1080 (36%)"},
        // A fit without upscaling keeps a small image and says so.
        {8000,
         6000,
         1,
         false,
         Dimensions{400, 300},
         0,
         1,
         {400, 300},
         "400 x 300 -> 400 x 300 (100%) (clamped)"},
        {8000,
         6000,
         1,
         true,
         Dimensions{400, 300},
         0,
         1,
         {1024, 768},
         "400 x 300 -> 8000 x 6000 (2000%)"},
    };
    for (const auto& c : cases) {
        JobConfig cfg;
        cfg.resize_width = c.w;
        cfg.resize_height = c.h;
        choice_field<&JobConfig::resize_mode>().set(cfg, c.mode);
        cfg.allow_upscale = c.upscale;
        const auto plan = resize_preview_plan(cfg, c.source);
        ASSERT_TRUE(plan) << c.caption;
        EXPECT_EQ(plan->preview, c.preview) << c.caption;
        EXPECT_EQ(resize_caption(*plan, c.index, c.count), c.caption);
        // The target is the job's own.
        const Dimensions src = c.source.value_or(kFallbackReference);
        const ProcessingJob job = build_processing_job({"a.png"}, std::nullopt, cfg);
        EXPECT_EQ(plan->target, job.resize->target_for(src.width, src.height));
    }
    JobConfig none;
    none.resize_width = 0;
    EXPECT_FALSE(resize_preview_plan(none, Dimensions{10, 10}));
    EXPECT_EQ(fit_within({1, 2000}, 1024), (Dimensions{1, 1024}));
    EXPECT_EQ(fit_within({5000, 1}, 1024), (Dimensions{1024, 1}));
}

}  // namespace
}  // namespace zintavel::gtk::resize_form
