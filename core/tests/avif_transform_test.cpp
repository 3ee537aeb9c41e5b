// AVIF item transforms as viewers show them: the clean aperture is cut
// first, then the quarter turns, then the mirror.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "codec_fixtures.hpp"
#include "image/loader.hpp"

namespace zintavel {
namespace {

using fixtures::Bytes;

double mean_diff(const Image& a, const Image& b) {
    double sum = 0;
    for (size_t i = 0; i < a.size_bytes(); ++i)
        sum += std::abs(a.data()[i] - b.data()[i]);
    return sum / static_cast<double>(a.size_bytes());
}

// A picture with no symmetry, so a turn or a mirror the wrong way shows.
Image lopsided(uint32_t w, uint32_t h, PixelLayout layout) {
    auto img = *Image::allocate(w, h, layout);
    const int n = img.channels();
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            for (int c = 0; c < n; ++c)
                img.row(y)[x * n + c] = static_cast<uint8_t>(
                    c == 3 ? 128 + x * 100 / w : (x * 200 / w) * (c != 1) + y * 160 / h + c * 20);
    return img;
}

Image crop(const Image& src, uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
    auto out = *Image::allocate(w, h, src.layout());
    const size_t px = static_cast<size_t>(src.channels());
    for (uint32_t r = 0; r < h; ++r)
        std::memcpy(out.row(r), src.row(y + r) + x * px, w * px);
    return out;
}

// Sources made by avifenc from EXIF orientations 5 and 7 came out turned
// half a circle, and clean apertures were ignored.
TEST(AvifTransforms, CleanApertureThenRotationThenMirror) {
    const Image rgb = lopsided(24, 16, PixelLayout::Rgb8);
    const Image rgba = lopsided(24, 16, PixelLayout::Rgba8);
    const Image cut = crop(rgb, 3, 2, 13, 9);
    const auto whole_gray = ImageLoader{}.decode(fixtures::encode_avif(rgb, {.mono = true}),
                                                 ImageFormat::Avif, "g.avif");
    ASSERT_TRUE(whole_gray);
    struct Case {
        const char* name;
        Bytes file;
        Image expect;
    };
    const Case cases[] = {
        // EXIF orientation 5 (transpose): irot 1, imir 0.
        {"turn left then top-bottom", fixtures::encode_avif(rgb, {.irot = 1, .imir_mode = 0}),
         *rgb.rotate270()->flip_vertical()},
        // EXIF orientation 7 (transverse): irot 1, imir 1.
        {"turn left then left-right", fixtures::encode_avif(rgb, {.irot = 1, .imir_mode = 1}),
         *rgb.rotate270()->flip_horizontal()},
        {"turn right then top-bottom", fixtures::encode_avif(rgb, {.irot = 3, .imir_mode = 0}),
         *rgb.rotate90()->flip_vertical()},
        {"left-right", fixtures::encode_avif(rgb, {.imir_mode = 1}), *rgb.flip_horizontal()},
        {"aperture", fixtures::encode_avif(rgb, {.crop = {3, 2, 13, 9}}), *cut.clone()},
        {"aperture with alpha", fixtures::encode_avif(rgba, {.crop = {3, 2, 13, 9}}),
         crop(rgba, 3, 2, 13, 9)},
        {"aperture then turn then mirror",
         fixtures::encode_avif(rgb, {.irot = 1, .imir_mode = 0, .crop = {3, 2, 13, 9}}),
         *cut.rotate270()->flip_vertical()},
        // An odd start, which the gray plane's layout does not allow a view of.
        {"aperture of a gray picture",
         fixtures::encode_avif(rgb, {.mono = true, .crop = {3, 2, 13, 9}}),
         crop(*whole_gray, 3, 2, 13, 9)},
        {"aperture of the whole frame", fixtures::encode_avif(rgb, {.crop = {0, 0, 24, 16}}),
         *rgb.clone()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto got = ImageLoader{}.decode(c.file, ImageFormat::Avif, "in.avif");
        ASSERT_TRUE(got) << got.error().message();
        ASSERT_EQ(got->layout(), c.expect.layout());
        ASSERT_EQ(got->width(), c.expect.width());
        ASSERT_EQ(got->height(), c.expect.height());
        EXPECT_LT(mean_diff(*got, c.expect), 1.5);
    }
}

}  // namespace
}  // namespace zintavel
