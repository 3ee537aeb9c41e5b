// The Resize page's arithmetic: presets, the aspect lock and the unit switch,
// the job's resize for what the fields hold on a batch of mixed shapes, what
// the fields show, and the preview's target and caption.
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

// A batch of mixed shapes, in the order the window loads them: 16:10, 3:2,
// a portrait (as shown, after its EXIF turn) and a small 4:3.
constexpr Dimensions kBatch[] = {{2560, 1600}, {1920, 1280}, {1600, 2560}, {200, 150}};

// One thing the page does: a unit button, a typed field, the lock toggled,
// Exact Size chosen.
struct PageStep {
    enum Kind { ToPercent, ToPixels, Type, Lock, Unlock, ExactSize } kind;
    Side side = Side::Width;
    double value = 0;
};

// The sizes the batch writes for kBatch once `steps` ran on `start`. The
// unit switch is the only step that reads an image's size; `reference` is
// the one it gets (none: not read yet).
std::vector<Dimensions> run_page(JobConfig config, const std::vector<PageStep>& steps,
                                 std::optional<Dimensions> reference) {
    bool locked = true;  // as the page starts
    for (const PageStep& s : steps) {
        switch (s.kind) {
            case PageStep::ToPercent:
                switch_unit(config, Unit::Percent, reference);
                break;
            case PageStep::ToPixels:
                switch_unit(config, Unit::Pixels, reference);
                break;
            case PageStep::Type:
                edit_dimension(config, s.side, s.value, locked);
                break;
            case PageStep::Lock:
            case PageStep::Unlock:
                locked = s.kind == PageStep::Lock;
                break;
            case PageStep::ExactSize:
                config.resize_mode = ResizeMode::Exact;
                break;
        }
    }
    std::vector<Dimensions> out;
    const ProcessingJob job = build_processing_job({"a.jpg"}, std::nullopt, config);
    for (const Dimensions& d : kBatch)
        out.push_back(job.resize ? job.resize->target_for(d.width, d.height) : d);
    return out;
}

JobConfig session_config(uint32_t width, uint32_t height, ResizeMode mode, bool upscale) {
    JobConfig c;
    c.resize_width = width, c.resize_height = height;
    c.resize_mode = mode;
    c.allow_upscale = upscale;
    return c;
}

// Once every image was written at the first image's pixels: a percentage or
// a locked side was turned into both sides of the first image and the job
// became an exact size, stretching a 3:2 photo and enlarging a small one.
TEST(ResizeForm, EachImageKeepsItsOwnSizeWhateverCameBefore) {
    using S = PageStep;
    const S percent{S::ToPercent}, pixels{S::ToPixels}, unlock{S::Unlock}, exact{S::ExactSize};
    const auto width = [](double v) { return S{S::Type, Side::Width, v}; };
    const auto height = [](double v) { return S{S::Type, Side::Height, v}; };
    struct Case {
        const char* what;
        std::vector<PageStep> steps;
        bool upscale;
        std::vector<Dimensions> written;
    } cases[] = {
        {"percent, width 50",
         {percent, width(50)},
         false,
         {{1280, 800}, {960, 640}, {800, 1280}, {100, 75}}},
        {"width 50 typed before the unit switch",
         {width(50), percent, width(50)},
         false,
         {{1280, 800}, {960, 640}, {800, 1280}, {100, 75}}},
        {"percent, height 50",
         {percent, height(50)},
         true,
         {{1280, 800}, {960, 640}, {800, 1280}, {100, 75}}},
        // Past the pixel limit every image stops there, its shape kept.
        {"percent, width 1000",
         {percent, width(1000)},
         false,
         {{10000, 6250}, {10000, 6667}, {6250, 10000}, {2000, 1500}}},
        {"percent unlocked, 50 by 25",
         {unlock, percent, width(50), height(25)},
         false,
         {{1280, 400}, {960, 320}, {800, 640}, {100, 38}}},
        // The lock in pixels: that side for every image, the other following.
        {"locked width 1000",
         {width(1000)},
         false,
         {{1000, 625}, {1000, 667}, {1000, 1600}, {200, 150}}},
        {"locked width 1000, upscaling",
         {width(1000)},
         true,
         {{1000, 625}, {1000, 667}, {1000, 1600}, {1000, 750}}},
        {"locked height 500",
         {width(1000), height(500)},
         false,
         {{800, 500}, {750, 500}, {313, 500}, {200, 150}}},
        {"locked width after percent",
         {percent, width(50), pixels, width(1000)},
         false,
         {{1000, 625}, {1000, 667}, {1000, 1600}, {200, 150}}},
        // Unlocked, an exact size stays exact.
        {"unlocked exact",
         {exact, unlock, width(1000), height(625)},
         false,
         {{1000, 625}, {1000, 625}, {1000, 625}, {1000, 625}}},
    };
    // Whatever the session held and the unit switch knew of the images.
    const JobConfig sessions[] = {
        session_config(1200, 0, ResizeMode::Exact, false),
        session_config(1920, 1080, ResizeMode::Exact, false),
        session_config(0, 900, ResizeMode::FitInBox, false),
        session_config(10000, 10000, ResizeMode::Exact, false),
    };
    const std::optional<Dimensions> references[] = {kBatch[0], kBatch[3], std::nullopt};
    for (const auto& c : cases)
        for (JobConfig session : sessions)
            for (const auto& reference : references) {
                session.allow_upscale = c.upscale;
                EXPECT_EQ(run_page(session, c.steps, reference), c.written)
                    << c.what << " from " << session.resize_width << "x" << session.resize_height
                    << ", reference " << (reference ? reference->width : 0);
            }
}

