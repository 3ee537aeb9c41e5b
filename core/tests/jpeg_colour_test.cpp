// Colour of JPEG sources: CMYK through its embedded profile, gray profiles
// kept or converted.
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <cmath>
#include <cstdlib>
#include <functional>

#include "codec_fixtures.hpp"
#include "encoder_test_util.hpp"
#include "icc_fixtures.hpp"
#include "image/encoder.hpp"
#include "image/loader.hpp"
#include "operations/resize.hpp"

namespace zintavel {
namespace {

using fixtures::Bytes;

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
    const Image cmyk = fixtures::ink_ramp(40, 32, true);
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
        {"cmyk with an RGB profile",
         {.quality = 100, .cmyk = true, .icc = fixtures::fake_icc("RGB ")},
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

// The colour space a JPEG stores its samples in.
int jpeg_colour_space(const std::string& bytes) {
    tjhandle tj = tjInitDecompress();
    int w = 0, h = 0, sub = 0, space = -1;
    tjDecompressHeader3(tj, reinterpret_cast<const unsigned char*>(bytes.data()),
                        static_cast<unsigned long>(bytes.size()), &w, &h, &sub, &space);
    tjDestroy(tj);
    return space;
}

// A linear (gamma 1.0) gray value as sGray shows it.
double as_sgray(uint8_t linear) {
    const double v = linear / 255.0;
    return 255 * (v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055);
}

// A gray JPEG with a gray profile lost the profile on a JPEG to JPEG resize
// (42.9 away from the colour-managed picture for a gamma 1.0 profile). It is
// kept where the output carries gray profiles; elsewhere the samples become
// sGray.
TEST(JpegColour, GrayProfileKeptOrConverted) {
    auto ramp = *Image::allocate(64, 24, PixelLayout::Gray8);
    for (uint32_t y = 0; y < ramp.height(); ++y)
        for (uint32_t x = 0; x < ramp.width(); ++x)
            ramp.row(y)[x] = static_cast<uint8_t>(x * 4 + y % 4);
    const Bytes linear = fixtures::gray_profile(1.0);
    auto source = ImageLoader{}.decode(fixtures::encode_jpeg(ramp, {.quality = 100, .icc = linear}),
                                       ImageFormat::Jpeg, "in.jpg");
    ASSERT_TRUE(source) << source.error().message();
    ASSERT_EQ(source->layout(), PixelLayout::Gray8);
    struct Case {
        ImageFormat format;
        std::function<std::optional<testing::Decoded>(std::string_view)> read;
        bool keeps_profile;
        double tolerance;
    };
    const Case cases[] = {
        {ImageFormat::Jpeg, testing::decode_jpeg, true, 1.5},
        {ImageFormat::Png, testing::decode_png, true, 0.5},
        {ImageFormat::Tiff, testing::decode_tiff, true, 0.5},
        {ImageFormat::WebP, testing::decode_webp, false, 2.5},
        {ImageFormat::Avif, testing::decode_avif, false, 1.0},
        {ImageFormat::Gif, testing::decode_gif, false, 1.0},
        {ImageFormat::Bmp, testing::decode_bmp, false, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format.name());
        OutputEncoder enc;
        auto bytes = enc.encode(*source, c.format, 100);
        ASSERT_TRUE(bytes) << bytes.error().message();
        const auto icc = testing::read_icc(c.format.name(), *bytes);
        if (c.keeps_profile) {
            EXPECT_EQ(icc, linear);
        } else {
            EXPECT_TRUE(icc.empty());
        }
        if (c.format == ImageFormat::Jpeg) {
            EXPECT_EQ(jpeg_colour_space(*bytes), TJCS_GRAY);
        }
        auto got = c.read(*bytes);
        ASSERT_TRUE(got);
        ASSERT_EQ(got->width, ramp.width());
        double off = 0, off_unconverted = 0;
        for (uint32_t y = 0; y < ramp.height(); ++y)
            for (uint32_t x = 0; x < ramp.width(); ++x) {
                const uint8_t v = source->row(y)[x];
                const double want = c.keeps_profile ? v : as_sgray(v);
                for (int ch = 0; ch < 3; ++ch) {
                    const uint8_t g = got->rgba[(y * ramp.width() + x) * 4 + ch];
                    off += std::abs(g - want);
                    off_unconverted += std::abs(g - v);
                }
            }
        const double n = 3.0 * ramp.width() * ramp.height();
        EXPECT_LT(off / n, c.tolerance);
        if (!c.keeps_profile) {
            EXPECT_GT(off_unconverted / n, 10.0);
        }
    }
}

// A resize widens gray to colour samples, which the gray profile cannot
// describe: the samples become sGray rather than lose the profile's look.
TEST(JpegColour, ResizedGrayKeepsItsLook) {
    auto ramp = *Image::allocate(64, 24, PixelLayout::Gray8);
    for (uint32_t y = 0; y < ramp.height(); ++y)
        for (uint32_t x = 0; x < ramp.width(); ++x)
            ramp.row(y)[x] = static_cast<uint8_t>(x * 4);
    Image plain = *ramp.clone();
    ramp.set_icc_profile(fixtures::gray_profile(1.0));
    for (ResizeAlgorithm algorithm : {ResizeAlgorithm::Lanczos3, ResizeAlgorithm::Nearest}) {
        SCOPED_TRACE(static_cast<int>(algorithm));
        const ResizeConfig half = ResizeConfig::ByWidth{32};
        auto got = resize_image_with_algorithm(ramp, half, algorithm);
        auto want = resize_image_with_algorithm(plain, half, algorithm);
        ASSERT_TRUE(got && want);
        ASSERT_EQ(got->layout(), want->layout());
        ASSERT_FALSE(is_gray(got->layout()));
        EXPECT_TRUE(got->icc_profile().empty());
        const int n = got->channels();
        double off = 0;
        for (uint32_t y = 0; y < got->height(); ++y)
            for (uint32_t x = 0; x < got->width(); ++x)
                for (int c = 0; c < 3; ++c)
                    off += std::abs(got->row(y)[x * n + c] - as_sgray(want->row(y)[x * n + c]));
        EXPECT_LT(off / (3.0 * got->width() * got->height()), 0.6);
    }
}

}  // namespace
}  // namespace zintavel
