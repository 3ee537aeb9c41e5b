// How the Resize columns split, the width-and-height line stacks, and the
// step strip chooses its names, by the width given.
#include "state/display/narrow_layout.hpp"

#include <gtest/gtest.h>

namespace zintavel::gtk::narrow {
namespace {

TEST(NarrowLayout, ControlsKeepTheirWidthUntilThePreviewIsAtItsLeast) {
    struct Case {
        int width;
        ColumnSplit split;
    };
    // Preview at least 220, controls at least 300 and wanting 490, 12 apart.
    const Case cases[] = {
        {1376, {874, 490}},  // wide: the preview takes what the controls leave
        {722, {220, 490}},   // the preview at its least, the controls as wanted
        {554, {220, 322}},   // narrower: the controls give way
        {532, {220, 300}},   // both at their least
        {400, {88, 300}},    // too narrow for both: the controls keep their least
    };
    for (const Case& c : cases)
        EXPECT_EQ(split_columns(c.width, 12, 220, 300, 490), c.split) << c.width;
    // Controls wanting less than their least get their least.
    EXPECT_EQ(split_columns(1000, 12, 220, 300, 100), (ColumnSplit{688, 300}));
}

// Letters 12 x 20, fields 130 x 34, lock 34 x 34, units 70 x 34.
constexpr LineSizes kParts = {{{12, 20}, {130, 34}, {34, 34}, {130, 34}, {12, 20}, {70, 34}}};

TEST(NarrowLayout, DimensionLineOnOneLineWhereItFitsElseStacked) {
    EXPECT_EQ(one_line_width(kParts, 6), 388 + 30);
    EXPECT_EQ(stacked_width(kParts, 6), 12 + 6 + 130 + 6 + 34);
    EXPECT_TRUE(fits_one_line(418, kParts, 6));
    EXPECT_FALSE(fits_one_line(417, kParts, 6));
    EXPECT_EQ(line_height(-1, kParts, 6), 34);
    EXPECT_EQ(line_height(500, kParts, 6), 34);
    EXPECT_EQ(line_height(300, kParts, 6), 34 + 6 + 34 + 6 + 34);
}

TEST(NarrowLayout, OneLineIsCentredInOrder) {
    const LineBoxes b = arrange_line(438, 40, kParts, 6);
    EXPECT_EQ(b[0], (Box{10, 0, 12, 40}));
    EXPECT_EQ(b[1], (Box{28, 0, 130, 40}));
    EXPECT_EQ(b[2], (Box{164, 0, 34, 40}));
    EXPECT_EQ(b[3], (Box{204, 0, 130, 40}));
    EXPECT_EQ(b[4], (Box{340, 0, 12, 40}));
    EXPECT_EQ(b[5], (Box{358, 0, 70, 40}));
}

TEST(NarrowLayout, StackedLinePutsTheLockBesideBothFieldsAndTheUnitsBelow) {
    const auto at = [](const LineBoxes& b, LinePart p) { return b[static_cast<size_t>(p)]; };
    // 300 wide: the block of 188 is centred at 56.
    const LineBoxes b = arrange_line(300, 114, kParts, 6);
    EXPECT_EQ(at(b, LinePart::WidthLetter), (Box{56, 0, 12, 34}));
    EXPECT_EQ(at(b, LinePart::Width), (Box{74, 0, 130, 34}));
    EXPECT_EQ(at(b, LinePart::HeightLetter), (Box{56, 40, 12, 34}));
    EXPECT_EQ(at(b, LinePart::Height), (Box{74, 40, 130, 34}));
    EXPECT_EQ(at(b, LinePart::Lock), (Box{210, 0, 34, 74}));
    EXPECT_EQ(at(b, LinePart::Units), (Box{115, 80, 70, 34}));
    // A taller line centres the stack; nothing lies outside it.
    const LineBoxes tall = arrange_line(300, 134, kParts, 6);
    EXPECT_EQ(at(tall, LinePart::Width).y, 10);
    EXPECT_EQ(at(tall, LinePart::Units).y + 34, 124);
}

TEST(NarrowLayout, StripShowsEveryNameOnlyWhenAllFit) {
    EXPECT_EQ(strip_look(890, 856), StripLook::AllNames);
    EXPECT_EQ(strip_look(856, 856), StripLook::AllNames);
    EXPECT_EQ(strip_look(855, 856), StripLook::CurrentName);
    EXPECT_EQ(strip_look(590, 856), StripLook::CurrentName);
}

}  // namespace
}  // namespace zintavel::gtk::narrow
