// Colour of JPEG sources: CMYK through its embedded profile, gray profiles
// kept or converted.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "codec_fixtures.hpp"
#include "icc_fixtures.hpp"
#include "image/loader.hpp"

namespace zintavel {
namespace {

using fixtures::Bytes;

// Ink amounts 0..255 over the picture (k lighter than the others, so
// colours show), stored Adobe-inverted as CMYK JPEGs carry them.
Image inks(uint32_t w, uint32_t h) {
    auto img = *Image::allocate(w, h, PixelLayout::Rgba8);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            uint8_t* p = img.row(y) + x * 4;
            const unsigned ink[4] = {x * 255 / (w - 1), y * 255 / (h - 1),
                                     (x + y) * 255 / (w + h - 2), (x * y) % 7 * 12};
            for (int c = 0; c < 4; ++c)
                p[c] = static_cast<uint8_t>(255 - ink[c]);
        }
    return img;
}

// What the ink amounts look like on the made-up press of `cmyk_profile`.
uint8_t pressed(uint8_t inverted_ink, uint8_t inverted_k, double gain) {
    const double v = (inverted_ink / 255.0) * (inverted_k / 255.0);
    return static_cast<uint8_t>(std::lround(255 * std::pow(v, gain)));
}

double mean_from_inks(const Image& got, const Image& cmyk, double gain) {
    double sum = 0;
    for (uint32_t y = 0; y < got.height(); ++y)
        for (uint32_t x = 0; x < got.width(); ++x)
            for (int c = 0; c < 3; ++c)
                sum += std::abs(got.row(y)[x * 3 + c] -
                                pressed(cmyk.row(y)[x * 4 + c], cmyk.row(y)[x * 4 + 3], gain));
    return sum / (3.0 * got.width() * got.height());
}

// CMYK photos with a profile came out as the plain formula paints them,
// 16.8 away from the original where the colour library is 6.7 away.
TEST(JpegColour, CmykGoesThroughItsProfile) {
    const Image cmyk = inks(40, 32);
    const double gain = 1.8;
    const Bytes press = fixtures::cmyk_profile(gain);
    struct Case {
        const char* name;
        fixtures::JpegOptions options;
        double gain;  // of the picture expected
    };
    const Case cases[] = {
        {"cmyk with profile", {.quality = 100, .cmyk = true, .icc = press}, gain},
        {"ycck with profile", {.quality = 100, .cmyk = true, .ycck = true, .icc = press}, gain},
        // Without a profile the plain formula stays.
        {"cmyk without profile", {.quality = 100, .cmyk = true}, 1.0},
        {"cmyk with an RGB profile", {.quality = 100, .cmyk = true, .icc = fixtures::fake_icc("RGB ")},
         1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto got = ImageLoader{}.decode(fixtures::encode_jpeg(cmyk, c.options), ImageFormat::Jpeg,
                                        "in.jpg");
        ASSERT_TRUE(got) << got.error().message();
        ASSERT_EQ(got->layout(), PixelLayout::Rgb8);
        // The pixels are sRGB now: no CMYK profile travels on.
        EXPECT_TRUE(got->icc_profile().empty());
        EXPECT_LT(mean_from_inks(*got, cmyk, c.gain), 2.0);
        // The two expectations are far apart, so the test tells them apart.
        EXPECT_GT(mean_from_inks(*got, cmyk, c.gain == 1.0 ? gain : 1.0), 10.0);
    }
}

}  // namespace
}  // namespace zintavel
