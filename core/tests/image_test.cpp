/*
 * Tests the Image type: single-pixel layout conversions against exact expected samples, rotations
 * and flips checked pixel by pixel, the ICC profile carried through copies and conversions but
 * dropped on conversion to gray, and allocation that zeroes recycled memory and refuses sizes too
 * large to count. The helpers pixel and samples write and read one pixel at 1, 2 or 4 bytes per
 * channel. The helper numbered fills every byte with a varying pattern, and same_pixel compares
 * one pixel's bytes across two images.
 */
#include "image/image.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace zintavel {
namespace {

// One pixel of any layout from its samples (integers, or floats for F32).
Image pixel(PixelLayout l, std::vector<double> samples) {
    // Picks the write by bytes_per_channel: 1 writes data() directly, 2 goes through
    // row_as<uint16_t>, and anything else is taken as float. The caller must pass exactly one
    // value per channel of the layout.
    Image img = *Image::allocate(1, 1, l);
    for (size_t c = 0; c < samples.size(); ++c) {
        switch (bytes_per_channel(l)) {
            case 1:
                img.data()[c] = static_cast<uint8_t>(samples[c]);
                break;
            case 2:
                img.row_as<uint16_t>(0)[c] = static_cast<uint16_t>(samples[c]);
                break;
            default:
                img.row_as<float>(0)[c] = static_cast<float>(samples[c]);
        }
    }
    return img;
}

// Reads back channels() values from row 0 with the same width switch, so channels a conversion
// added, such as an opaque alpha, are compared too.
std::vector<double> samples(const Image& img) {
    std::vector<double> out;
    for (int c = 0; c < img.channels(); ++c) {
        switch (bytes_per_channel(img.layout())) {
            case 1:
                out.push_back(img.data()[c]);
                break;
            case 2:
                out.push_back(img.row_as<uint16_t>(0)[c]);
                break;
            default:
                out.push_back(img.row_as<float>(0)[c]);
        }
    }
    return out;
}

TEST(ImageConvert, SamplesScaleAndChannelsFollowTheTarget) {
    using L = PixelLayout;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Worked expectations: red 255 times the 0.2126 luma weight is 54.2, giving 54; green times
    // 0.7152 is 182.4, giving 182; 257/257 is 1 and 32896/257 is 128; 255 and 1 widen by 257 to
    // 65535 and 257; float 0.5 times 65535 is 32767.5, which rounds to 32768; blue times 0.0722
    // times 65535 is about 4732.
    const struct {
        const char* name;
        Image src;
        L target;
        std::vector<double> want;
    } cases[] = {
        {"gray to rgb copies", pixel(L::Gray8, {128}), L::Rgb8, {128, 128, 128}},
        {"gray+alpha to rgba keeps alpha",
         pixel(L::GrayAlpha8, {10, 20}),
         L::Rgba8,
         {10, 10, 10, 20}},
        {"rgb to rgba adds opaque", pixel(L::Rgb8, {1, 2, 3}), L::Rgba8, {1, 2, 3, 255}},
        {"rgba to rgb drops alpha uncomposited",
         pixel(L::Rgba8, {200, 100, 50, 0}),
         L::Rgb8,
         {200, 100, 50}},
        {"red to gray is Rec. 709 luma", pixel(L::Rgb8, {255, 0, 0}), L::Gray8, {54}},
        {"green to gray+alpha", pixel(L::Rgb8, {0, 255, 0}), L::GrayAlpha8, {182, 255}},
        {"white stays white in gray", pixel(L::Rgba8, {255, 255, 255, 7}), L::GrayAlpha8, {255, 7}},
        {"16 to 8 bits rounds",
         pixel(L::Rgba16, {65535, 0, 257, 32896}),
         L::Rgba8,
         {255, 0, 1, 128}},
        {"8 to 16 bits spans the range",
         pixel(L::GrayAlpha8, {255, 1}),
         L::Rgba16,
         {65535, 65535, 65535, 257}},
        {"16-bit gray to 8-bit gray", pixel(L::Gray16, {65535}), L::Gray8, {255}},
        {"float clamps, NaN is 0", pixel(L::RgbF32, {1.5, -0.2, nan}), L::Rgb8, {255, 0, 0}},
        {"float alpha to 16 bits",
         pixel(L::RgbaF32, {0.5, 0, 1, 0.25}),
         L::Rgba16,
         {32768, 0, 65535, 16384}},
        {"16 bits to float", pixel(L::Rgb16, {65535, 0, 0}), L::RgbaF32, {1, 0, 0, 1}},
        {"float gray from colour", pixel(L::RgbF32, {0, 0, 1}), L::GrayAlpha16, {4732, 65535}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An ASSERT inside the loop ends the whole test at the first failing case, and
        // SCOPED_TRACE names that case. The 1e-6 tolerance means integer outputs must match
        // exactly.
        auto out = c.src.convert(c.target);
        ASSERT_TRUE(out);
        ASSERT_EQ(out->layout(), c.target);
        const auto got = samples(*out);
        ASSERT_EQ(got.size(), c.want.size());
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], c.want[i], 1e-6) << i;
    }
    EXPECT_EQ(pixel(L::Gray16, {1}).to_rgb8()->layout(), L::Rgb8);
    EXPECT_EQ(pixel(L::Gray16, {1}).to_rgba8()->layout(), L::Rgba8);
}

// A w x h image whose pixels all differ, in a layout of `bpp` bytes per pixel.
Image numbered(uint32_t w, uint32_t h, PixelLayout l) {
    // i*7 alone repeats every 256 bytes; adding i/251 shifts each later run, so bytes 256 apart
    // never match.
    Image img = *Image::allocate(w, h, l);
    for (size_t i = 0; i < img.size_bytes(); ++i)
        img.data()[i] = static_cast<uint8_t>(i * 7 + i / 251);
    return img;
}

