// The split view's geometry and captions.
#include "state/display/split_view.hpp"

#include <gtest/gtest.h>

namespace zintavel::gtk {
namespace {

TEST(SplitView, DividerClampsKeysAndGrab) {
    EXPECT_DOUBLE_EQ(clamp_divider(0.0), 0.05);
    EXPECT_DOUBLE_EQ(clamp_divider(1.5), 0.95);
    EXPECT_DOUBLE_EQ(divider_after_key(0.95, DividerKey::Centre), 0.5);
    EXPECT_DOUBLE_EQ(divider_after_key(0.05, DividerKey::Left), 0.05);
    EXPECT_DOUBLE_EQ(divider_after_key(0.5, DividerKey::Right), 0.52);
    EXPECT_DOUBLE_EQ(divider_after_key(0.94, DividerKey::Right), 0.95);
    EXPECT_TRUE(grabs_divider(529, 1000, 0.5));
    EXPECT_FALSE(grabs_divider(530, 1000, 0.5));
    EXPECT_TRUE(grabs_divider(471, 1000, 0.5));
}

// The divider read as a slider: whole percents, held to the divider's range.
TEST(SplitView, DividerValueText) {
    const struct {
        double position;
        const char* text;
    } cases[] = {
        {0.5, "50% original, 50% compressed"},
        {0.526, "53% original, 47% compressed"},
        {0.0, "5% original, 95% compressed"},
        {2.0, "95% original, 5% compressed"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(divider_value_text(c.position), c.text) << c.position;
}

TEST(SplitView, CoverFitAndPanLimits) {
    // A landscape image in a tall view: scaled to the height, pans sideways only.
    const auto fit = cover_fit(400, 400, 800, 600, {1000, 1000});
    EXPECT_DOUBLE_EQ(fit.scale, 400.0 / 600.0);
    EXPECT_DOUBLE_EQ(fit.limit.y, 0);
    EXPECT_NEAR(fit.limit.x, (800 * fit.scale - 400) / 2, 1e-9);
    EXPECT_NEAR(fit.origin.x, 0, 1e-9);  // the pan is clamped to the right edge
    EXPECT_DOUBLE_EQ(fit.origin.y, 0);
    const auto centred = cover_fit(1000, 400, 800, 600, {});
    EXPECT_DOUBLE_EQ(centred.scale, 1.25);
    EXPECT_DOUBLE_EQ(centred.origin.x, 0);
    EXPECT_DOUBLE_EQ(centred.origin.y, (400 - 750) / 2.0);
    EXPECT_EQ(clamp_pan({-50, 9}, {10, 5}), (Vec2{-10, 5}));
}

TEST(SplitView, TagsAndCaptions) {
    EXPECT_FALSE(original_tag_fits(0.05 * 1000));
    EXPECT_TRUE(original_tag_fits(61));
    EXPECT_FALSE(compressed_tag_fits(1000, 0.95 * 1000));
    EXPECT_TRUE(compressed_tag_fits(1000, 900));

    struct Case {
        uint64_t before, after;
        const char* text;
    };
    const Case cases[] = {
        {1000, 550, "-45%"},
        {1000, 1000, "-0%"},
        {1000, 1120, "+12%"},
        {0, 10, "-0%"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(saving_text(c.before, c.after), c.text);
    EXPECT_EQ(preview_label(ImageFormat::Jpeg, 85), "JPEG Q85");
    EXPECT_EQ(preview_label(ImageFormat::Png, 3), "PNG L3");
    EXPECT_EQ(preview_label(ImageFormat::WebP, 80), "WebP Q80");
    EXPECT_EQ(preview_label(ImageFormat::Avif, 50), "AVIF Q50");
    // The estimate of the written file against the source file.
    EXPECT_EQ(written_size_caption("JPEG Q95", 736927, 698575), "JPEG Q95: about 719.7 KB (+5%)");
    EXPECT_EQ(written_size_caption("PNG L3", 500, 1000), "PNG L3: about 500 B (-50%)");
}

}  // namespace
}  // namespace zintavel::gtk
