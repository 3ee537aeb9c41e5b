/*
 * Checks how resize configurations turn a source size into a target size, and how resizing treats
 * the pixels. The pixel tests cover output size and layout for every algorithm, colour bleeding
 * from transparent pixels, exact values on uniform images, pass-through when the size does not
 * change, errors on oversized targets and keeping the colour profile. Two helpers build and read
 * Rgba8 images through Image::row, and both assume four bytes per pixel. The last group checks
 * that the zimg convolution matches the direct float convolution, and that nearest sampling picks
 * source pixel centres.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

#include "image/image.hpp"
#include "operations/resample.hpp"
#include "operations/resample_direct.hpp"
#include "operations/resize.hpp"

namespace zintavel {
namespace {

using Px = std::array<uint8_t, 4>;

// Builds a w by h Rgba8 image by calling f once per pixel, row by row, and copying its four bytes
// to offset 4*x of row y. The dereference assumes the allocation succeeds, and only a four-byte
// layout fits this stride.
Image rgba_image(uint32_t w, uint32_t h, const std::function<Px(uint32_t, uint32_t)>& f) {
    Image img = *Image::allocate(w, h, PixelLayout::Rgba8);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const Px p = f(x, y);
            std::memcpy(img.row(y) + 4 * x, p.data(), 4);
        }
    return img;
}

// Copies the four bytes at column x of row y; callers pass Rgba8 images, which is what every
// resize and resample call here returns once the size changes.
Px pixel(const Image& img, uint32_t x, uint32_t y) {
    Px p;
    std::memcpy(p.data(), img.row(y) + 4 * x, 4);
    return p;
}

// A busy pattern with partial transparency, to compare resamplers.
Px pattern(uint32_t x, uint32_t y) {
    // The colour channels wrap modulo 256 through the uint8_t casts. Alpha is 0 on every column
    // divisible by 5; elsewhere it is 120 plus (x*y mod 136), so it stays within 120..255 and
    // changes from pixel to pixel.
    return {static_cast<uint8_t>(x * 29 + y * 7), static_cast<uint8_t>((x ^ y) * 13),
            static_cast<uint8_t>(y * 31), static_cast<uint8_t>(x % 5 == 0 ? 0 : 120 + x * y % 136)};
}

// The pixel tests loop over every algorithm. Nearest has no convolution kernel, so kKernels lists
// only the three filters that both convolution paths share.
constexpr ResizeAlgorithm kAlgorithms[] = {ResizeAlgorithm::Lanczos3, ResizeAlgorithm::CatmullRom,
                                           ResizeAlgorithm::Bilinear, ResizeAlgorithm::Nearest};
constexpr resample::Kernel kKernels[] = {resample::Kernel::Lanczos3, resample::Kernel::CatmullRom,
                                         resample::Kernel::Bilinear};

// Each case gives a config, a source width and height, and the expected target. Odd halves round
// away from zero: ByWidth{3} on 4x2 gives a height of 2*3/4 = 1.5, which becomes 2. A zero
// requested side, or an empty source, gives back the source size, and the cases expect at least 1
// on a non-empty side.
TEST(ResizeConfig, TargetFor) {
    using R = ResizeConfig;
    struct Case {
        ResizeConfig config;
        uint32_t w, h;
        Dimensions want;
    };
    // The FitInBox flag lets smaller images grow to the box: 800x600 stays as it is with false and
    // becomes 1080x810 with true. Percent takes the width and height percentages and a limit. With
    // 1000% and a limit of 10000, 2560x1600 would become 25600x16000; the longer side is cut to
    // 10000, so the height becomes 16000*10000/25600 = 6250. A limit of 0 leaves the result
    // uncapped.
    const Case cases[] = {
        {R::ByWidth{1200}, 4000, 3000, {1200, 900}},
        {R::ByWidth{1200}, 800, 600, {1200, 900}},  // scales up too
        {R::ByWidth{3}, 4, 2, {3, 2}},              // 1.5 rounds up
        {R::ByWidth{1}, 4, 2, {1, 1}},              // 0.5 rounds up
        {R::ByWidth{1}, 10000, 1, {1, 1}},          // at least 1
        {R::ByWidth{5}, 2, 1, {5, 3}},              // 2.5 rounds away from zero
        {R::ByWidth{0}, 40, 30, {40, 30}},
        {R::ByWidth{4294967295u}, 1, 2, {4294967295u, 4294967295u}},  // limited to u32
        {R::ByHeight{900}, 4000, 3000, {1200, 900}},
        {R::ByHeight{1}, 2, 4, {1, 1}},
        {R::ByHeight{0}, 40, 30, {40, 30}},
        {R::FitInBox{{1080, 1080}, false}, 4000, 3000, {1080, 810}},
        {R::FitInBox{{1080, 1080}, false}, 800, 600, {800, 600}},
        {R::FitInBox{{1080, 1080}, true}, 800, 600, {1080, 810}},
        {R::FitInBox{{1920, 1080}, false}, 1080, 1920, {608, 1080}},  // 607.5 rounds up
        {R::FitInBox{{1080, 1080}, false}, 1080, 1080, {1080, 1080}},
        {R::FitInBox{{0, 1080}, true}, 4000, 3000, {4000, 3000}},
        {R::FitInBox{{1080, 0}, false}, 4000, 3000, {4000, 3000}},
        {R::FitInBox{{10, 10}, false}, 10000, 1, {10, 1}},
        {R::Exact{{500, 500}}, 4000, 3000, {500, 500}},
        {R::Exact{{0, 500}}, 4000, 3000, {4000, 3000}},
        {R::Exact{{500, 0}}, 4000, 3000, {4000, 3000}},
        {R::ByWidth{100}, 0, 30, {0, 30}},  // empty images never change
        {R::Exact{{5, 5}}, 30, 0, {30, 0}},
        // A percentage of each image's own sides.
        {R::Percent{50, 50, 0}, 2560, 1600, {1280, 800}},
        {R::Percent{50, 50, 0}, 1920, 1280, {960, 640}},
        {R::Percent{50, 50, 0}, 200, 150, {100, 75}},
        {R::Percent{50, 25, 0}, 200, 150, {100, 38}},  // 37.5 rounds up
        {R::Percent{1, 1, 0}, 40, 30, {1, 1}},         // at least 1
        {R::Percent{0, 50, 0}, 40, 30, {40, 30}},
        // Past the limit both sides shrink by one factor: the shape is kept.
        {R::Percent{1000, 1000, 10000}, 2560, 1600, {10000, 6250}},
        {R::Percent{1000, 1000, 10000}, 200, 150, {2000, 1500}},
        {R::Percent{1000, 1000, 10000}, 1600, 2560, {6250, 10000}},
        {R::Percent{1000, 1000, 0}, 2560, 1600, {25600, 16000}},
    };
    for (const auto& c : cases) {
        // target_for only works out dimensions and touches no pixels, so it answers for a 0x30
        // source as readily as for a real one.
        const Dimensions got = c.config.target_for(c.w, c.h);
        EXPECT_EQ(got, c.want) << c.w << "x" << c.h << " -> " << got.width << "x" << got.height;
    }
}

// Resizes zeroed images of every layout with every algorithm, and expects the target size and an
// Rgba8 result. For example, ByWidth{17} on 40x30 gives a height of 30*17/40 = 12.75, which rounds
// to 13.
TEST(Resize, ExactSizesForEveryAlgorithmAndLayout) {
    struct Case {
        uint32_t w, h;
        PixelLayout layout;
        ResizeConfig config;
        Dimensions want;
    };
    const Case cases[] = {
        {40, 30, PixelLayout::Rgba8, ResizeConfig::ByWidth{17}, {17, 13}},
        {40, 30, PixelLayout::Rgb8, ResizeConfig::Exact{{97, 11}}, {97, 11}},
        {7, 5, PixelLayout::Gray8, ResizeConfig::Exact{{3, 11}}, {3, 11}},
        {7, 5, PixelLayout::GrayAlpha8, ResizeConfig::ByHeight{9}, {13, 9}},
        {33, 21, PixelLayout::Rgba16, ResizeConfig::ByWidth{50}, {50, 32}},
        {33, 21, PixelLayout::Gray16, ResizeConfig::ByWidth{10}, {10, 6}},
        {9, 9, PixelLayout::RgbF32, ResizeConfig::Exact{{4, 4}}, {4, 4}},
        // Sides so small that the kernel spans them.
        {1, 1, PixelLayout::Rgba8, ResizeConfig::Exact{{5, 3}}, {5, 3}},
        {1, 40, PixelLayout::Rgb8, ResizeConfig::ByHeight{13}, {1, 13}},
        {40, 1, PixelLayout::Rgba8, ResizeConfig::Exact{{3, 2}}, {3, 2}},
        {2, 3, PixelLayout::Gray8, ResizeConfig::Exact{{64, 1}}, {64, 1}},
        {1000, 2, PixelLayout::Rgba8, ResizeConfig::ByWidth{1}, {1, 1}},
    };
    for (const auto& c : cases) {
        // Only the shape of the output is checked, so the content does not matter; allocate_zeroed
        // just makes the bytes defined.
        Image src = *Image::allocate_zeroed(c.w, c.h, c.layout);
        for (ResizeAlgorithm a : kAlgorithms) {
            auto out = resize_image_with_algorithm(src, c.config, a);
            ASSERT_TRUE(out) << out.error().message();
            EXPECT_EQ(out->width(), c.want.width) << c.w << "x" << c.h << " alg " << int(a);
            EXPECT_EQ(out->height(), c.want.height) << c.w << "x" << c.h << " alg " << int(a);
            // Any source layout, including Gray8 and RgbF32, comes back as Rgba8 once its size
            // changes.
            EXPECT_EQ(out->layout(), PixelLayout::Rgba8);
        }
    }
}

// Regression guard: colour of fully transparent pixels must not leak into
// visible neighbours (a transparent red next to opaque blue stays pure blue).
TEST(Resize, TransparentColourDoesNotBleed) {
    struct Case {
        uint32_t w, h;
        Dimensions to;
    };
    // The left half of each source is fully transparent red and the right half opaque blue. The
    // small sources, such as the 2x1 one with a single pixel of each colour, put the seam under
    // most output pixels.
    const Case cases[] = {{16, 8, {37, 11}}, {64, 32, {21, 9}}, {2, 1, {7, 3}}, {30, 2, {4, 1}}};
    for (const auto& c : cases) {
        const Image src = rgba_image(c.w, c.h, [&](uint32_t x, uint32_t) {
            // x < w/2 splits the image at the middle column; for w = 2, column 0 is red and column
            // 1 is blue.
            return x < c.w / 2 ? Px{255, 0, 0, 0} : Px{0, 0, 255, 255};
        });
        for (ResizeAlgorithm a : kAlgorithms) {
            auto out = resize_image_with_algorithm(src, ResizeConfig::Exact{c.to}, a);
            ASSERT_TRUE(out) << out.error().message();
            for (uint32_t y = 0; y < out->height(); ++y)
                for (uint32_t x = 0; x < out->width(); ++x) {
                    const Px p = pixel(*out, x, y);
                    // A fully transparent output pixel shows no colour, so only pixels with alpha
                    // above 0 must have no red and full blue; green is not checked.
                    if (p[3] == 0) continue;
                    EXPECT_EQ(p[0], 0) << c.w << " alg " << int(a) << " at " << x << "," << y;
                    EXPECT_EQ(p[2], 255) << c.w << " alg " << int(a) << " at " << x << "," << y;
                }
        }
    }
}

// Weights sum to one, so a uniform image keeps its exact colour and alpha,
// also when it is partly transparent, in 16 bits or in gray.
TEST(Resize, UniformImagesKeepTheirValues) {
    struct Case {
        PixelLayout layout;
        std::vector<uint8_t> sample;  // one pixel in the layout's bytes
        Px want;
    };
    // Each expected pixel is the sample as it reads in Rgba8: gray is copied into red, green and
    // blue, and layouts without alpha get 255.
    const Case cases[] = {
        {PixelLayout::Rgba8, {200, 100, 50, 77}, {200, 100, 50, 77}},
        {PixelLayout::Rgba8, {3, 250, 128, 1}, {3, 250, 128, 1}},
        {PixelLayout::Rgb8, {37, 201, 99}, {37, 201, 99, 255}},
        {PixelLayout::Gray8, {131}, {131, 131, 131, 255}},
        {PixelLayout::GrayAlpha8, {90, 200}, {90, 90, 90, 200}},
        {PixelLayout::Gray16, {0x80, 0x80}, {128, 128, 128, 255}},
        {PixelLayout::Rgba16, {0xFF, 0xFF, 0, 0, 0x80, 0x80, 0xFF, 0xFF}, {255, 0, 128, 255}},
    };
    // The 24x18 source is shrunk, enlarged, cut down to 1x1, and squeezed into the thin 3x40,
    // which shrinks one axis and enlarges the other.
    const Dimensions sizes[] = {{13, 7}, {50, 31}, {1, 1}, {3, 40}};
    for (const auto& c : cases) {
        // Every pixel gets the same sample bytes, with the sample's length as the pixel stride and
        // Image::row giving each row's start.
        Image src = *Image::allocate(24, 18, c.layout);
        for (uint32_t y = 0; y < src.height(); ++y)
            for (uint32_t x = 0; x < src.width(); ++x)
                std::memcpy(src.row(y) + x * c.sample.size(), c.sample.data(), c.sample.size());
        for (const Dimensions& to : sizes)
            for (ResizeAlgorithm a : kAlgorithms) {
                auto out = resize_image_with_algorithm(src, ResizeConfig::Exact{to}, a);
                ASSERT_TRUE(out) << out.error().message();
                // ASSERT_EQ leaves the test at the first wrong pixel, so one fault does not print
                // a failure for every pixel.
                for (uint32_t y = 0; y < out->height(); ++y)
                    for (uint32_t x = 0; x < out->width(); ++x)
                        ASSERT_EQ(pixel(*out, x, y), c.want)
                            << int(c.layout) << " alg " << int(a) << " to " << to.width << "x"
                            << to.height << " at " << x << "," << y;
            }
    }
}

// Each config leaves the 6x4 size as it is, through a zero side, a box larger than the image, or a
// matching exact size or width. The result must then be the source bytes in the source layout,
// with no conversion to Rgba8.
TEST(Resize, UnchangedSizeKeepsImageAndLayout) {
    struct Case {
        PixelLayout layout;
        ResizeConfig config;
    };
    const Case cases[] = {
        {PixelLayout::Gray16, ResizeConfig::ByWidth{0}},
        {PixelLayout::Rgb8, ResizeConfig::ByHeight{0}},
        {PixelLayout::GrayAlpha8, ResizeConfig::FitInBox{{0, 10}, true}},
        {PixelLayout::RgbaF32, ResizeConfig::Exact{{3, 0}}},
        {PixelLayout::Rgb16, ResizeConfig::FitInBox{{1080, 1080}, false}},
        {PixelLayout::Gray8, ResizeConfig::Exact{{6, 4}}},
        {PixelLayout::Rgba16, ResizeConfig::ByWidth{6}},
    };
    for (const auto& c : cases) {
        Image src = *Image::allocate(6, 4, c.layout);
        // A byte ramp that wraps modulo 256 makes any reordering or conversion show up in the
        // memcmp.
        for (size_t i = 0; i < src.size_bytes(); ++i)
            src.data()[i] = static_cast<uint8_t>(i * 7 + 3);
        auto out = resize_image_with_algorithm(src, c.config, ResizeAlgorithm::Lanczos3);
        ASSERT_TRUE(out);
        EXPECT_EQ(out->layout(), c.layout);
        ASSERT_EQ(out->size_bytes(), src.size_bytes());
        EXPECT_EQ(std::memcmp(out->data(), src.data(), src.size_bytes()), 0);
        // A source passed by const reference gives the same bytes in a separate buffer.
        EXPECT_NE(out->data(), src.data());

        // Handed over, the very same pixels come back.
        const uint8_t* pixels = src.data();
        auto moved =
            resize_image_with_algorithm(std::move(src), c.config, ResizeAlgorithm::Nearest);
        ASSERT_TRUE(moved);
        EXPECT_EQ(moved->data(), pixels);
        EXPECT_EQ(moved->layout(), c.layout);
    }
    // A zero-width source stays empty and keeps its Rgb8 layout, even though ByWidth asks for 10.
    Image empty = *Image::allocate(0, 5, PixelLayout::Rgb8);
    auto out =
        resize_image_with_algorithm(empty, ResizeConfig::ByWidth{10}, ResizeAlgorithm::Lanczos3);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->width(), 0u);
    EXPECT_EQ(out->layout(), PixelLayout::Rgb8);
}

// Both configs ask for a result 4294967295 pixels wide. Every algorithm must reject this with a
// Processing error tagged with the resize operation.
TEST(Resize, TargetsTooLargeFailWithResizeError) {
    const Image src = rgba_image(2, 2, pattern);
    const ResizeConfig configs[] = {ResizeConfig::Exact{{4294967295u, 4294967295u}},
                                    ResizeConfig::ByWidth{4294967295u}};
    for (const auto& config : configs)
        for (ResizeAlgorithm a : kAlgorithms) {
            auto out = resize_image_with_algorithm(src, config, a);
            ASSERT_FALSE(out) << int(a);
            // get_if gives null when the error holds another kind, so ASSERT_NE checks the kind
            // before the operation field is read.
            const auto* e = out.error().get_if<ZintavelError::Processing>();
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(e->operation, "resize");
        }
}

// The colour profile goes with the pixels unless gray becomes RGB.
TEST(Resize, ColourProfileFollowsThePixels) {
    // Any byte sequence works as a profile here, because only its length is compared.
    const uint8_t profile[] = {1, 2, 3, 4};
    struct Case {
        PixelLayout layout;
        Dimensions from, to;
        ResizeAlgorithm algorithm;
        bool kept;
    };
    // Resizing turns gray sources into Rgba8 and drops their profile. RGB and RGBA sources keep it
    // on every path listed, including Nearest and the direct path.
    const Case cases[] = {
        {PixelLayout::Rgb8, {20, 10}, {7, 5}, ResizeAlgorithm::Lanczos3, true},
        {PixelLayout::Rgba16, {20, 10}, {30, 5}, ResizeAlgorithm::Bilinear, true},
        {PixelLayout::Rgba8, {20, 10}, {2, 1}, ResizeAlgorithm::CatmullRom, true},  // direct path
        {PixelLayout::Rgb8, {20, 10}, {7, 5}, ResizeAlgorithm::Nearest, true},
        {PixelLayout::Gray8, {20, 10}, {7, 5}, ResizeAlgorithm::Lanczos3, false},
        {PixelLayout::Gray16, {20, 10}, {7, 5}, ResizeAlgorithm::Nearest, false},
    };
    for (const auto& c : cases) {
        Image src = *Image::allocate_zeroed(c.from.width, c.from.height, c.layout);
        src.set_icc_profile(profile);
        auto out = resize_image_with_algorithm(src, ResizeConfig::Exact{c.to}, c.algorithm);
        ASSERT_TRUE(out);
        // kept expects the four profile bytes on the output; otherwise the profile must be empty.
        EXPECT_EQ(out->icc_profile().size(), c.kept ? sizeof profile : 0u) << int(c.layout);
    }
}

// The zimg path and the plain float convolution must agree: same kernels,
// same centring, same alpha weighting. This pins the filter parameters.
TEST(Resample, ZimgMatchesDirectConvolution) {
    // Smooth content: the paths clamp filter overshoot at different stages.
    const Image src = rgba_image(40, 30, [](uint32_t x, uint32_t y) {
        // Each sine wave stays within base minus amp to base plus amp: 28..228, 38..218, 20..220
        // and 90..250. All of these fit in 0..255, so the cast never wraps.
        auto wave = [](double base, double amp, double t) {
            return static_cast<uint8_t>(base + amp * std::sin(t));
        };
        return Px{wave(128, 100, x * 0.7 + y * 0.3), wave(128, 90, y * 0.9),
                  wave(120, 100, (x + y) * 0.4), wave(170, 80, x * 0.5 - y * 0.2)};
    });
    // From 40x30, these sizes shrink both sides, enlarge both sides, or keep one side while
    // shrinking the other.
    const Dimensions sizes[] = {{17, 23}, {90, 70}, {40, 11}, {13, 30}};
    for (resample::Kernel k : kKernels)
        for (const Dimensions& to : sizes) {
            auto fast = resample::convolve(src, to.width, to.height, k);
            auto plain = resample::convolve_direct(src, to.width, to.height, k);
            ASSERT_TRUE(fast && plain);
            // worst is the largest difference in any channel of any pixel; a limit of 2 levels
            // allows for the two paths rounding at different stages.
            int worst = 0;
            for (uint32_t y = 0; y < to.height; ++y)
                for (uint32_t x = 0; x < to.width; ++x) {
                    const Px a = pixel(*fast, x, y), b = pixel(*plain, x, y);
                    for (int c = 0; c < 4; ++c)
                        worst = std::max(worst, std::abs(a[c] - b[c]));
                }
            EXPECT_LE(worst, 2) << "kernel " << int(k) << " to " << to.width << "x" << to.height;
        }
}

TEST(Resample, NearestPicksPixelCentres) {
    struct Case {
        uint32_t w, to;
        std::vector<uint32_t> want;  // source column of each output column
    };
    // Each expected column equals floor((x + 0.5) * w / to). For 4 to 2, output 0 maps to 1.0,
    // giving 1, and output 1 maps to 3.0, giving 3. For 3 to 7, output 2 maps to 2.5*3/7, about
    // 1.07, giving 1.
    const Case cases[] = {
        {4, 2, {1, 3}}, {2, 4, {0, 0, 1, 1}}, {3, 7, {0, 0, 1, 1, 1, 2, 2}},
        {5, 1, {2}},    {1, 3, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        const Image src = rgba_image(c.w, 1, [](uint32_t x, uint32_t) {
            // Red holds the source column index, so each output pixel shows which column was
            // sampled.
            return Px{static_cast<uint8_t>(x), 9, 9, 255};
        });
        // A height of 1 keeps the single row, so only the column mapping is tested.
        auto out = resample::nearest(src, c.to, 1);
        ASSERT_TRUE(out);
        for (uint32_t x = 0; x < c.to; ++x)
            EXPECT_EQ(pixel(*out, x, 0)[0], c.want[x]) << c.w << "->" << c.to << " at " << x;
    }
    // Other layouts are sampled, then converted.
    Image rgb16 = *Image::allocate(2, 2, PixelLayout::Rgb16);
    // The memcpy copies these 16-bit values in native byte order: three channels per pixel, two
    // pixels per row.
    const uint16_t v[12] = {0xFFFF, 0, 0, 0, 0xFFFF, 0, 0, 0, 0xFFFF, 0x8080, 0x8080, 0x8080};
    std::memcpy(rgb16.data(), v, sizeof v);
    // Enlarging 2x2 to 4x4 turns each source pixel into a 2x2 block, so output corners repeat the
    // source corners.
    auto out = resample::nearest(rgb16, 4, 4);
    ASSERT_TRUE(out);
    // Other layouts are converted to Rgba8 after sampling; Rgb16 has no alpha, so every pixel
    // comes out opaque.
    EXPECT_EQ(out->layout(), PixelLayout::Rgba8);
    EXPECT_EQ(pixel(*out, 0, 0), (Px{255, 0, 0, 255}));
    EXPECT_EQ(pixel(*out, 3, 0), (Px{0, 255, 0, 255}));
    EXPECT_EQ(pixel(*out, 3, 3), (Px{128, 128, 128, 255}));
}

}  // namespace
}  // namespace zintavel