TEST(ResizeForm, FieldsShowWhatEachImageGets) {
    struct Case {
        const char* what;
        Unit unit;
        uint32_t width, height, width_percent, height_percent;
        bool locked;
        std::optional<Dimensions> preview;
        FieldValues shown;
    } cases[] = {
        // A side that follows shows its size for the image in the preview.
        {"following height, 16:10",
         Unit::Pixels,
         1000,
         0,
         0,
         0,
         true,
         Dimensions{2560, 1600},
         {1000, 625}},
        {"following height, 3:2",
         Unit::Pixels,
         1000,
         0,
         0,
         0,
         true,
         Dimensions{1920, 1280},
         {1000, 667}},
        {"following width", Unit::Pixels, 0, 500, 0, 0, true, Dimensions{1920, 1280}, {750, 500}},
        // Without upscaling a small image keeps its size, and the field says so.
        {"small image kept", Unit::Pixels, 1000, 0, 0, 0, true, Dimensions{200, 150}, {1000, 150}},
        {"no preview image", Unit::Pixels, 1000, 0, 0, 0, true, std::nullopt, {1000, 0}},
        {"unlocked shows what is stored",
         Unit::Pixels,
         1000,
         0,
         0,
         0,
         false,
         Dimensions{2560, 1600},
         {1000, 0}},
        {"both set", Unit::Pixels, 1000, 700, 0, 0, true, Dimensions{2560, 1600}, {1000, 700}},
        {"percent", Unit::Percent, 1200, 0, 50, 25, true, Dimensions{2560, 1600}, {50, 25}},
        {"percent following the width",
         Unit::Percent,
         1200,
         0,
         40,
         0,
         false,
         std::nullopt,
         {40, 40}},
    };
    for (const auto& c : cases) {
        JobConfig config;
        config.resize_unit = c.unit;
        config.resize_width = c.width, config.resize_height = c.height;
        config.resize_width_percent = c.width_percent;
        config.resize_height_percent = c.height_percent;
        EXPECT_EQ(shown_fields(config, c.locked, c.preview), c.shown) << c.what;
    }
}

