/*
 * Tests the image loader, which decodes bytes or files into an Image for each supported format
 * under a ceiling on pixel bytes. Synthetic images are built and encoded by the fixtures helpers,
 * passed through ImageLoader::decode or the file-based load_pixels and load_scaled, and compared
 * sample for sample for lossless formats or by mean difference for lossy ones. Other cases cover
 * how layouts are widened, palettes and transparency, profiles, truncation and the plain-text
 * wording of errors. LoaderFiles gives each of its tests a fresh temporary directory and removes
 * it afterwards.
 */
#include "image/loader.hpp"

#include <gtest/gtest.h>
#include <libdeflate.h>
#include <tiffio.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>

#include "base/text.hpp"
#include "codec_fixtures.hpp"
#include "image/codecs/codecs.hpp"

namespace zintavel {
namespace {

using fixtures::Bytes;

// Every decode uses the made-up name "in.x", so error messages begin "Failed to load image 'in.x':
// ". The limit defaults to the loader's own ceiling.
Result<Image> decode(const Bytes& bytes, ImageFormat format,
                     size_t limit = ImageLoader::kMaxPixelBytes) {
    return ImageLoader{}.decode(bytes, format, "in.x", limit);
}

::testing::AssertionResult same_pixels(const Image& got, const Image& want) {
    // Sizes and layout are checked first. Only then does want.size_bytes() cover both buffers, so
    // memcmp may run over them.
    if (got.width() != want.width() || got.height() != want.height())
        return ::testing::AssertionFailure() << "size " << got.width() << "x" << got.height();
    if (got.layout() != want.layout())
        return ::testing::AssertionFailure() << "layout " << static_cast<int>(got.layout());
    if (std::memcmp(got.data(), want.data(), want.size_bytes()) != 0)
        return ::testing::AssertionFailure() << "pixels differ";
    return ::testing::AssertionSuccess();
}

// Mean absolute difference of 8-bit samples.
double mean_diff(const Image& a, const Image& b) {
    // Treats every byte as a sample, so callers use 8-bit images of equal size. The loop runs over
    // a's byte count.
    double sum = 0;
    for (size_t i = 0; i < a.size_bytes(); ++i)
        sum += std::abs(a.data()[i] - b.data()[i]);
    return sum / static_cast<double>(a.size_bytes());
}

// A smooth 8-bit picture that lossy codecs reproduce closely.
Image smooth(uint32_t w, uint32_t h, PixelLayout layout) {
    // Each sample is x*150/w + y*60/h + c*30. For a 64x48 image at x=32, y=24, c=0 that is 75 + 30
    // = 105. The values change slowly across the image, which keeps lossy error small. Writing
    // through row() as bytes suits 8-bit layouts only.
    auto img = *Image::allocate(w, h, layout);
    const int n = img.channels();
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            for (int c = 0; c < n; ++c)
                img.row(y)[x * n + c] = static_cast<uint8_t>(x * 150 / w + y * 60 / h + c * 30);
    return img;
}

// Returns the loader's reason, or the whole message marked as another kind. A test comparing
// reasons then fails with readable text instead of crashing on a missing ImageLoad.
std::string reason_of(const Result<Image>& r) {
    const auto* e = r.error().get_if<ZintavelError::ImageLoad>();
    return e ? e->reason : "(not ImageLoad) " + r.error().message();
}

// Lossless formats give back exactly the samples they were given, in the
// layout the file holds.
TEST(Loader, LosslessRoundTripsKeepLayoutAndSamples) {
    using fixtures::TiffOptions;
    struct Case {
        const char* name;
        ImageFormat format;
        PixelLayout layout;
        // Each case carries its own encoder, so one loop covers every format and option set.
        std::function<Bytes(const Image&)> encode;
    };
    const auto png = [](const Image& i) { return fixtures::encode_png(i); };
    // Takes TIFF options and returns an encoder bound to them, so the table can list tiled,
    // separate-plane and compressed variants.
    const auto tiff = [](TiffOptions o) {
        return [o](const Image& i) { return fixtures::encode_tiff(i, o); };
    };
    const auto webp = [](const Image& i) { return fixtures::encode_webp(i, true); };
    using L = PixelLayout;
    const Case cases[] = {
        {"png gray8", ImageFormat::Png, L::Gray8, png},
        {"png grayalpha8", ImageFormat::Png, L::GrayAlpha8, png},
        {"png rgb8", ImageFormat::Png, L::Rgb8, png},
        {"png rgba8", ImageFormat::Png, L::Rgba8, png},
        {"png gray16", ImageFormat::Png, L::Gray16, png},
        {"png grayalpha16", ImageFormat::Png, L::GrayAlpha16, png},
        {"png rgb16", ImageFormat::Png, L::Rgb16, png},
        {"png rgba16", ImageFormat::Png, L::Rgba16, png},
        {"tiff gray8", ImageFormat::Tiff, L::Gray8, tiff({})},
        {"tiff grayalpha16", ImageFormat::Tiff, L::GrayAlpha16, tiff({})},
        {"tiff rgb8", ImageFormat::Tiff, L::Rgb8, tiff({})},
        {"tiff rgba8", ImageFormat::Tiff, L::Rgba8, tiff({})},
        {"tiff rgb16", ImageFormat::Tiff, L::Rgb16, tiff({})},
        {"tiff rgbf32", ImageFormat::Tiff, L::RgbF32, tiff({})},
        {"tiff rgbaf32", ImageFormat::Tiff, L::RgbaF32, tiff({})},
        {"tiff rgb16 tiled", ImageFormat::Tiff, L::Rgb16, tiff({.tiled = true})},
        {"tiff rgba8 planes", ImageFormat::Tiff, L::Rgba8, tiff({.separate = true})},
        {"tiff rgb8 tiled planes", ImageFormat::Tiff, L::Rgb8,
         tiff({.tiled = true, .separate = true})},
        {"tiff rgb8 lzw", ImageFormat::Tiff, L::Rgb8, tiff({.compression = COMPRESSION_LZW})},
        {"tiff rgba16 deflate", ImageFormat::Tiff, L::Rgba16,
         tiff({.compression = COMPRESSION_ADOBE_DEFLATE})},
        {"webp lossless rgb8", ImageFormat::WebP, L::Rgb8, webp},
        {"webp lossless rgba8", ImageFormat::WebP, L::Rgba8, webp},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // 37 x 21: odd sizes, partial strips and tiles.
        Image src = fixtures::pattern(37, 21, c.layout);
        // Setting the low bit of every alpha sample leaves no pixel fully transparent. Its colour
        // is then kept and the exact comparison holds. The index x*4+3 fits the 8-bit RGBA layouts
        // used here.
        if (c.format == ImageFormat::WebP && has_alpha(c.layout))
            // libwebp may recolour fully transparent pixels.
            for (uint32_t y = 0; y < src.height(); ++y)
                for (uint32_t x = 0; x < src.width(); ++x)
                    src.row(y)[x * 4 + 3] |= 1;
        // The result must keep the source layout as well as every byte.
        auto got = decode(c.encode(src), c.format);
        ASSERT_TRUE(got) << got.error().message();
        EXPECT_TRUE(same_pixels(*got, src));
    }
}

TEST(Loader, TiffWidensAndInvertsWhereTheLayoutNeedsIt) {
    // Float gray has no layout of its own: it is copied into RGB.
    Image rgb = fixtures::pattern(9, 5, PixelLayout::RgbaF32);
    // Channels 1 and 2 copy channel 0, so the expected RGB equals the gray value and a float-gray
    // file can match it exactly. Alpha is left as the pattern made it.
    for (uint32_t y = 0; y < 5; ++y)
        for (uint32_t x = 0; x < 9; ++x)
            for (int c = 1; c < 3; ++c)
                rgb.row_as<float>(y)[x * 4 + c] = rgb.row_as<float>(y)[x * 4];
    // Both interleaved and separate planes are read, as the float-gray file is widened into RGB.
    for (bool separate : {false, true}) {
        auto got = decode(fixtures::encode_tiff(rgb, {.separate = separate, .float_gray = true}),
                          ImageFormat::Tiff);
        ASSERT_TRUE(got) << got.error().message();
        EXPECT_TRUE(same_pixels(*got, rgb)) << "separate " << separate;
    }

    // Min-is-white stores inverted samples; the image holds plain gray.
    for (PixelLayout l : {PixelLayout::Gray8, PixelLayout::Gray16}) {
        Image stored = fixtures::pattern(7, 4, l);
        // The stored samples are written as min-is-white. Decoding must return 255 or 65535 minus
        // each sample, checked here along row 2.
        auto got = decode(fixtures::encode_tiff(stored, {.min_is_white = true}), ImageFormat::Tiff);
        ASSERT_TRUE(got) << got.error().message();
        for (uint32_t x = 0; x < 7; ++x) {
            if (l == PixelLayout::Gray8)
                EXPECT_EQ(got->row(2)[x], 255 - stored.row(2)[x]);
            else
                EXPECT_EQ(got->row_as<uint16_t>(2)[x], 65535 - stored.row_as<uint16_t>(2)[x]);
        }
    }

    // A palette goes through the RGBA reader.
    const uint8_t palette[] = {10, 20, 30, 200, 100, 50};
    const uint8_t indices[] = {0, 1, 1, 0, 1, 0};
    auto got = decode(fixtures::encode_tiff_palette(3, 2, indices, palette), ImageFormat::Tiff);
    ASSERT_TRUE(got) << got.error().message();
    ASSERT_EQ(got->layout(), PixelLayout::Rgb8);
    // Index 1 is palette entry (200, 100, 50), so pixel 1 of row 0 has red 200. Row 1 starts with
    // index 0, red 10, and its pixel 1 is index 1, blue 50.
    EXPECT_EQ(got->row(0)[3], 200);
    EXPECT_EQ(got->row(1)[0], 10);
    EXPECT_EQ(got->row(1)[5], 50);
}

TEST(Loader, PngPalettesTransparencyAndLowDepths) {
    const uint8_t palette[] = {255, 0, 0, 0, 255, 0, 0, 0, 255};
    const uint8_t indices[] = {0, 1, 2, 2, 1, 0};
    {
        // An empty transparency list gives plain RGB. Row 0, pixel 1 is index 1 (green), and row
        // 1, pixel 0 is index 2 (blue: red 0, blue 255).
        auto got =
            decode(fixtures::encode_png_indexed(3, 2, indices, palette, {}), ImageFormat::Png);
        ASSERT_TRUE(got) << got.error().message();
        ASSERT_EQ(got->layout(), PixelLayout::Rgb8);
        EXPECT_EQ(got->row(0)[4], 255);  // green
        EXPECT_EQ(got->row(1)[0], 0);
        EXPECT_EQ(got->row(1)[2], 255);  // blue
    }
    {
        const uint8_t alpha[] = {0, 128};
        // Only the first two palette entries get alpha values. Index 2 has none, so it decodes as
        // fully opaque.
        auto got = decode(fixtures::encode_png_indexed(3, 2, indices, palette, alpha, 2),
                          ImageFormat::Png);
        ASSERT_TRUE(got) << got.error().message();
        ASSERT_EQ(got->layout(), PixelLayout::Rgba8);
        EXPECT_EQ(got->row(0)[3], 0);
        EXPECT_EQ(got->row(0)[7], 128);
        EXPECT_EQ(got->row(0)[11], 255);  // beyond tRNS: opaque
    }
    // A tRNS key colour becomes an alpha channel, in 8 and 16 bits.
    for (PixelLayout l :
         {PixelLayout::Gray8, PixelLayout::Rgb8, PixelLayout::Gray16, PixelLayout::Rgb16}) {
        SCOPED_TRACE(static_cast<int>(l));
        Image src = fixtures::pattern(6, 3, l);
        // The 16-bit layouts read samples as uint16, the 8-bit ones as bytes.
        const bool deep = bytes_per_channel(l) == 2;
        const int n = src.channels();
        // Reads channel c of pixel (x, y) in either depth, using the image's own channel count as
        // the stride.
        const auto sample = [&](const Image& img, uint32_t x, uint32_t y, int c) -> uint32_t {
            return deep ? img.row_as<uint16_t>(y)[x * img.channels() + c]
                        : img.row(y)[x * img.channels() + c];
        };
        // Pixel (4, 1) shares pixel (1, 0)'s colour, so two pixels match the key.
        for (int c = 0; c < n; ++c) {
            // Copies pixel (1, 0)'s colour onto (4, 1), so the key matches at least two pixels.
            if (deep)
                src.row_as<uint16_t>(1)[4 * n + c] = src.row_as<uint16_t>(0)[n + c];
            else
                src.row(1)[4 * n + c] = src.row(0)[n + c];
        }
        // The key is pixel (1, 0)'s colour, widened to uint16 for both depths.
        std::vector<uint16_t> key;
        for (int c = 0; c < n; ++c)
            key.push_back(static_cast<uint16_t>(sample(src, 1, 0, c)));
        auto got = decode(fixtures::encode_png(src, {}, key), ImageFormat::Png);
        ASSERT_TRUE(got) << got.error().message();
        // The key colour adds an alpha channel at the source depth: Gray8 gains one channel, Rgb16
        // stays 16-bit.
        ASSERT_EQ(got->channels(), n + 1);
        ASSERT_EQ(bytes_per_channel(got->layout()), deep ? 2 : 1);
        const uint32_t opaque = deep ? 65535 : 255;
        for (uint32_t y = 0; y < 3; ++y)
            for (uint32_t x = 0; x < 6; ++x) {
                // A pixel is keyed when every channel equals the key. Other pattern pixels that
                // happen to match are handled, because the alpha expectation is derived the same
                // way.
                bool keyed = true;
                for (int c = 0; c < n; ++c)
                    keyed = keyed && sample(src, x, y, c) == key[static_cast<size_t>(c)];
                if ((x == 1 && y == 0) || (x == 4 && y == 1)) {
                    EXPECT_TRUE(keyed);
                }
                // Keyed pixels get alpha 0, all others full opacity. The colour channels must stay
                // unchanged.
                EXPECT_EQ(sample(*got, x, y, n), keyed ? 0 : opaque) << x << "," << y;
                for (int c = 0; c < n; ++c)
                    EXPECT_EQ(sample(*got, x, y, c), sample(src, x, y, c));
            }
    }
    // Low-depth gray is scaled to the full 8-bit range.
    for (int depth : {1, 2, 4}) {
        // top is the largest sample at this depth: 1, 3 or 15. It must scale to 255 while 0 stays
        // 0.
        const uint8_t top = static_cast<uint8_t>((1 << depth) - 1);
        const uint8_t samples[] = {0, top, top, 0, 0, top, top, 0, 0};
        auto got = decode(fixtures::encode_png_gray_bits(9, 1, samples, depth), ImageFormat::Png);
        ASSERT_TRUE(got) << got.error().message();
        ASSERT_EQ(got->layout(), PixelLayout::Gray8);
        EXPECT_EQ(got->row(0)[0], 0) << depth;
        EXPECT_EQ(got->row(0)[1], 255) << depth;
        EXPECT_EQ(got->row(0)[6], 255) << depth;
    }
}

// 16-bit PNGs once decoded to the low byte of each sample: files from another
// encoder (big-endian samples written by hand here) must give their values.
TEST(Loader, SixteenBitPngFromAnotherEncoderKeepsSampleValues) {
    struct Case {
        const char* name;
        int channels;
        int depth;
        bool interlaced;
        bool keyed;
    };
    const Case cases[] = {
        {"gray16", 1, 16, false, false},      {"grayalpha16", 2, 16, false, false},
        {"rgb16", 3, 16, false, false},       {"rgba16", 4, 16, false, false},
        {"rgba16 adam7", 4, 16, true, false}, {"gray16 adam7", 1, 16, true, false},
        {"rgb8 adam7", 3, 8, true, false},    {"rgb16 trns", 3, 16, false, true},
        {"gray16 trns", 1, 16, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fixtures::HandPng png{.width = 11,
                              .height = 9,
                              .channels = c.channels,
                              .depth = c.depth,
                              .interlaced = c.interlaced};
        const uint32_t top = c.depth == 16 ? 65535 : 255;
        for (uint32_t y = 0; y < png.height; ++y)
            for (uint32_t x = 0; x < png.width; ++x)
                for (int ch = 0; ch < c.channels; ++ch)
                    png.samples.push_back(
                        static_cast<uint16_t>((x * 4099 + y * 9091 + ch * 12345 + 0x1234) % top));
        // Pixel (5, 4) is the key colour; others differ in the first sample.
        const size_t key_at = (4 * png.width + 5) * static_cast<size_t>(c.channels);
        // Keyed cases copy that pixel's samples as the tRNS key colour.
        if (c.keyed)
            png.trns_key.assign(png.samples.begin() + static_cast<long>(key_at),
                                png.samples.begin() + static_cast<long>(key_at + c.channels));
        auto got = decode(fixtures::build_png(png), ImageFormat::Png);
        ASSERT_TRUE(got) << got.error().message();
        // A key colour adds one alpha channel to the output.
        const int out_channels = c.channels + (c.keyed ? 1 : 0);
        ASSERT_EQ(got->channels(), out_channels);
        ASSERT_EQ(bytes_per_channel(got->layout()), c.depth / 8);
        int wrong = 0;
        for (uint32_t y = 0; y < png.height; ++y)
            for (uint32_t x = 0; x < png.width; ++x) {
                const size_t at = (y * png.width + x) * static_cast<size_t>(c.channels);
                // Indexes the decoded row with the output's channel count, which includes any
                // added alpha.
                const auto sample = [&](int ch) -> uint32_t {
                    const size_t i = x * static_cast<size_t>(out_channels) + ch;
                    return c.depth == 16 ? got->row_as<uint16_t>(y)[i] : got->row(y)[i];
                };
                for (int ch = 0; ch < c.channels; ++ch)
                    wrong += sample(ch) != png.samples[at + ch];
                if (c.keyed) {
                    bool is_key = true;
                    for (int ch = 0; ch < c.channels; ++ch)
                        is_key = is_key && png.samples[at + ch] == png.trns_key[ch];
                    // Alpha is 0 only where all source samples equal the key; everywhere else it
                    // is full opacity for the depth.
                    EXPECT_EQ(sample(c.channels), is_key ? 0u : top) << x << "," << y;
                }
            }
        // Counting mismatches instead of failing at each one keeps the report short when a whole
        // file decodes wrong.
        EXPECT_EQ(wrong, 0);
    }
}

TEST(Loader, JpegDecodesGrayColourAndCmyk) {
    struct Case {
        const char* name;
        PixelLayout source;
        fixtures::JpegOptions opt;
        PixelLayout want;
    };
    const Case cases[] = {
        {"rgb baseline", PixelLayout::Rgb8, {}, PixelLayout::Rgb8},
        {"rgb progressive", PixelLayout::Rgb8, {.progressive = true}, PixelLayout::Rgb8},
        {"gray", PixelLayout::Gray8, {}, PixelLayout::Gray8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Image src = smooth(64, 48, c.source);
        auto got = decode(fixtures::encode_jpeg(src, c.opt), ImageFormat::Jpeg);
        ASSERT_TRUE(got) << got.error().message();
        ASSERT_EQ(got->layout(), c.want);
        ASSERT_EQ(got->width(), 64u);
        ASSERT_EQ(got->height(), 48u);
        // JPEG is lossy, so a mean byte difference below 2 on the smooth picture stands for a
        // correct decode.
        EXPECT_LT(mean_diff(*got, src), 2.0);
    }
    // Adobe CMYK is stored inverted: 255 - C, ..., and K = 255 - k.
    Image cmyk = *Image::allocate(16, 16, PixelLayout::Rgba8);
    for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 16; ++x) {
            uint8_t* p = cmyk.row(y) + x * 4;
            p[0] = 255;              // no cyan
            p[1] = x < 8 ? 255 : 0;  // magenta on the right half
            p[2] = 255;              // no yellow
            p[3] = 255;              // no black
        }
    auto got = decode(fixtures::encode_jpeg(cmyk, {.cmyk = true}), ImageFormat::Jpeg);
    ASSERT_TRUE(got) << got.error().message();
    ASSERT_EQ(got->layout(), PixelLayout::Rgb8);
    // Both pixels are on row 8: x=2 in the left half, no magenta, and x=13 in the right half, full
    // magenta.
    const uint8_t* white = got->row(8) + 2 * 3;
    const uint8_t* magenta = got->row(8) + 13 * 3;
    // White keeps green high. Full magenta removes green but keeps red.
    EXPECT_GT(white[1], 245);
    EXPECT_LT(magenta[1], 10);
    EXPECT_GT(magenta[0], 245);
}

// A cut-short JPEG once decoded with a flat grey lower half when an end
// marker followed the cut; stray bytes before a marker stay a success with a
// warning.
TEST(Loader, JpegTruncationFailsButHarmlessFaultsDecodeWithWarnings) {
    const Bytes base = fixtures::encode_jpeg(smooth(64, 64, PixelLayout::Rgb8), {});
    const Bytes prog =
        fixtures::encode_jpeg(smooth(64, 64, PixelLayout::Rgb8), {.progressive = true});
    // Keeps the first keep bytes and can append an end marker, mimicking a file cut short with the
    // marker still present.
    const auto cut = [](const Bytes& b, size_t keep, bool add_eoi) {
        Bytes out(b.begin(), b.begin() + static_cast<ptrdiff_t>(keep));
        if (add_eoi) out.insert(out.end(), {0xFF, 0xD9});
        return out;
    };
    // Drops the final end marker, adds 64 stray bytes and then the marker again.
    Bytes stray(base.begin(), base.end() - 2);
    // More than the entropy decoder reads ahead, so the marker reader sees them.
    stray.insert(stray.end(), 64, 0x12);
    stray.insert(stray.end(), {0xFF, 0xD9});
    struct Case {
        const char* name;
        Bytes file;
        bool decodes;
        bool warns;
    };
    // Only losing the end marker alone still decodes cleanly. A cut inside the data fails, even
    // with a marker appended after the cut.
    const Case cases[] = {
        {"whole", base, true, false},
        {"no end marker", cut(base, base.size() - 2, false), true, false},
        {"cut in half", cut(base, base.size() / 2, false), false, false},
        {"cut in half, end marker added", cut(base, base.size() / 2, true), false, false},
        {"progressive cut", cut(prog, prog.size() * 2 / 3, false), false, false},
        {"progressive cut, end marker added", cut(prog, prog.size() * 2 / 3, true), false, false},
        {"stray bytes before the end marker", stray, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto got = decode(c.file, ImageFormat::Jpeg);
        ASSERT_EQ(got.has_value(), c.decodes);
        if (!c.decodes) {
            EXPECT_EQ(reason_of(got), "Premature end of JPEG file");
            continue;
        }
        // Stray bytes give exactly one warning, and clean files give none.
        ASSERT_EQ(got->decode_warnings().size(), c.warns ? 1u : 0u);
        if (c.warns) {
            EXPECT_NE(got->decode_warnings()[0].find("extraneous bytes"), std::string::npos);
        }
    }
}

TEST(Loader, ColourProfilesTravelWithMatchingImages) {
    // One profile is marked RGB and the other GRAY, so the loader can tell whether a profile suits
    // the image.
    const Bytes rgb_icc = fixtures::fake_icc("RGB "), gray_icc = fixtures::fake_icc("GRAY");
    const Image rgb = smooth(8, 8, PixelLayout::Rgb8), gray = smooth(8, 8, PixelLayout::Gray8);
    struct Case {
        const char* name;
        Bytes file;
        ImageFormat format;
        const Bytes* want;  // nullptr: no profile
    };
    const Case cases[] = {
        {"jpeg rgb", fixtures::encode_jpeg(rgb, {.icc = rgb_icc}), ImageFormat::Jpeg, &rgb_icc},
        {"jpeg gray with rgb profile", fixtures::encode_jpeg(gray, {.icc = rgb_icc}),
         ImageFormat::Jpeg, nullptr},
        {"png gray", fixtures::encode_png(gray, gray_icc), ImageFormat::Png, &gray_icc},
        {"tiff rgb", fixtures::encode_tiff(rgb, {.icc = rgb_icc}), ImageFormat::Tiff, &rgb_icc},
        {"png none", fixtures::encode_png(rgb), ImageFormat::Png, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto got = decode(c.file, c.format);
        ASSERT_TRUE(got) << got.error().message();
        // The profile comes back byte for byte when it suits the image. A gray JPEG carrying an
        // RGB profile, or a file with no profile, returns none.
        auto icc = got->icc_profile();
        if (c.want)
            EXPECT_EQ(Bytes(icc.begin(), icc.end()), *c.want);
        else
            EXPECT_TRUE(icc.empty());
    }
}

TEST(Loader, GifFirstFrameSitsOnItsScreenWithTransparency) {
    const uint8_t palette[] = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};
    for (bool interlace : {false, true}) {
        SCOPED_TRACE(interlace ? "interlaced" : "progressive");
        // A 5x11 frame at (3, 2) on a 10x16 screen, with index 0 transparent.
        fixtures::GifFrame f{.left = 3,
                             .top = 2,
                             .width = 5,
                             .height = 11,
                             .transparent = 0,
                             .interlace = interlace};
        for (int y = 0; y < f.height; ++y)
            for (int x = 0; x < f.width; ++x)
                f.indices.push_back(static_cast<uint8_t>((x + y) % 4));
        // The decoded image has the screen's size, not the frame's.
        auto got = decode(fixtures::encode_gif(10, 16, palette, f), ImageFormat::Gif);
        ASSERT_TRUE(got) << got.error().message();
        ASSERT_EQ(got->layout(), PixelLayout::Rgba8);
        ASSERT_EQ(got->width(), 10u);
        ASSERT_EQ(got->height(), 16u);
        for (uint32_t y = 0; y < 16; ++y)
            for (uint32_t x = 0; x < 10; ++x) {
                const uint8_t* p = got->row(y) + x * 4;
                const bool inside = x >= 3 && x < 8 && y >= 2 && y < 13;
                // Inside the frame the index repeats the fixture's pattern shifted by the frame
                // origin. Outside, the pixel is treated as index 0, which must be transparent.
                const int idx = inside ? static_cast<int>((x - 3 + y - 2) % 4) : 0;
                if (!inside || idx == 0) {
                    EXPECT_EQ(p[3], 0) << x << "," << y;
                } else {
                    EXPECT_EQ(p[3], 255) << x << "," << y;
                    // Indices 1 to 3 are red, green and blue, so red and green alone tell them
                    // apart.
                    EXPECT_EQ(p[0], palette[idx * 3]) << x << "," << y;
                    EXPECT_EQ(p[1], palette[idx * 3 + 1]) << x << "," << y;
                }
            }
    }
}

TEST(Loader, WebpLossyAndFirstAnimationFrame) {
    Image src = smooth(40, 30, PixelLayout::Rgb8);
    // Lossless is false and the quality is 95. A mean difference below 3 stands for a correct
    // decode.
    auto lossy = decode(fixtures::encode_webp(src, false, 95), ImageFormat::WebP);
    ASSERT_TRUE(lossy) << lossy.error().message();
    EXPECT_EQ(lossy->layout(), PixelLayout::Rgb8);
    EXPECT_LT(mean_diff(*lossy, src), 3.0);

    Image first = fixtures::pattern(8, 6, PixelLayout::Rgb8);
    Image second = fixtures::pattern(20, 16, PixelLayout::Rgb8);
    // A 20x16 canvas whose first frame, 8x6, sits at (4, 2). Only that frame is decoded.
    auto got =
        decode(fixtures::encode_webp_animated(20, 16, first, 4, 2, second), ImageFormat::WebP);
    ASSERT_TRUE(got) << got.error().message();
    ASSERT_EQ(got->layout(), PixelLayout::Rgba8);
    ASSERT_EQ(got->width(), 20u);
    for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 20; ++x) {
            const uint8_t* p = got->row(y) + x * 4;
            // The first frame covers x from 4 to 11 and y from 2 to 7 and is fully opaque. The
            // rest of the canvas stays transparent.
            if (x >= 4 && x < 12 && y >= 2 && y < 8) {
                const uint8_t* s = first.row(y - 2) + (x - 4) * 3;
                EXPECT_EQ(std::memcmp(p, s, 3), 0) << x << "," << y;
                EXPECT_EQ(p[3], 255);
            } else {
                EXPECT_EQ(p[3], 0) << x << "," << y;
            }
        }
}

// A 1x1 PNG whose header claims 40000 x 40000: refused from the header alone.
Bytes png_claiming(uint32_t w, uint32_t h) {
    // In the PNG layout the 8-byte signature comes first, then the IHDR length at 8 and the chunk
    // type at 12. Width is at bytes 16 to 19 and height at 20 to 23, both big-endian.
    Bytes png = fixtures::encode_png(fixtures::pattern(1, 1, PixelLayout::Rgb8));
    for (int i = 0; i < 4; ++i) {
        png[16 + i] = static_cast<uint8_t>(w >> (24 - 8 * i));
        png[20 + i] = static_cast<uint8_t>(h >> (24 - 8 * i));
    }
    // The chunk CRC covers the type and the 13 data bytes, 17 bytes from offset 12, and sits at
    // 29. Recomputing it makes the header valid, so only the claimed size can cause refusal.
    const uint32_t crc = libdeflate_crc32(0, &png[12], 17);
    for (int i = 0; i < 4; ++i)
        png[29 + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
    return png;
}

TEST(Loader, PixelCeilingIsCheckedFromTheHeader) {
    const uint8_t palette[] = {0, 0, 0};
    fixtures::GifFrame one{.width = 1, .height = 1, .indices = {0}};
    // 40000 x 40000 pixels can be refused from the header alone, since the file holds just one
    // pixel.
    auto huge_png = decode(png_claiming(40000, 40000), ImageFormat::Png);
    ASSERT_FALSE(huge_png);
    EXPECT_EQ(reason_of(huge_png),
              "Image of 40000x40000 pixels exceeds the memory limit of 512 MiB");
    EXPECT_EQ(huge_png.error().plain_text(), "Not enough memory for an image this large");
    // The screen size counts for GIF, so a 1x1 frame on a 65535-square screen is refused.
    auto huge_gif = decode(fixtures::encode_gif(65535, 65535, palette, one), ImageFormat::Gif);
    ASSERT_FALSE(huge_gif);
    EXPECT_NE(reason_of(huge_gif).find("exceeds the memory limit"), std::string::npos);

    // Every decoder honours the ceiling: at the exact size it passes, a byte
    // less fails.
    const Image rgb = smooth(32, 16, PixelLayout::Rgb8);
    const Image rgba = smooth(32, 16, PixelLayout::Rgba8);
    // GIF decodes to RGBA, so its budget is the RGBA size, 32*16*4 = 2048 bytes. The others use
    // the RGB size, 1536.
    fixtures::GifFrame frame{.width = 32, .height = 16, .indices = Bytes(32 * 16, 0)};
    const struct {
        ImageFormat format;
        Bytes file;
        size_t bytes;
    } cases[] = {
        {ImageFormat::Jpeg, fixtures::encode_jpeg(rgb), rgb.size_bytes()},
        {ImageFormat::Png, fixtures::encode_png(rgb), rgb.size_bytes()},
        {ImageFormat::WebP, fixtures::encode_webp(rgb, true), rgb.size_bytes()},
        {ImageFormat::Tiff, fixtures::encode_tiff(rgb), rgb.size_bytes()},
        {ImageFormat::Gif, fixtures::encode_gif(32, 16, palette, frame), rgba.size_bytes()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format.name());
        // At the exact byte count the decode passes, and one byte less must be refused by the
        // ceiling rather than by another fault.
        EXPECT_TRUE(decode(c.file, c.format, c.bytes));
        auto refused = decode(c.file, c.format, c.bytes - 1);
        ASSERT_FALSE(refused);
        EXPECT_NE(reason_of(refused).find("exceeds the memory limit"), std::string::npos)
            << reason_of(refused);
    }
}

TEST(Loader, BrokenFilesFailWithTheDecodersReason) {
    const Image rgb = smooth(32, 32, PixelLayout::Rgb8);
    const uint8_t palette[] = {1, 2, 3, 4, 5, 6};
    fixtures::GifFrame frame{.width = 32, .height = 32, .indices = Bytes(32 * 32, 1)};
    const struct {
        ImageFormat format;
        Bytes file;
    } valid[] = {
        {ImageFormat::Jpeg, fixtures::encode_jpeg(rgb)},
        {ImageFormat::Png, fixtures::encode_png(rgb)},
        {ImageFormat::WebP, fixtures::encode_webp(rgb, false)},
        {ImageFormat::Tiff, fixtures::encode_tiff(rgb, {.compression = COMPRESSION_LZW})},
        {ImageFormat::Gif, fixtures::encode_gif(32, 32, palette, frame)},
    };
    for (const auto& v : valid) {
        SCOPED_TRACE(v.format.name());
        ASSERT_TRUE(decode(v.file, v.format));
        // Each valid file is cut in half and also replaced by the same number of 0x5A bytes, in
        // addition to an empty input.
        Bytes truncated(v.file.begin(), v.file.begin() + static_cast<ptrdiff_t>(v.file.size() / 2));
        Bytes garbage(v.file.size(), 0x5A);
        // A person reads what is wrong with the file, not the decoder's text.
        const std::pair<Bytes, const char*> broken_files[] = {
            {Bytes{}, "Not an image file"},
            {truncated, "The file is damaged or incomplete"},
            {garbage, "Not an image file"},
        };
        for (const auto& [broken, plain] : broken_files) {
            auto got = decode(broken, v.format);
            ASSERT_FALSE(got);
            ASSERT_TRUE(got.error().is<ZintavelError::ImageLoad>());
            EXPECT_FALSE(reason_of(got).empty());
            // rfind at position 0 tests whether the message starts with that prefix.
            EXPECT_EQ(got.error().message().rfind("Failed to load image 'in.x': ", 0), 0u);
            EXPECT_EQ(got.error().plain_text(), plain);
        }
    }
}

// AVIF sources once always failed, so our own AVIF outputs could not be
// processed again: layouts, depth, gray and the item's turn and mirror.
TEST(Loader, AvifDecodesLayoutsDepthsAndTransforms) {
    const Image rgb = smooth(24, 16, PixelLayout::Rgb8);
    const Image rgba = smooth(24, 16, PixelLayout::Rgba8);
    // Multiplying by 257 maps each 8-bit value onto the 16-bit range exactly, e.g. 255 * 257 =
    // 65535.
    Image deep = *Image::allocate(24, 16, PixelLayout::Rgb16);
    for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 24 * 3; ++x)
            deep.row_as<uint16_t>(y)[x] = static_cast<uint16_t>(rgb.row(y)[x] * 257);
    const Image turned = *rgb.rotate90();         // what irot 3 (270 anti-clockwise) shows
    const Image mirrored = *rgb.flip_vertical();  // imir mode 0
    struct Case {
        const char* name;
        Bytes file;
        PixelLayout want;
        const Image* expect;
        double tolerance;
    };
    // Cases with no expected image check only the layout. The others must match within a mean
    // difference of 2, after the item's rotation or mirror is applied.
    const Case cases[] = {
        {"rgb 8-bit", fixtures::encode_avif(rgb), PixelLayout::Rgb8, &rgb, 2},
        {"rgba 8-bit", fixtures::encode_avif(rgba), PixelLayout::Rgba8, &rgba, 2},
        {"rgb 10-bit", fixtures::encode_avif(deep, {.depth = 10}), PixelLayout::Rgb16, nullptr, 0},
        {"gray", fixtures::encode_avif(rgb, {.mono = true}), PixelLayout::Gray8, nullptr, 0},
        {"turned", fixtures::encode_avif(rgb, {.irot = 3}), PixelLayout::Rgb8, &turned, 2},
        {"mirrored", fixtures::encode_avif(rgb, {.imir_mode = 0}), PixelLayout::Rgb8, &mirrored, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto got = decode(c.file, ImageFormat::Avif);
        ASSERT_TRUE(got) << got.error().message();
        EXPECT_EQ(got->layout(), c.want);
        if (c.expect) {
            ASSERT_EQ(got->width(), c.expect->width());
            ASSERT_EQ(got->height(), c.expect->height());
            EXPECT_LT(mean_diff(*got, *c.expect), c.tolerance);
        }
    }
    // 10 bits widen to the 16-bit range.
    auto d = decode(fixtures::encode_avif(deep, {.depth = 10}), ImageFormat::Avif);
    ASSERT_TRUE(d);
    // The 10-bit file is widened to 16 bits and must land within two 8-bit steps, 2 * 257, of the
    // source.
    EXPECT_NEAR(d->row_as<uint16_t>(5)[7], deep.row_as<uint16_t>(5)[7], 2 * 257);
    // Our own encoder's output reads back.
    codecs::AvifSettings settings;
    settings.quality = 90;
    settings.speed = 10;
    auto ours = codecs::encode_avif(rgba, settings);
    ASSERT_TRUE(ours);
    auto back = decode(Bytes(ours->begin(), ours->end()), ImageFormat::Avif);
    ASSERT_TRUE(back) << back.error().message();
    EXPECT_LT(mean_diff(*back, rgba), 4);
    // The size is checked against the ceiling before the AV1 decoder runs.
    auto small_limit = decode(fixtures::encode_avif(rgb), ImageFormat::Avif, 24 * 16);
    ASSERT_FALSE(small_limit);
    EXPECT_NE(reason_of(small_limit).find("exceeds the memory limit"), std::string::npos);
    // A hundred zero bytes are not an AVIF file and must fail.
    EXPECT_FALSE(decode(Bytes(100, 0), ImageFormat::Avif));
}

class LoaderFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the X's and creates the directory, so tests running in parallel do not
        // share files.
        char tmpl[] = "/tmp/zintavel-loader-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    // Writes bytes under the test directory and returns the path. A name used again overwrites the
    // earlier file.
    std::filesystem::path write(const char* name, const Bytes& bytes) {
        auto p = dir_ / name;
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return p;
    }
    std::filesystem::path dir_;
};

TEST_F(LoaderFiles, ChoosesTheDecoderByExtensionOnly) {
    const Image src = fixtures::pattern(5, 4, PixelLayout::Rgba8);
    const Bytes png = fixtures::encode_png(src);
    // The extension is matched regardless of case, so "PnG" selects the PNG decoder.
    auto ok = ImageLoader{}.load_pixels(write("photo.PnG", png));
    ASSERT_TRUE(ok) << ok.error().message();
    EXPECT_TRUE(same_pixels(*ok, src));

    // PNG bytes under a .jpg name go to the JPEG decoder and fail. The error carries the path as
    // given.
    const auto misnamed = write("photo.jpg", png);
    auto wrong = ImageLoader{}.load_pixels(misnamed);
    ASSERT_FALSE(wrong);
    const auto* e = wrong.error().get_if<ZintavelError::ImageLoad>();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->path, misnamed);
    EXPECT_FALSE(e->reason.empty());

    // An AVIF name, no extension or an unknown one all fail as ImageLoad, not as another error
    // kind.
    for (const char* name : {"photo.avif", "photo", "photo.xyz"}) {
        auto r = ImageLoader{}.load_pixels(write(name, png));
        ASSERT_FALSE(r) << name;
        EXPECT_TRUE(r.error().is<ZintavelError::ImageLoad>()) << name;
    }
    // A text file named .jpg is no image; a truncated one is damaged.
    auto text = ImageLoader{}.load_pixels(write("notes.jpg", Bytes{'n', 'o', 't', 'e', 's'}));
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().plain_text(), "Not an image file");
}

// Errors other than loading also read in plain words, never with paths or
// library text: both programs show these first.
TEST(ErrorPlainText, EveryKindHasPlainWords) {
    // Both wordings of running out of memory map to the memory text. Other processing failures get
    // one general sentence.
    const std::pair<ZintavelError, const char*> cases[] = {
        {ZintavelError::io_errno(ENOSPC), "Not enough space on the disk"},
        {ZintavelError::io_errno(EACCES), "No permission to read or write this file"},
        {ZintavelError::io_errno(EIO), "The file could not be read or written"},
        {ZintavelError::Processing{"output", "out of memory"},
         "Not enough memory for an image this large"},
        {ZintavelError::Processing{"adjustments", "Cannot allocate memory"},
         "Not enough memory for an image this large"},
        {ZintavelError::Processing{"resize", "bad dimensions"}, "The image could not be processed"},
        {ZintavelError::UnsupportedFormat{"xyz"}, "This image format is not supported"},
        {ZintavelError::OutputExists{"/o/a.jpg"}, "A file of the output's name already exists"},
        // What happened and what to choose instead, without the path.
        {ZintavelError::OutputIsSource{"/o/a.jpg", true},
         "The output would replace the original image. Choose a different output folder, or "
         "rename the outputs"},
        {ZintavelError::OutputIsSource{"/o/a.jpg", false},
         "The output would replace another image of the batch. Choose a different output "
         "folder, or rename the outputs"},
    };
    for (const auto& [error, plain] : cases)
        EXPECT_EQ(error.plain_text(), plain) << error.message();
}

TEST_F(LoaderFiles, SystemErrorsCarryTheSystemText) {
    // A missing file reports the system's text with its error number after the path, yet its plain
    // text stays short.
    auto missing = ImageLoader{}.load_pixels(dir_ / "none.png");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(), "Failed to load image '" +
                                             display_path(dir_ / "none.png") +
                                             "': No such file or directory (os error 2)");
    EXPECT_EQ(missing.error().plain_text(), "The file could not be read");
    std::filesystem::create_directory(dir_ / "folder.png");
    auto folder = ImageLoader{}.load_pixels(dir_ / "folder.png");
    ASSERT_FALSE(folder);
    EXPECT_NE(folder.error().message().find("(os error 21)"), std::string::npos);
    // A (sparse) file beyond any decodable size is refused before reading.
    const auto big = write("big.tif", {});
    std::filesystem::resize_file(big, (uintmax_t{1} << 30) + 1);
    auto too_big = ImageLoader{}.load_pixels(big);
    ASSERT_FALSE(too_big);
    EXPECT_NE(too_big.error().message().find("(os error 27)"), std::string::npos);
}

