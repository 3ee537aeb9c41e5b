#include "preview/fitted_picture.hpp"

#include <gtest/gtest.h>

namespace zintavel::gtk::preview {
namespace {

TEST(FittedPicture, ContainedSizeIsWhatThePictureDraws) {
    struct Case {
        PixelSize image;
        double box_width, box_height;
        int scale;
        PixelSize want;
    };
    const Case cases[] = {
        {{1024, 768}, 600, 600, 1, {600, 450}},    // wider than the box: full width
        {{768, 1024}, 600, 600, 1, {450, 600}},    // taller: full height
        {{1024, 683}, 611, 407.5, 1, {611, 408}},  // fractional side rounds
        {{1024, 768}, 600, 450, 2, {1200, 900}},   // device pixels on a 2× display
        {{300, 200}, 900, 900, 1, {900, 600}},     // smaller pictures are scaled up
        {{1024, 768}, 0, 450, 1, {}},              // not laid out yet
        {{0, 768}, 600, 450, 1, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(contained_size(c.image, c.box_width, c.box_height, c.scale), c.want)
            << c.image.width << "x" << c.image.height << " in " << c.box_width << "x"
            << c.box_height << " @" << c.scale;
}

TEST(FittedPicture, CopyStandsInOnlyWithinAPixel) {
    EXPECT_TRUE(fits_drawn_size({600, 450}, {600, 450}));
    EXPECT_TRUE(fits_drawn_size({600, 450}, {601, 449}));
    EXPECT_FALSE(fits_drawn_size({600, 450}, {602, 450}));
    EXPECT_FALSE(fits_drawn_size({}, {}));
}

// The worker's copy: resampled to the drawn size, premultiplied and in the
// order the toolkit draws, or nothing where the full picture serves as well.
TEST(FittedPicture, WorkerCopyIsTheDrawnSizeInScreenOrder) {
    auto image = Image::allocate(400, 300, PixelLayout::Rgba8);
    ASSERT_TRUE(image);
    for (uint32_t y = 0; y < 300; ++y)
        for (uint32_t x = 0; x < 400; ++x) {
            uint8_t* p = image->row(y) + x * 4;
            p[0] = 200, p[1] = 100, p[2] = 20, p[3] = 128;  // flat colour, half transparent
        }
    const Image fitted = fit_for_screen(*image, 200, 200, 1);
    ASSERT_EQ(fitted.width(), 200u);
    ASSERT_EQ(fitted.height(), 150u);
    const uint8_t* centre = fitted.row(75) + 100 * 4;
    // Blue, green, red premultiplied by alpha 128, then alpha.
    EXPECT_NEAR(centre[0], 20 * 128 / 255, 1);
    EXPECT_NEAR(centre[1], 100 * 128 / 255, 1);
    EXPECT_NEAR(centre[2], 200 * 128 / 255, 1);
    EXPECT_EQ(centre[3], 128);

    EXPECT_TRUE(fit_for_screen(*image, 400, 300, 1).empty());    // its own size
    EXPECT_TRUE(fit_for_screen(*image, 0, 300, 1).empty());      // no box yet
    EXPECT_TRUE(fit_for_screen(*image, 1000, 1000, 1).empty());  // over 4× the pixels
}

}  // namespace
}  // namespace zintavel::gtk::preview
