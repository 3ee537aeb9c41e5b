// Colour of CMYK TIFF sources: the inks go through their embedded profile.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <cmath>
#include <cstdlib>

#include "codec_fixtures.hpp"
#include "icc_fixtures.hpp"
#include "image/loader.hpp"

namespace zintavel {
namespace {

using fixtures::Bytes;

// The inks as Little CMS shows them through the profile: the reference.
Image lcms_reference(const Image& inks, const Bytes& profile) {
    cmsHPROFILE cmyk = cmsOpenProfileFromMem(profile.data(), profile.size());
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM t = cmsCreateTransform(cmyk, TYPE_CMYK_8, srgb, TYPE_RGB_8, INTENT_PERCEPTUAL, 0);
    auto out = *Image::allocate(inks.width(), inks.height(), PixelLayout::Rgb8);
    for (uint32_t y = 0; y < inks.height(); ++y)
        cmsDoTransform(t, inks.row(y), out.row(y), inks.width());
    cmsDeleteTransform(t);
    cmsCloseProfile(srgb);
    cmsCloseProfile(cmyk);
    return out;
}

// What libtiff's RGBA reader paints without colour management.
Image plain_formula(const Image& inks) {
    auto out = *Image::allocate(inks.width(), inks.height(), PixelLayout::Rgb8);
    for (uint32_t y = 0; y < inks.height(); ++y)
        for (uint32_t x = 0; x < inks.width(); ++x) {
            const uint8_t* p = inks.row(y) + x * 4;
            for (int c = 0; c < 3; ++c)
                out.row(y)[x * 3 + c] = static_cast<uint8_t>((255 - p[3]) * (255 - p[c]) / 255);
        }
    return out;
}

// Mean and largest difference of the colour channels.
std::pair<double, int> colour_off(const Image& got, const Image& want_rgb) {
    const int n = got.channels();
    double sum = 0;
    int most = 0;
    for (uint32_t y = 0; y < got.height(); ++y)
        for (uint32_t x = 0; x < got.width(); ++x)
            for (int c = 0; c < 3; ++c) {
                const int d = std::abs(got.row(y)[x * n + c] - want_rgb.row(y)[x * 3 + c]);
                sum += d;
                most = std::max(most, d);
            }
    return {sum / (3.0 * got.width() * got.height()), most};
}

// CMYK TIFFs came out as the plain formula paints them, whatever their
// profile said (39 levels on average from Little CMS on this press), where
// the same inks in a JPEG went through the profile.
TEST(TiffColour, CmykGoesThroughItsProfile) {
    const Image inks = fixtures::ink_ramp(40, 32, false);
    const Bytes press = fixtures::cmyk_profile(1.8);
    const Image through_profile = lcms_reference(inks, press);
    const Image plain = plain_formula(inks);
    Bytes alpha(inks.width() * inks.height());
    for (size_t i = 0; i < alpha.size(); ++i)
        alpha[i] = static_cast<uint8_t>(i % 5 == 0 ? 0 : i % 5 == 1 ? 128 : 255);
    struct Case {
        const char* name;
        fixtures::TiffOptions options;
        bool managed;  // through the profile, else the plain formula
    };
    const Case cases[] = {
        {"strips", {.icc = press, .cmyk = true}, true},
        {"planes", {.separate = true, .icc = press, .cmyk = true}, true},
        {"tiles", {.tiled = true, .icc = press, .cmyk = true}, true},
        {"deflate", {.compression = 8, .icc = press, .cmyk = true}, true},
        {"alpha", {.icc = press, .cmyk = true, .cmyk_alpha = alpha}, true},
        {"alpha in planes",
         {.separate = true, .icc = press, .cmyk = true, .cmyk_alpha = alpha},
         true},
        // Without a profile the library can use, the plain formula stays.
        {"no profile", {.cmyk = true}, false},
        {"RGB profile", {.icc = fixtures::fake_icc("RGB "), .cmyk = true}, false},
        {"broken CMYK profile", {.icc = fixtures::fake_icc("CMYK"), .cmyk = true}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto got = ImageLoader{}.decode(fixtures::encode_tiff(inks, c.options), ImageFormat::Tiff,
                                        "in.tif");
        ASSERT_TRUE(got) << got.error().message();
        const bool alpha_kept = c.managed && !c.options.cmyk_alpha.empty();
        EXPECT_EQ(has_alpha(got->layout()), !c.options.cmyk_alpha.empty());
        // The pixels are sRGB now: the CMYK profile does not travel on.
        if (c.managed) {
            EXPECT_TRUE(got->icc_profile().empty());
        }
        const auto [mean, most] = colour_off(*got, c.managed ? through_profile : plain);
        EXPECT_LT(mean, 0.5);
        EXPECT_LE(most, 1);
        // The two expectations are far apart, so the test tells them apart.
        EXPECT_GT(colour_off(*got, c.managed ? plain : through_profile).first, 10.0);
        if (alpha_kept) {
            for (uint32_t i = 0; i < got->width() * got->height(); ++i)
                ASSERT_EQ(got->data()[i * 4 + 3], alpha[i]) << i;
        }
    }
}

// Premultiplied inks are divided by their alpha before the profile sees them.
TEST(TiffColour, PremultipliedCmykIsDividedFirst) {
    const Image inks = fixtures::ink_ramp(16, 8, false);
    const Bytes press = fixtures::cmyk_profile(1.8);
    auto stored = *inks.clone();
    Bytes alpha(inks.width() * inks.height(), 128);
    for (uint32_t y = 0; y < inks.height(); ++y)
        for (uint32_t x = 0; x < inks.width() * 4; ++x)
            stored.row(y)[x] = static_cast<uint8_t>((inks.row(y)[x] * 128 + 127) / 255);
    auto got = ImageLoader{}.decode(
        fixtures::encode_tiff(
            stored, {.icc = press, .cmyk = true, .cmyk_alpha = alpha, .associated_alpha = true}),
        ImageFormat::Tiff, "in.tif");
    ASSERT_TRUE(got) << got.error().message();
    ASSERT_EQ(got->layout(), PixelLayout::Rgba8);
    // Halved inks lose a bit each; the profile's steep curve makes that a few levels.
    EXPECT_LT(colour_off(*got, lcms_reference(inks, press)).first, 2.0);
    EXPECT_EQ(got->data()[3], 128);
}

}  // namespace
}  // namespace zintavel