TEST_F(LoaderFiles, ShrinkOnLoadScalesJpegByPowersOfTwoNeverBelowTheLimit) {
    const Image src = smooth(1000, 750, PixelLayout::Rgb8);
    struct Case {
        Dimensions min, want;
    };
    // The loader halves, quarters or eighths the image, choosing the smallest scale that keeps
    // both sides at least the minimum. For {400, 300}, 1/2 gives 500x375 and 1/4 would give 250
    // wide, so it stays at 500x375. 750/4 = 187.5 rounds up to 188, and 750/8 to 94.
    const Case cases[] = {
        {{1000, 750}, {1000, 750}},  // no room to shrink
        {{501, 10}, {1000, 750}},    // half would be one column short
        {{500, 375}, {500, 375}},   {{400, 300}, {500, 375}},
        {{250, 188}, {250, 188}},  // sizes round up, as the library's do
        {{126, 1}, {250, 188}},     {{1, 1}, {125, 94}},
    };
    for (bool progressive : {false, true}) {
        const auto path =
            write("big.jpg", fixtures::encode_jpeg(src, {.progressive = progressive}));
        auto whole = ImageLoader{}.load_pixels(path);
        ASSERT_TRUE(whole);
        for (const Case& c : cases) {
            Dimensions asked{};
            // The callback gets the full size before decoding and returns the smallest size the
            // caller accepts.
            auto got = ImageLoader{}.load_scaled(path, [&](Dimensions full) {
                asked = full;
                return c.min;
            });
            ASSERT_TRUE(got) << got.error().message();
            EXPECT_EQ(asked, (Dimensions{1000, 750}));
            EXPECT_EQ(got->full, (Dimensions{1000, 750}));
            EXPECT_EQ((Dimensions{got->image.width(), got->image.height()}), c.want)
                << c.min.width << "x" << c.min.height;
            EXPECT_EQ(got->image.layout(), PixelLayout::Rgb8);
        }
        // Without a limit the decode is the plain one, sample for sample.
        auto plain = ImageLoader{}.load_scaled(path, {});
        ASSERT_TRUE(plain);
        EXPECT_TRUE(same_pixels(plain->image, *whole));
    }
    // Formats that cannot scale while decoding ignore the limit.
    auto png =
        ImageLoader{}.load_scaled(write("big.png", fixtures::encode_png(src)), [](Dimensions) {
            return Dimensions{1, 1};
        });
    ASSERT_TRUE(png);
    EXPECT_EQ(png->full, (Dimensions{1000, 750}));
    EXPECT_TRUE(same_pixels(png->image, src));
}

