#include "engine/orientation_step.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "metadata/orientation.hpp"

namespace zintavel {
namespace {

// 3x2 RGB, every sample distinct, so any misplaced pixel or side shows.
Image asymmetric_fixture() {
    Image img = *Image::allocate(3, 2, PixelLayout::Rgb8);
    for (uint32_t y = 0; y < img.height(); ++y)
        for (uint32_t x = 0; x < img.width() * 3; ++x)
            img.row(y)[x] = static_cast<uint8_t>(40 * y + 7 * x + 1);
    return img;
}

// The EXIF turn, then the job's rotation, then its flip, each its own pass.
Image one_step_at_a_time(const Image& stored, std::optional<uint16_t> exif_value, Rotation rotation,
                         Flip flip) {
    Image img = *stored.clone();
    if (exif::needs_turning(exif_value)) img = *exif::apply_orientation(img, *exif_value);
    if (rotation == Rotation::Cw90) img = *img.rotate90();
    if (rotation == Rotation::Cw180) img = *img.rotate180();
    if (rotation == Rotation::Cw270) img = *img.rotate270();
    if (flip == Flip::Horizontal) img = *img.flip_horizontal();
    if (flip == Flip::Vertical) img = *img.flip_vertical();
    return img;
}

bool same_pixels(const Image& a, const Image& b) {
    if (a.width() != b.width() || a.height() != b.height() || a.layout() != b.layout())
        return false;
    for (uint32_t y = 0; y < a.height(); ++y)
        if (std::memcmp(a.row(y), b.row(y), size_t{a.width()} * bytes_per_pixel(a.layout())) != 0)
            return false;
    return true;
}

// Guards that the single composed pass puts every pixel where the separate
// passes did, and that the sizes the step predicts are those it makes.
TEST(OrientationStep, ComposedPassMatchesEachStepInTurn) {
    const Image stored = asymmetric_fixture();
    const std::optional<uint16_t> exif_values[] = {std::nullopt, 1, 2, 3, 4, 5, 6, 7, 8, 0, 9};
    const Rotation rotations[] = {Rotation::None, Rotation::Cw90, Rotation::Cw180, Rotation::Cw270,
                                  Rotation::AutoOrient};
    const Flip flips[] = {Flip::None, Flip::Horizontal, Flip::Vertical};
    for (const auto exif_value : exif_values)
        for (const Rotation rotation : rotations)
            for (const Flip flip : flips) {
                SCOPED_TRACE("orientation " + (exif_value ? std::to_string(*exif_value) : "none") +
                             ", " + std::string(rotation.name()) + ", " + std::string(flip.name()));
                const OrientationStep step = OrientationStep::of(exif_value, rotation, flip);
                const Image want = one_step_at_a_time(stored, exif_value, rotation, flip);
                auto got = step.apply(*stored.clone());
                ASSERT_TRUE(got) << got.error().message();
                EXPECT_TRUE(same_pixels(*got, want));
                const Dimensions shown = step.shown({stored.width(), stored.height()});
                EXPECT_EQ(shown.width, want.width());
                EXPECT_EQ(shown.height, want.height());
                EXPECT_EQ(step.swaps_sides(), want.width() != stored.width());
            }
}

// Guards the composition on its own: any two steps in a row are one mirror
// and one turn, with at most a single pass of each.
TEST(OrientationSteps, ComposeEqualsTheTwoInARow) {
    const Image stored = asymmetric_fixture();
    using M = exif::OrientationSteps::Mirror;
    const auto through = [](const Image& img, exif::OrientationSteps s) {
        Image out = *img.clone();
        if (s.mirror == M::LeftRight) out = *out.flip_horizontal();
        if (s.mirror == M::TopBottom) out = *out.flip_vertical();
        for (int d = 0; d < s.clockwise_degrees; d += 90)
            out = *out.rotate90();
        return out;
    };
    std::vector<exif::OrientationSteps> all;
    for (const M m : {M::None, M::LeftRight, M::TopBottom})
        for (int degrees : {0, 90, 180, 270})
            all.push_back({m, degrees});
    for (const auto& first : all)
        for (const auto& second : all) {
            SCOPED_TRACE(std::to_string(static_cast<int>(first.mirror)) + "/" +
                         std::to_string(first.clockwise_degrees) + " then " +
                         std::to_string(static_cast<int>(second.mirror)) + "/" +
                         std::to_string(second.clockwise_degrees));
            const exif::OrientationSteps both = exif::compose(first, second);
            EXPECT_TRUE(
                same_pixels(through(stored, both), through(through(stored, first), second)));
            // A mirror and a half turn are a single flip the other way.
            EXPECT_FALSE(both.mirror != M::None && both.clockwise_degrees == 180);
        }
}

}  // namespace
}  // namespace zintavel