// Uses a's bytes per pixel for both images, so a and b must share a layout.
bool same_pixel(const Image& a, uint32_t ax, uint32_t ay, const Image& b, uint32_t bx,
                uint32_t by) {
    const size_t bpp = static_cast<size_t>(bytes_per_pixel(a.layout()));
    return std::memcmp(a.row(ay) + ax * bpp, b.row(by) + bx * bpp, bpp) == 0;
}

TEST(ImageGeometry, TurnsAndMirrorsMoveEveryPixel) {
    // Sizes beyond one 32-pixel tile, in every pixel size.
    for (PixelLayout l :
         {PixelLayout::Gray8, PixelLayout::GrayAlpha8, PixelLayout::Rgb8, PixelLayout::Rgba8,
          PixelLayout::Rgb16, PixelLayout::Rgba16, PixelLayout::RgbF32, PixelLayout::RgbaF32}) {
        SCOPED_TRACE(static_cast<int>(l));
        // Neither 37 nor 70 is a multiple of 32, so partial edge tiles are exercised, and the
        // non-square shape exposes any swapped width and height.
        const uint32_t w = 37, h = 70;
        const Image src = numbered(w, h, l);
        auto r90 = src.rotate90(), r180 = src.rotate180(), r270 = src.rotate270();
        auto fh = src.flip_horizontal(), fv = src.flip_vertical();
        ASSERT_TRUE(r90 && r180 && r270 && fh && fv);
        ASSERT_EQ(r90->width(), h);
        ASSERT_EQ(r90->height(), w);
        ASSERT_EQ(r270->width(), h);
        // Accumulated into one flag so a broken transform reports once rather than once per pixel.
        bool ok = true;
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                // A clockwise turn: source (0,0) lands at (69,0), the top-right corner of the
                // 70-wide result; rotate270 is the mirror of this mapping.
                ok = ok && same_pixel(src, x, y, *r90, h - 1 - y, x);
                ok = ok && same_pixel(src, x, y, *r180, w - 1 - x, h - 1 - y);
                ok = ok && same_pixel(src, x, y, *r270, y, w - 1 - x);
                ok = ok && same_pixel(src, x, y, *fh, w - 1 - x, y);
                ok = ok && same_pixel(src, x, y, *fv, x, h - 1 - y);
            }
        EXPECT_TRUE(ok);
    }
    // Degenerate sizes neither crash nor lose the shape.
    const Image line = numbered(5, 1, PixelLayout::Rgb8);
    auto up = line.rotate90();
    ASSERT_TRUE(up);
    EXPECT_EQ(up->width(), 1u);
    EXPECT_EQ(up->height(), 5u);
    // For the 5x1 line, h-1-y is 0 and x is 4, so the last pixel becomes the bottom one.
    EXPECT_TRUE(same_pixel(line, 4, 0, *up, 0, 4));
}

TEST(ImageProfile, TravelsWhereTheColourSpaceStays) {
    Image rgb = numbered(4, 3, PixelLayout::Rgb8);
    // The bytes are arbitrary; only byte-for-byte equality of the carried profile is checked.
    const std::vector<uint8_t> icc(200, 9);
    rgb.set_icc_profile(icc);
    const auto has = [&](const std::optional<Image>& img) {
        return img &&
               std::vector<uint8_t>(img->icc_profile().begin(), img->icc_profile().end()) == icc;
    };
    EXPECT_TRUE(has(rgb.clone()));
    EXPECT_TRUE(has(rgb.rotate90()));
    EXPECT_TRUE(has(rgb.rotate180()));
    EXPECT_TRUE(has(rgb.flip_horizontal()));
    EXPECT_TRUE(has(rgb.flip_vertical()));
    EXPECT_TRUE(has(rgb.to_rgba8()));
    EXPECT_TRUE(has(rgb.convert(PixelLayout::Rgb16)));
    // An RGB profile does not describe gray samples.
    EXPECT_TRUE(rgb.convert(PixelLayout::Gray8)->icc_profile().empty());
    // An empty vector clears the profile.
    rgb.set_icc_profile({});
    EXPECT_TRUE(rgb.icc_profile().empty());
}

TEST(ImageAllocate, RecycledBuffersComeBackZeroedWhenAsked) {
    // Large enough to be recycled; the second request may get the same buffer.
    for (int round = 0; round < 3; ++round) {
        {
            // Leaving this scope releases the buffer so the next request may reuse it; the 0xAB
            // fill makes any uncleared reuse show.
            auto dirty = Image::allocate(1024, 1024, PixelLayout::Rgba8);
            ASSERT_TRUE(dirty);
            std::memset(dirty->data(), 0xAB, dirty->size_bytes());
        }
        auto clean = Image::allocate_zeroed(1024, 1024, PixelLayout::Rgba8);
        ASSERT_TRUE(clean);
        bool zero = true;
        for (size_t i = 0; i < clean->size_bytes(); ++i)
            zero = zero && clean->data()[i] == 0;
        EXPECT_TRUE(zero);
    }
    // (2^32-1)^2 pixels is near 2^64, so multiplying by 16 or 8 bytes per pixel overflows a 64-bit
    // size; both calls must report failure instead of wrapping.
    EXPECT_FALSE(Image::allocate(UINT32_MAX, UINT32_MAX, PixelLayout::RgbaF32));
    EXPECT_FALSE(Image::byte_size(UINT32_MAX, UINT32_MAX, PixelLayout::Rgba16));
}

}  // namespace
}  // namespace zintavel