// Largest difference between two images' samples.
int max_diff(const Image& a, const Image& b) {
    // Compares bytes like mean_diff and returns the largest single difference, so one bad sample
    // shows even when the mean is small.
    int worst = 0;
    for (size_t i = 0; i < a.size_bytes(); ++i)
        worst = std::max(worst, std::abs(a.data()[i] - b.data()[i]));
    return worst;
}

// A preview of a progressive file at 1/8 reads its DC scans only: gray
// matches the full decode within the DC refinement bits, colour also loses
// the lowest AC terms the library uses to enlarge subsampled chroma (seen
// only at sharp colour edges), and a file cut inside its first AC scan
// still previews while the full decode fails. Every other decode is the
// plain one, sample for sample.
TEST_F(LoaderFiles, FastPreviewReadsOnlyTheDcScansOfProgressiveFilesAtAnEighth) {
    struct Case {
        const char* name;
        PixelLayout layout;
        bool progressive;
        Dimensions min;
        bool dc_only;
        int most_off;  // the largest sample difference allowed
    };
    // Colour at 1/8 may differ anywhere (255) but must average below one step. Gray must stay
    // within 4. The 1/4 and baseline cases must be identical.
    const Case cases[] = {
        {"progressive colour at 1/8", PixelLayout::Rgb8, true, {100, 75}, true, 255},
        {"progressive gray at 1/8", PixelLayout::Gray8, true, {100, 75}, true, 4},
        {"progressive colour at 1/4", PixelLayout::Rgb8, true, {250, 188}, false, 0},
        {"baseline colour at 1/8", PixelLayout::Rgb8, false, {100, 75}, false, 0},
    };
    for (const Case& c : cases) {
        const Bytes bytes =
            fixtures::encode_jpeg(smooth(1000, 752, c.layout), {.progressive = c.progressive});
        const auto path = write("p.jpg", bytes);
        const auto at_min = [&](Dimensions) { return c.min; };
        auto exact = ImageLoader{}.load_scaled(path, at_min);
        // One preview loader is kept and used again for the cut file below.
        ImageLoader preview;
        preview.fast_preview = true;
        auto fast = preview.load_scaled(path, at_min);
        ASSERT_TRUE(exact && fast) << c.name;
        ASSERT_EQ(fast->image.width(), exact->image.width()) << c.name;
        ASSERT_EQ(fast->image.height(), exact->image.height()) << c.name;
        if (!c.dc_only) {
            EXPECT_TRUE(same_pixels(fast->image, exact->image)) << c.name;
            continue;
        }
        EXPECT_LE(max_diff(fast->image, exact->image), c.most_off) << c.name;
        EXPECT_LT(mean_diff(fast->image, exact->image), 1.0) << c.name;

        // Cut a little way into the first scan that starts after all of the
        // DC ones (the second start-of-scan: the first holds every DC).
        std::vector<size_t> scans;
        // Records every start-of-scan marker after the file's first two bytes.
        for (size_t i = 2; i + 1 < bytes.size(); ++i)
            if (bytes[i] == 0xFF && bytes[i + 1] == 0xDA) scans.push_back(i);
        ASSERT_GE(scans.size(), 3u) << c.name;
        // The cut falls halfway between the second and third scan markers, inside the first scan
        // after the DC data.
        const size_t cut = scans[1] + (scans[2] - scans[1]) / 2;
        const auto cut_path = write("cut.jpg", Bytes(bytes.begin(), bytes.begin() + cut));
        EXPECT_FALSE(ImageLoader{}.load_scaled(cut_path, at_min)) << c.name;
        auto from_cut = preview.load_scaled(cut_path, at_min);
        ASSERT_TRUE(from_cut) << c.name << ": " << from_cut.error().message();
        // The preview of the cut file must equal the one from the whole file, since it reads
        // nothing beyond the DC scans.
        EXPECT_TRUE(same_pixels(from_cut->image, fast->image)) << c.name;
    }
}

}  // namespace
}  // namespace zintavel