TEST(ResizeForm, UnitSwitchConvertsAgainstTheFirstImage) {
    struct Case {
        std::optional<Dimensions> image;
        uint32_t width, height;  // pixels before
        uint32_t pw, ph;         // percent fields
        uint32_t back_width, back_height;
    } cases[] = {
        {Dimensions{4000, 3000}, 1200, 900, 30, 30, 1200, 0},
        {std::nullopt, 1200, 900, 30, 30, 1200, 0},  // 4000 x 3000 without an image
        {Dimensions{2560, 1600}, 1200, 0, 47, 0, 1203, 0},
        {Dimensions{4000, 3000}, 0, 600, 0, 20, 0, 600},
        // Two percentages stay two sides.
        {Dimensions{4000, 3000}, 1920, 1080, 48, 36, 1920, 1080},
        // A set side never becomes 0, which would mean "follow the other".
        {Dimensions{8000, 6000}, 10, 0, 1, 0, 80, 0},
        {Dimensions{500, 400}, 10000, 400, 1000, 100, 5000, 400},
    };
    for (const auto& c : cases) {
        JobConfig config;
        config.resize_width = c.width, config.resize_height = c.height;
        switch_unit(config, Unit::Percent, c.image);
        EXPECT_EQ(config.resize_unit, Unit::Percent);
        EXPECT_EQ(config.resize_width_percent, c.pw) << c.width;
        EXPECT_EQ(config.resize_height_percent, c.ph) << c.height;
        switch_unit(config, Unit::Pixels, c.image);
        EXPECT_EQ(config.resize_width, c.back_width) << c.width;
        EXPECT_EQ(config.resize_height, c.back_height) << c.height;
    }
    // A size preset returns to pixels with both sides as given.
    JobConfig config;
    config.resize_unit = Unit::Percent;
    choose_size_preset(config, *preset_at(2, 4));
    EXPECT_EQ(config.resize_unit, Unit::Pixels);
    EXPECT_EQ(config.resize_width, 800u);
    EXPECT_EQ(config.resize_height, 0u);
}

TEST(ResizeForm, RowsApplyOnlyWhereTheyChangeSomething) {
    struct Case {
        Unit unit;
        uint32_t width, height;
        ResizeMode mode;
        std::string_view mode_subtitle, upscale_subtitle;
    } cases[] = {
        {Unit::Pixels, 1200, 0, ResizeMode::Exact, kModeOneSideSubtitle, kUpscaleSubtitle},
        {Unit::Pixels, 0, 800, ResizeMode::FitInBox, kModeOneSideSubtitle, kUpscaleSubtitle},
        {Unit::Pixels, 1200, 800, ResizeMode::FitInBox, kModeSubtitle, kUpscaleSubtitle},
        {Unit::Pixels, 1200, 800, ResizeMode::Exact, kModeSubtitle, kUpscaleExactSubtitle},
        {Unit::Percent, 1200, 800, ResizeMode::FitInBox, kModePercentSubtitle,
         kUpscalePercentSubtitle},
    };
    for (const auto& c : cases) {
        JobConfig config;
        config.resize_unit = c.unit;
        config.resize_width = c.width, config.resize_height = c.height;
        config.resize_mode = c.mode;
        const RowLook mode = mode_look(config), upscale = upscale_look(config);
        EXPECT_EQ(mode.subtitle, c.mode_subtitle);
        EXPECT_EQ(mode.applies, c.mode_subtitle == kModeSubtitle);
        EXPECT_EQ(upscale.subtitle, c.upscale_subtitle);
        EXPECT_EQ(upscale.applies, c.upscale_subtitle == kUpscaleSubtitle);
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
    // A percentage past the pixel limit says it stopped there.
    JobConfig percent;
    percent.resize_unit = Unit::Percent;
    percent.resize_width_percent = percent.resize_height_percent = 1000;
    const auto capped = resize_preview_plan(percent, Dimensions{2560, 1600});
    ASSERT_TRUE(capped);
    EXPECT_EQ(resize_caption(*capped, 0, 1), "2560 x 1600 -> 10000 x 6250 (391%) (clamped)");
    JobConfig none;
    none.resize_width = 0;
    EXPECT_FALSE(resize_preview_plan(none, Dimensions{10, 10}));
    EXPECT_EQ(fit_within({1, 2000}, 1024), (Dimensions{1, 1024}));
    EXPECT_EQ(fit_within({5000, 1}, 1024), (Dimensions{1024, 1}));
}

}  // namespace
}  // namespace zintavel::gtk::resize_form
