/*
 * Checks each adjustment step on its own and then through apply_adjustments, with expected pixels
 * and sizes worked out by hand. The helpers build an image whose every pixel is one sample list
 * (filled), read one pixel back as a sample list (at), and write each pixel's own coordinates into
 * RGBA (coordinates), so the first pixel of a crop tells where the crop began. Most tests are case
 * tables, and each row is traced to its numbers in the comments beside it. The later tests combine
 * steps to pin down their fixed order, what happens to the colour profile, and tiny or neutral
 * inputs.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "image/image.hpp"
#include "operations/adjust_steps.hpp"
#include "operations/adjustments.hpp"

namespace zintavel {
namespace {

// An image of one layout whose every pixel is `sample` (samples as numbers).
template <typename T>
Image filled(uint32_t w, uint32_t h, PixelLayout layout, std::vector<T> sample) {
    // The allocation result is dereferenced unchecked. `sample` must hold one value per channel,
    // and T must have the layout's sample width, because each pixel is written at a stride of
    // sizeof(T) * sample.size() bytes.
    Image img = *Image::allocate(w, h, layout);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            std::memcpy(img.row(y) + x * sizeof(T) * sample.size(), sample.data(),
                        sizeof(T) * sample.size());
    return img;
}

template <typename T>
std::vector<T> at(const Image& img, uint32_t x, uint32_t y) {
    // The sample count comes from the image's channel count, so the caller's T must match the
    // layout's sample width for the byte offset to land on pixel (x, y).
    std::vector<T> v(img.channels());
    std::memcpy(v.data(), img.row(y) + x * sizeof(T) * v.size(), sizeof(T) * v.size());
    return v;
}

using V8 = std::vector<uint8_t>;
using V16 = std::vector<uint16_t>;

// Pixel coordinates encoded in RGBA, to read back where a crop started.
Image coordinates(uint32_t w, uint32_t h) {
    Image img = *Image::allocate(w, h, PixelLayout::Rgba8);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            uint8_t* p = img.row(y) + 4 * x;
            // Each coordinate is split into a low and a high byte, so up to 65535 survives. For
            // example, x = 375 gives p[0] = 119 and p[1] = 1, and the test reads it back as p[0] |
            // p[1] << 8.
            p[0] = x & 255;
            p[1] = x >> 8;
            p[2] = y & 255;
            p[3] = y >> 8;
        }
    return img;
}

TEST(Adjustments, CropToAspectRatio) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        uint32_t w, h;
        double rw, rh;
        uint32_t left, top, new_w, new_h;
    };
    // Each row gives the source size and ratio, then the expected left, top, width and height. For
    // 4000x3000 at 16:9 the width stays and the height is 4000 * 9 / 16 = 2250, with top (3000 -
    // 2250) / 2 = 375. For 2x7 at 1:2 the height is 4 and the top is 1.5, which is dropped to 1. A
    // zero, negative, infinite or NaN ratio leaves the image whole.
    const Case cases[] = {
        {4000, 3000, 16, 9, 0, 375, 4000, 2250},
        {1001, 500, 1, 1, 250, 0, 500, 500},  // 250.5 halves dropped
        {10, 10, 1, 1, 0, 0, 10, 10},
        {5, 3, 1000, 1, 0, 1, 5, 1},  // at least 1 high
        {5, 3, 1, 1000, 2, 0, 1, 3},  // at least 1 wide
        {7, 2, 3, 2, 2, 0, 3, 2},     // width 3 exactly
        {2, 7, 1, 2, 0, 1, 2, 4},     // height 4 from 2 / 0.5
        {9, 9, 0, 1, 0, 0, 9, 9},     // skipped ratios
        {9, 9, -4, 3, 0, 0, 9, 9},
        {9, 9, inf, 1, 0, 0, 9, 9},
        {9, 9, 1, nan, 0, 0, 9, 9},
    };
    for (const auto& c : cases) {
        auto out = adjust::crop_to_aspect_ratio(coordinates(c.w, c.h), c.rw, c.rh);
        ASSERT_TRUE(out);
        EXPECT_EQ(out->width(), c.new_w) << c.w << "x" << c.h << " " << c.rw << ":" << c.rh;
        EXPECT_EQ(out->height(), c.new_h) << c.w << "x" << c.h << " " << c.rw << ":" << c.rh;
        const V8 p = at<uint8_t>(*out, 0, 0);
        EXPECT_EQ(p[0] | p[1] << 8, c.left) << c.w << "x" << c.h;
        EXPECT_EQ(p[2] | p[3] << 8, c.top) << c.w << "x" << c.h;
    }
    // A zero-width image still succeeds and keeps its height.
    auto empty = adjust::crop_to_aspect_ratio(*Image::allocate(0, 4, PixelLayout::Gray8), 1, 1);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->height(), 4u);
}

TEST(Adjustments, TrimUniformBorder) {
    // Fills the image with `border`, then makes the top-left pixel white as the reference, then
    // paints a black bw x bh block at (bx, by). If that block covers (0, 0), it also overwrites
    // the reference.
    auto white_with = [](uint32_t w, uint32_t h, V8 border, uint32_t bx, uint32_t by, uint32_t bw,
                         uint32_t bh) {
        Image img = filled<uint8_t>(w, h, PixelLayout::Rgb8, border);
        std::memcpy(img.row(0), V8{255, 255, 255}.data(), 3);  // the reference
        for (uint32_t y = by; y < by + bh; ++y)
            std::memset(img.row(y) + 3 * bx, 0, 3 * bw);
        return img;
    };
    struct Case {
        Image img;
        uint32_t new_w, new_h;
    };
    // The rows show that the channel differences from the reference are summed. 250 gray differs
    // by 5 * 3 = 15, and (255, 255, 226) differs by 29; both count as border and are trimmed. 245
    // gray differs by 10 * 3 = 30 and counts as content. An all-black image is uniform and keeps
    // its size.
    Case cases[] = {
        {white_with(100, 80, {255, 255, 255}, 20, 30, 10, 10), 10, 10},
        {white_with(30, 20, {250, 250, 250}, 4, 5, 6, 3), 6, 3},      // differs by 15: border
        {white_with(30, 20, {255, 255, 226}, 4, 5, 6, 3), 6, 3},      // differs by 29: border
        {white_with(30, 20, {245, 245, 245}, 4, 5, 6, 3), 30, 20},    // differs by 30: content
        {white_with(30, 20, {255, 255, 255}, 0, 0, 30, 20), 30, 20},  // uniform
        {white_with(30, 20, {255, 255, 255}, 29, 19, 1, 1), 1, 1},
        {white_with(1, 1, {255, 255, 255}, 0, 0, 0, 0), 1, 1},
    };
    for (auto& c : cases) {
        auto out = adjust::trim_border(std::move(c.img));
        ASSERT_TRUE(out);
        EXPECT_EQ(out->width(), c.new_w);
        EXPECT_EQ(out->height(), c.new_h);
        EXPECT_EQ(out->layout(), PixelLayout::Rgb8);
    }
    // Deeper layouts are judged on 8-bit values and keep their own layout;
    // alpha is not looked at.
    Image gray = filled<uint16_t>(6, 5, PixelLayout::GrayAlpha16, {0xFFFF, 0});
    // The offset 4 * 3 is pixel x = 3, since GrayAlpha16 takes 4 bytes a pixel. Every other pixel
    // has gray 0xFFFF and alpha 0, so only this pixel's gray differs, and trimming leaves just it.
    std::memcpy(gray.row(2) + 4 * 3, V16{0x1000, 0xFFFF}.data(), 4);
    auto out = adjust::trim_border(std::move(gray));
    ASSERT_TRUE(out);
    EXPECT_EQ(out->layout(), PixelLayout::GrayAlpha16);
    ASSERT_EQ(out->width(), 1u);
    ASSERT_EQ(out->height(), 1u);
    EXPECT_EQ(at<uint16_t>(*out, 0, 0), (V16{0x1000, 0xFFFF}));
}

TEST(Adjustments, BrightnessAndContrastPerLayout) {
    struct Case {
        PixelLayout layout;
        int32_t brightness, contrast;
        std::vector<uint16_t> in, want;  // samples, alpha last where present
    };
    // Brightness adds the same number in the layout's own units: 1000 + 50 gives 1050 in 16 bits,
    // and 65500 + 50 clamps to 65535. Alpha is never changed. With contrast 100, 128 becomes 129
    // and 200 becomes 255. With contrast -100, every value goes to the middle: 127, or 32767 in 16
    // bits.
    const Case cases[] = {
        {PixelLayout::Rgba8, 50, 0, {250, 10, 0, 200}, {255, 60, 50, 200}},
        {PixelLayout::Rgb8, -100, 0, {60, 101, 255}, {0, 1, 155}},
        {PixelLayout::GrayAlpha8, 5, 0, {7, 9}, {12, 9}},
        {PixelLayout::Rgba16, 50, 0, {65500, 1000, 0, 7}, {65535, 1050, 50, 7}},
        {PixelLayout::Gray16, -100, 0, {60}, {0}},
        {PixelLayout::Rgba8, 0, 100, {128, 200, 0, 128}, {129, 255, 0, 128}},
        {PixelLayout::Rgb8, 0, 50, {100, 255, 128}, {65, 255, 128}},
        {PixelLayout::Rgba8, 0, -100, {0, 255, 77, 3}, {127, 127, 127, 3}},
        {PixelLayout::Gray16, 0, -100, {65535}, {32767}},
        {PixelLayout::GrayAlpha16, 0, 100, {0x8000, 0x1234}, {0x8001, 0x1234}},
    };
    for (const auto& c : cases) {
        // The sample type follows the layout's width. The 8-bit case narrows the uint16_t table
        // values into bytes.
        Image img = bytes_per_channel(c.layout) == 1
                        ? filled<uint8_t>(3, 2, c.layout, V8(c.in.begin(), c.in.end()))
                        : filled<uint16_t>(3, 2, c.layout, c.in);
        AdjustmentsConfig config;
        config.brightness = c.brightness;
        config.contrast = c.contrast;
        auto out = apply_adjustments(std::move(img), config);
        ASSERT_TRUE(out);
        EXPECT_EQ(out->layout(), c.layout);
        std::vector<uint16_t> got;
        if (bytes_per_channel(c.layout) == 1) {
            // Pixel (2, 1) is the last pixel of the 3x2 image.
            const V8 p = at<uint8_t>(*out, 2, 1);
            got.assign(p.begin(), p.end());
        } else {
            got = at<uint16_t>(*out, 2, 1);
        }
        EXPECT_EQ(got, c.want) << "brightness " << c.brightness << " contrast " << c.contrast;
    }
}

TEST(Adjustments, SaturationSepiaAndGrayscale) {
    using Step = std::function<Result<Image>(Image)>;
    auto sat = [](int32_t s) -> Step {
        return [s](Image i) { return adjust::saturate(std::move(i), s); };
    };
    struct Case {
        V8 in;  // RGBA
        Step step;
        PixelLayout want_layout;
        V8 want;
    };
    // For (200, 100, 50) the luma is 0.2126 * 200 + 0.7152 * 100 + 0.0722 * 50 = 117.65, which
    // truncates to 117. At +100 the factor is 2, so red goes to 282 and clamps to 255, green to
    // 82.35, and blue below 0 to 0. ±500 gives the same pixels as ±100, so the strength is
    // clamped. For white, sepia's blue is 0.937 * 255 = 238.9, giving 238.
    const Case cases[] = {
        {{200, 100, 50, 255}, sat(-100), PixelLayout::Rgba8, {117, 117, 117, 255}},
        {{200, 100, 50, 255}, sat(100), PixelLayout::Rgba8, {255, 82, 0, 255}},
        {{200, 100, 50, 9}, sat(50), PixelLayout::Rgba8, {241, 91, 16, 9}},
        {{200, 100, 50, 255}, sat(500), PixelLayout::Rgba8, {255, 82, 0, 255}},
        {{200, 100, 50, 255}, sat(-500), PixelLayout::Rgba8, {117, 117, 117, 255}},
        {{100, 150, 200, 40}, adjust::sepia, PixelLayout::Rgba8, {192, 171, 133, 40}},
        {{255, 255, 255, 255}, adjust::sepia, PixelLayout::Rgba8, {255, 255, 238, 255}},
        {{0, 0, 0, 255}, adjust::sepia, PixelLayout::Rgba8, {0, 0, 0, 255}},
        {{200, 100, 50, 77}, adjust::grayscale, PixelLayout::GrayAlpha8, {117, 77}},
    };
    for (const auto& c : cases) {
        auto out = c.step(filled<uint8_t>(2, 3, PixelLayout::Rgba8, c.in));
        ASSERT_TRUE(out);
        EXPECT_EQ(out->layout(), c.want_layout);
        EXPECT_EQ(at<uint8_t>(*out, 1, 2), c.want);
    }

    // Other layouts: saturation and sepia leave 8-bit RGBA, grayscale keeps
    // the bit depth and alpha, gray stays as it is.
    auto sat16 =
        adjust::saturate(filled<uint16_t>(1, 1, PixelLayout::Rgb16, {51400, 25700, 12850}), -100);
    ASSERT_TRUE(sat16);
    EXPECT_EQ(sat16->layout(), PixelLayout::Rgba8);
    EXPECT_EQ(at<uint8_t>(*sat16, 0, 0), (V8{117, 117, 117, 255}));
    auto gray16 =
        adjust::grayscale(filled<uint16_t>(1, 1, PixelLayout::Rgba16, {51400, 25700, 12850, 9}));
    ASSERT_TRUE(gray16);
    EXPECT_EQ(gray16->layout(), PixelLayout::GrayAlpha16);
    // 30236 is the luma 117.65 scaled by 257, so grayscale keeps 16 bits of precision instead of
    // reducing to 8.
    EXPECT_EQ(at<uint16_t>(*gray16, 0, 0), (V16{30236, 9}));
    auto sepia_gray = adjust::sepia(filled<uint8_t>(1, 1, PixelLayout::Gray8, {100}));
    ASSERT_TRUE(sepia_gray);
    EXPECT_EQ(sepia_gray->layout(), PixelLayout::Rgba8);
    // A gray 100 is taken as r = g = b = 100. Its sepia values are 135.1, 120.3 and 93.7,
    // truncated to 135, 120 and 93.
    EXPECT_EQ(at<uint8_t>(*sepia_gray, 0, 0), (V8{135, 120, 93, 255}));
    Image gray = filled<uint8_t>(2, 2, PixelLayout::GrayAlpha8, {10, 20});
    const uint8_t* pixels = gray.data();
    auto same = adjust::grayscale(std::move(gray));
    ASSERT_TRUE(same);
    // An image that is already gray comes back with the same pixel buffer, not a converted copy.
    EXPECT_EQ(same->data(), pixels);
}

// The vector kernels must give exactly the pixels of the defining formulas,
// for every pixel position of wide rows.
TEST(Adjustments, SaturationAndSepiaMatchTheirFormulasOnWideRows) {
    // 37 is prime, so no row width is a whole multiple of any vector lane count above one. The
    // bytes come from a linear congruential sequence with a fixed seed, so every run checks the
    // same pixels.
    Image src = *Image::allocate(37, 9, PixelLayout::Rgba8);
    uint32_t seed = 12345;
    for (size_t i = 0; i < src.size_bytes(); ++i) {
        seed = seed * 1103515245u + 12345u;
        src.data()[i] = static_cast<uint8_t>(seed >> 16);
    }
    // Values are clamped, then truncated toward zero, which matches the truncated results in the
    // tables above.
    auto clamp8 = [](double v) { return static_cast<uint8_t>(std::clamp(v, 0.0, 255.0)); };
    for (int s : {-100, -37, 50, 100, 0}) {
        // s == 0 stands for sepia here.
        auto out = s ? adjust::saturate(*src.clone(), s) : adjust::sepia(*src.clone());
        ASSERT_TRUE(out);
        // The factor is 0 at -100, which gives plain luma, and 1.5 at +50.
        const double f = s / 100.0 + 1.0;
        for (uint32_t y = 0; y < src.height(); ++y)
            for (uint32_t x = 0; x < src.width(); ++x) {
                const V8 p = at<uint8_t>(src, x, y);
                const double r = p[0], g = p[1], b = p[2];
                const double l = 0.2126 * r + 0.7152 * g + 0.0722 * b;
                const V8 want = s ? V8{clamp8((r - l) * f + l), clamp8((g - l) * f + l),
                                       clamp8((b - l) * f + l), p[3]}
                                  : V8{clamp8(0.393 * r + 0.769 * g + 0.189 * b),
                                       clamp8(0.349 * r + 0.686 * g + 0.168 * b),
                                       clamp8(0.272 * r + 0.534 * g + 0.131 * b), p[3]};
                ASSERT_EQ(at<uint8_t>(*out, x, y), want) << s << " at " << x << "," << y;
            }
    }
}

TEST(Adjustments, SharpenIsAThresholdedUnsharpMask) {
    // One bright pixel in a flat field; hand-computed with a 7-tap Gaussian
    // of sigma 1 and the blurred value rounded.
    struct Case {
        uint32_t x, y;
        uint8_t want;
    };
    // The blur of the bright centre is 116, so the centre becomes 200 + 84 = 284 and clamps to
    // 255. Its neighbours blur to 110 and 106 and are pushed down by the difference. At (6, 4) the
    // difference is only 2, which is under the threshold, so the pixel is kept at 100.
    const Case cases[] = {
        {4, 4, 255},  // 200 + (200 - 116), clamped
        {5, 4, 90},   // 100 - 10
        {5, 5, 94},   // 100 - 6
        {6, 4, 100},  // differs by 2: kept
        {6, 5, 100}, {0, 0, 100},
    };
    for (PixelLayout layout : {PixelLayout::Gray8, PixelLayout::GrayAlpha8}) {
        Image img =
            filled<uint8_t>(9, 9, layout, layout == PixelLayout::Gray8 ? V8{100} : V8{100, 100});
        // This writes the first channel of pixel (4, 4), which is gray in both layouts.
        img.row(4)[4 * img.channels()] = 200;
        auto out = adjust::sharpen(std::move(img));
        ASSERT_TRUE(out);
        EXPECT_EQ(out->layout(), layout);
        for (const auto& c : cases)
            EXPECT_EQ(at<uint8_t>(*out, c.x, c.y)[0], c.want) << c.x << "," << c.y;
        // Alpha is sharpened too; a flat alpha stays flat.
        if (layout == PixelLayout::GrayAlpha8) {
            EXPECT_EQ(at<uint8_t>(*out, 4, 4)[1], 100);
        }
    }
    // 16-bit: the threshold is in 16-bit units, so a gentle ramp is left
    // alone while a step is sharpened.
    Image ramp = *Image::allocate(16, 3, PixelLayout::Gray16);
    for (uint32_t y = 0; y < 3; ++y)
        for (uint32_t x = 0; x < 16; ++x)
            ramp.row_as<uint16_t>(y)[x] = static_cast<uint16_t>(x < 10 ? 1000 + x : 60000);
    auto out = adjust::sharpen(std::move(ramp));
    ASSERT_TRUE(out);
    const uint16_t* row = out->row_as<uint16_t>(1);
    EXPECT_EQ(row[1], 1001);
    EXPECT_EQ(row[3], 1003);
    EXPECT_EQ(row[6], 1006);
    EXPECT_LT(row[9], 1009);
    EXPECT_EQ(row[10], 65535);
}

TEST(Adjustments, PaddingOnOpaqueWhite) {
    Image img = filled<uint8_t>(100, 50, PixelLayout::Rgba8, {10, 20, 30, 255});
    std::memcpy(img.row(0), V8{255, 0, 0, 0}.data(), 4);      // transparent red
    std::memcpy(img.row(0) + 4, V8{0, 0, 0, 128}.data(), 4);  // half black
    auto out = adjust::pad(std::move(img), 20);
    ASSERT_TRUE(out);
    // 20 pixels are added on every side: 100 + 40 by 50 + 40.
    ASSERT_EQ(out->width(), 140u);
    ASSERT_EQ(out->height(), 90u);
    EXPECT_EQ(out->layout(), PixelLayout::Rgba8);
    const V8 white{255, 255, 255, 255};
    for (uint32_t y = 0; y < 90; ++y)
        for (uint32_t x = 0; x < 140; ++x) {
            const bool border = x < 20 || x >= 120 || y < 20 || y >= 70;
            if (border) {
                ASSERT_EQ(at<uint8_t>(*out, x, y), white) << x << "," << y;
            }
        }
    EXPECT_EQ(at<uint8_t>(*out, 20, 20), white);
    // The pixels are composited over white. Half-opaque black gives 255 * (1 - 128 / 255) = 127,
    // and fully transparent red gives plain white.
    EXPECT_EQ(at<uint8_t>(*out, 21, 20), (V8{127, 127, 127, 255}));
    EXPECT_EQ(at<uint8_t>(*out, 119, 69), (V8{10, 20, 30, 255}));

    // Sides stop at 65535: the right part of the image is cut off.
    Image wide = filled<uint8_t>(65530, 1, PixelLayout::Gray8, {0});
    wide.row(0)[65524] = 7;
    auto cut = adjust::pad(std::move(wide), 10);
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->width(), 65535u);
    EXPECT_EQ(cut->height(), 21u);
    EXPECT_EQ(at<uint8_t>(*cut, 65534, 10), (V8{7, 7, 7, 255}));
    EXPECT_EQ(at<uint8_t>(*cut, 65534, 9), white);
}

// Regression guard for the fixed order: each case gives a different result
// if its two steps ran the other way round.
TEST(Adjustments, StepsRunInTheirFixedOrder) {
    AdjustmentsConfig bright_then_contrast;
    bright_then_contrast.brightness = 50;
    bright_then_contrast.contrast = 100;
    auto out = apply_adjustments(filled<uint8_t>(3, 3, PixelLayout::Rgb8, {100, 100, 100}),
                                 bright_then_contrast);
    ASSERT_TRUE(out);
    // Brightness first takes 100 to 150, and contrast then takes 150 to 217. Contrast first would
    // take 100 to 17, and the +50 would then give 67.
    EXPECT_EQ(at<uint8_t>(*out, 1, 1), (V8{217, 217, 217}));  // the other way: 67

    AdjustmentsConfig trim_then_pad;
    trim_then_pad.trim_whitespace = true;
    trim_then_pad.canvas_padding = 2;
    Image framed = filled<uint8_t>(10, 10, PixelLayout::Rgb8, {255, 255, 255});
    // A single black dot at (5, 5). Trimming leaves a 1x1 image, and padding of 2 makes it 5x5
    // with the dot at (2, 2). The padding output is Rgba8.
    std::memset(framed.row(5) + 3 * 5, 0, 3);
    out = apply_adjustments(std::move(framed), trim_then_pad);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->width(), 5u);  // padding first would be trimmed away
    EXPECT_EQ(at<uint8_t>(*out, 2, 2), (V8{0, 0, 0, 255}));

    AdjustmentsConfig crop_then_trim;
    crop_then_trim.crop_aspect_ratio = std::pair{1.0, 1.0};
    crop_then_trim.trim_whitespace = true;
    Image strip = filled<uint8_t>(9, 3, PixelLayout::Gray8, {255});
    // The 1:1 crop keeps the centred columns 3 to 5 of the 9-wide strip. That drops the dot at
    // column 8 and leaves a uniform white square, which trimming keeps whole.
    strip.row(1)[8] = 0;  // outside the centred 3 x 3 square
    out = apply_adjustments(std::move(strip), crop_then_trim);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->width(), 3u);  // trimming first would keep a 1 x 1 dot

    AdjustmentsConfig gray_sepia;
    gray_sepia.grayscale = true;
    gray_sepia.sepia = true;
    out = apply_adjustments(filled<uint8_t>(1, 1, PixelLayout::Rgb8, {200, 100, 50}), gray_sepia);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->layout(), PixelLayout::Rgba8);
    // Grayscale first gives 117. Sepia then gives 117 * 1.351 = 158.1, 117 * 1.203 = 140.8 and 117
    // * 0.937 = 109.6, truncated to 158, 140 and 109.
    EXPECT_EQ(at<uint8_t>(*out, 0, 0), (V8{158, 140, 109, 255}));
}

// Geometry and tone steps keep the colour profile; turning gray drops it.
TEST(Adjustments, ColourProfileFollowsThePixels) {
    const uint8_t profile[] = {9, 8, 7};
    struct Case {
        AdjustmentsConfig config;
        bool kept;
    };
    AdjustmentsConfig crop, pad, sharpen, gray;
    crop.crop_aspect_ratio = std::pair{1.0, 1.0};
    pad.canvas_padding = 3;
    sharpen.sharpen = true;
    // This case also sets saturation, so it checks that saturation keeps the profile as well.
    sharpen.saturation = 20;
    gray.grayscale = true;
    const Case cases[] = {{crop, true}, {pad, true}, {sharpen, true}, {gray, false}};
    for (const auto& c : cases) {
        Image img = filled<uint8_t>(6, 4, PixelLayout::Rgb8, {1, 2, 3});
        img.set_icc_profile(profile);
        auto out = apply_adjustments(std::move(img), c.config);
        ASSERT_TRUE(out);
        EXPECT_EQ(out->icc_profile().size(), c.kept ? sizeof profile : 0u);
    }
}

TEST(Adjustments, TinyAndNeutralImages) {
    AdjustmentsConfig all;
    all.crop_aspect_ratio = std::pair{3.0, 2.0};
    all.trim_whitespace = true;
    all.brightness = 10;
    all.contrast = 10;
    all.saturation = 10;
    all.grayscale = true;
    all.sepia = true;
    all.sharpen = true;
    all.canvas_padding = 1;
    struct Case {
        uint32_t w, h;
        PixelLayout layout;
        uint32_t want_w, want_h;
    };
    // Each case runs every step on a zeroed image, and sepia leaves each result in Rgba8. 1x1
    // stays 1x1 through the crop, because at least one pixel is kept each way, and padding of 1
    // makes it 3x3. 2x9 crops to 2x1 and pads to 4x3. A zero-width image stays zero wide and pads
    // to 2x7.
    const Case cases[] = {
        {1, 1, PixelLayout::Rgba8, 3, 3},   {1, 7, PixelLayout::Gray16, 3, 3},
        {7, 1, PixelLayout::RgbaF32, 4, 3}, {2, 9, PixelLayout::GrayAlpha8, 4, 3},
        {0, 5, PixelLayout::Rgb8, 2, 7},
    };
    for (const auto& c : cases) {
        auto out = apply_adjustments(*Image::allocate_zeroed(c.w, c.h, c.layout), all);
        ASSERT_TRUE(out);
        EXPECT_EQ(out->width(), c.want_w) << c.w << "x" << c.h;
        EXPECT_EQ(out->height(), c.want_h) << c.w << "x" << c.h;
        EXPECT_EQ(out->layout(), PixelLayout::Rgba8);
    }
    Image img = filled<uint16_t>(4, 4, PixelLayout::Rgb16, {1, 2, 3});
    const uint8_t* pixels = img.data();
    auto out = apply_adjustments(std::move(img), AdjustmentsConfig{});
    ASSERT_TRUE(out);
    // An all-default config returns the same buffer, with its layout and pixels untouched.
    EXPECT_EQ(out->data(), pixels);
}

}  // namespace
}  // namespace zintavel
