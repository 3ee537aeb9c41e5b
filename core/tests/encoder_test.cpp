/*
 * Tests OutputEncoder for every ImageFormat: each case encodes an Image built by the testing
 * helpers, reads the bytes back with that format's own library through decoder_for or a header
 * reader, and compares pixels, header fields or error text. The cases cover round trips per pixel
 * layout, compositing over white where alpha is lost, profile conversion and carriage, the
 * per-image memory budget, density, quality and speed clamping, AVIF chroma, the channels TIFF and
 * BMP write, and encode_to_file, which the EncodeToFile fixture runs inside a fresh temporary
 * folder. Several tests compare two encodings byte for byte, so equal settings must give equal
 * bytes.
 */
#include "image/encoder.hpp"

#include <avif/avif.h>
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <lcms2.h>
#include <spng.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>

#include "encoder_test_util.hpp"
#include "image/codecs/codecs.hpp"
#include "operations/resize.hpp"

namespace zintavel {
namespace {

namespace fs = std::filesystem;
using testing::Decoded;

using Decoder = std::optional<Decoded> (*)(std::string_view);

// Maps each format to its testing decoder, which returns nullopt when the bytes do not decode;
// every format the tests pass has a case here.
Decoder decoder_for(ImageFormat f) {
    switch (f) {
        case ImageFormat::Jpeg:
            return testing::decode_jpeg;
        case ImageFormat::Png:
            return testing::decode_png;
        case ImageFormat::WebP:
            return testing::decode_webp;
        case ImageFormat::Avif:
            return testing::decode_avif;
        case ImageFormat::Gif:
            return testing::decode_gif;
        case ImageFormat::Tiff:
            return testing::decode_tiff;
        case ImageFormat::Bmp:
            return testing::decode_bmp;
    }
    // Reached only for a value none of the cases names.
    return nullptr;
}

// What a format without alpha shows: RGBA composited over white.
void flatten_over_white(Image& rgba) {
    for (uint32_t y = 0; y < rgba.height(); ++y)
        for (uint32_t x = 0; x < rgba.width(); ++x) {
            uint8_t* p = rgba.row(y) + 4 * x;
            for (int c = 0; c < 3; ++c)
                p[c] = static_cast<uint8_t>((p[c] * p[3] + 255 * (255 - p[3]) + 127) / 255);
            p[3] = 255;
        }
}

// Every format and the layouts that matter, read back with the format's own
// library. Lossy formats get a mean-error bound, lossless ones must match.
TEST(Encoder, RoundTripPerFormatAndLayout) {
    struct Case {
        ImageFormat format;
        PixelLayout layout;
        bool transparent;  // fixture has clear and half-clear pixels
        double max_error;  // mean absolute error per compared channel
        // False where the format drops alpha: the expected image is then flattened and alpha is
        // left out of the mean error.
        bool keeps_alpha;
    };
    const Case cases[] = {
        {ImageFormat::Jpeg, PixelLayout::Rgb8, false, 3.0, false},
        {ImageFormat::Jpeg, PixelLayout::Rgba8, true, 3.0, false},
        {ImageFormat::Jpeg, PixelLayout::Gray8, false, 3.0, false},
        {ImageFormat::Jpeg, PixelLayout::Rgb16, false, 3.0, false},
        {ImageFormat::Png, PixelLayout::Rgb8, false, 0, true},
        {ImageFormat::Png, PixelLayout::Rgba8, true, 0, true},
        {ImageFormat::Png, PixelLayout::Gray8, false, 0, true},
        {ImageFormat::Png, PixelLayout::GrayAlpha8, false, 0, true},
        {ImageFormat::Png, PixelLayout::Rgb16, false, 0, true},
        {ImageFormat::WebP, PixelLayout::Rgb8, false, 3.5, true},
        {ImageFormat::WebP, PixelLayout::Rgba8, true, 3.5, true},
        {ImageFormat::WebP, PixelLayout::Gray16, false, 3.5, true},
        {ImageFormat::Avif, PixelLayout::Rgb8, false, 3.5, true},
        {ImageFormat::Avif, PixelLayout::Rgba8, true, 3.5, true},
        {ImageFormat::Tiff, PixelLayout::Rgb8, false, 0, true},
        {ImageFormat::Tiff, PixelLayout::Rgba8, true, 0, true},
        {ImageFormat::Tiff, PixelLayout::Gray8, false, 0, true},
        {ImageFormat::Tiff, PixelLayout::Rgb16, false, 0, true},
        {ImageFormat::Bmp, PixelLayout::Rgb8, false, 0, true},
        {ImageFormat::Bmp, PixelLayout::Rgba8, true, 0, true},
        {ImageFormat::Bmp, PixelLayout::Gray8, false, 0, true},
        {ImageFormat::Bmp, PixelLayout::GrayAlpha8, false, 0, true},
        {ImageFormat::Bmp, PixelLayout::RgbaF32, false, 0, true},
    };
    const OutputEncoder enc;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.format.name()) + " layout " +
                     std::to_string(static_cast<int>(c.layout)));
        Image src = testing::photo_like(61, 47, PixelLayout::Rgba8);
        if (c.transparent) testing::punch_alpha(src);
        // The expected pixels come from the converted input, so what the layout conversion itself
        // loses (colour to gray, 16 bits, float) is not counted against the encoder.
        const Image input = *src.convert(c.layout);
        Image want = *input.to_rgba8();
        if (!c.keeps_alpha) flatten_over_white(want);
        // std::nullopt asks for the format's default quality.
        auto bytes = enc.encode(input, c.format, std::nullopt);
        ASSERT_TRUE(bytes.has_value()) << bytes.error().message();
        auto got = decoder_for(c.format)(*bytes);
        ASSERT_TRUE(got.has_value());
        ASSERT_EQ(got->width, 61u);
        ASSERT_EQ(got->height, 47u);
        // A zero bound turns the check into exact equality.
        const double err = testing::mean_abs_diff(want, *got, c.keeps_alpha);
        if (c.max_error == 0)
            EXPECT_EQ(err, 0.0);
        else
            EXPECT_LE(err, c.max_error);
    }
}

// Transparent pixels once showed their hidden colour in JPEG outputs:
// formats without alpha show the picture composited over white.
TEST(Encoder, JpegFlattensTransparencyOverWhite) {
    struct Case {
        const char* name;
        PixelLayout layout;
        uint8_t alpha;
        int want;  // expected value of every channel, hidden colour (171, 132, 91)
    };
    const Case cases[] = {
        {"rgba clear", PixelLayout::Rgba8, 0, 255},
        {"rgba half", PixelLayout::Rgba8, 128, (171 * 128 + 255 * 127 + 127) / 255},
        {"rgba opaque", PixelLayout::Rgba8, 255, 171},
        {"rgba16 clear", PixelLayout::Rgba16, 0, 255},
        {"gray+alpha clear", PixelLayout::GrayAlpha8, 0, 255},
        {"float rgba clear", PixelLayout::RgbaF32, 0, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image rgba = *Image::allocate(32, 32, PixelLayout::Rgba8);
        for (uint32_t y = 0; y < 32; ++y)
            for (uint32_t x = 0; x < 32; ++x) {
                uint8_t* p = rgba.row(y) + 4 * x;
                p[0] = 171;
                p[1] = 132;
                p[2] = 91;
                p[3] = c.alpha;
            }
        // Quality 95 keeps compression error small enough for the tolerance of 3 below.
        auto bytes = OutputEncoder{}.encode(*rgba.convert(c.layout), ImageFormat::Jpeg, 95);
        ASSERT_TRUE(bytes) << bytes.error().message();
        auto got = testing::decode_jpeg(*bytes);
        ASSERT_TRUE(got);
        // Reads the red channel of the centre pixel, at byte (16·32 + 16)·4.
        EXPECT_NEAR(got->rgba[(16 * 32 + 16) * 4], c.want, 3);
    }
}

// A Display P3 profile (sRGB curve), made with Little CMS.
std::vector<uint8_t> display_p3_profile() {
    // D65 white point; with the primaries below this gives the Display P3 gamut.
    const cmsCIExyY white = {0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries = {
        {0.680, 0.320, 1.0}, {0.265, 0.690, 1.0}, {0.150, 0.060, 1.0}};
    // Little CMS type 4 parameters {g, a, b, c, d} give Y = (aX + b)^g for X ≥ d and cX below it,
    // which with these values is the sRGB transfer curve.
    const double srgb_curve[] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
    cmsToneCurve* curve = cmsBuildParametricToneCurve(nullptr, 4, srgb_curve);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE p = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsUInt32Number size = 0;
    // The first call with a null buffer only stores the size, so the vector can be sized before
    // the second call writes the profile.
    cmsSaveProfileToMem(p, nullptr, &size);
    std::vector<uint8_t> bytes(size);
    cmsSaveProfileToMem(p, bytes.data(), &size);
    cmsCloseProfile(p);
    cmsFreeToneCurve(curve);
    return bytes;
}

// Display P3 to sRGB worked out by hand: the sRGB curve and the linear
// P3-to-sRGB matrix.
std::array<double, 3> p3_to_srgb(std::array<double, 3> p3) {
    const auto lin = [](double v) {
        v /= 255;
        // Turns an 8-bit sample into linear light with the sRGB curve, which this P3 profile
        // shares.
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    const auto enc = [](double v) {
        // Out-of-gamut results are clamped to 0..1 before the curve, so they land on 0 or 255.
        v = std::clamp(v, 0.0, 1.0);
        return 255 * (v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1 / 2.4) - 0.055);
    };
    const double r = lin(p3[0]), g = lin(p3[1]), b = lin(p3[2]);
    // Rounded rows of the linear P3-to-sRGB matrix; blue adds nothing to red or green, hence no b
    // term there. For (200, 100, 50) the result is about (215, 93, 31), far enough from the input
    // for the 3-unit tolerance to tell converted from unconverted samples.
    return {enc(1.2249 * r - 0.2247 * g), enc(-0.0420 * r + 1.0419 * g),
            enc(-0.0197 * r - 0.0786 * g + 1.0979 * b)};
}

// A wide-gamut source once lost its profile without conversion in GIF and
// BMP outputs (duller colours); formats that carry the profile keep the
// samples and the profile.
TEST(Encoder, WideGamutPixelsConvertedToSrgbWhereNoProfileTravels) {
    const std::vector<uint8_t> p3 = display_p3_profile();
    const std::array<double, 3> want = p3_to_srgb({200, 100, 50});
    for (PixelLayout layout : {PixelLayout::Rgb8, PixelLayout::Rgba8, PixelLayout::Rgb16}) {
        // Filled as 8-bit RGB and then converted, so every layout holds the same colour.
        Image img = *Image::allocate(8, 8, PixelLayout::Rgb8);
        for (uint32_t y = 0; y < 8; ++y)
            for (uint32_t x = 0; x < 8; ++x) {
                uint8_t* p = img.row(y) + 3 * x;
                p[0] = 200;
                p[1] = 100;
                p[2] = 50;
            }
        Image src = *img.convert(layout);
        // The profile is attached after conversion, so each layout carries it.
        src.set_icc_profile(p3);
        for (ImageFormat f : {ImageFormat::Gif, ImageFormat::Bmp, ImageFormat::Png}) {
            SCOPED_TRACE(std::string(f.name()) + " layout " +
                         std::to_string(static_cast<int>(layout)));
            auto bytes = OutputEncoder{}.encode(src, f, std::nullopt);
            ASSERT_TRUE(bytes) << bytes.error().message();
            auto got = decoder_for(f)(*bytes);
            ASSERT_TRUE(got);
            // Of these three formats only PNG stores the profile: there the samples must stay as
            // written, while GIF and BMP must hold the converted values.
            const bool carries = f == ImageFormat::Png;
            EXPECT_EQ(!testing::read_icc(f.name(), *bytes).empty(), carries);
            const std::array<double, 3> expect =
                carries ? std::array<double, 3>{200, 100, 50} : want;
            // The picture is uniform, so the first pixel stands for all of them.
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(got->rgba[static_cast<size_t>(c)], expect[static_cast<size_t>(c)], 3)
                    << c;
        }
    }
}

// An AVIF encoding of a huge picture once ran libavif out of memory, which
// aborts the whole process: every format's need is checked against the
// budget first, and the image fails alone with a message.
TEST(Encoder, NeedAboveTheMemoryBudgetFailsTheImageWithAMessage) {
    constexpr uint64_t MiB = uint64_t{1} << 20;
    struct Case {
        ImageFormat format;
        Dimensions size;
        uint64_t budget;
        bool fits;
    };
    // The same 1000 by 1000 picture fits 32 MiB as JPEG but not as AVIF, 8 MiB is too little for
    // PNG, GIF, WebP and BMP, and 64 by 48 AVIF fits the default budget.
    const Case cases[] = {
        {ImageFormat::Avif, {64, 48}, memory::kImageBudget, true},
        {ImageFormat::Avif, {1000, 1000}, 32 * MiB, false},
        {ImageFormat::Jpeg, {1000, 1000}, 32 * MiB, true},
        {ImageFormat::Png, {1000, 1000}, 8 * MiB, false},
        {ImageFormat::Gif, {1000, 1000}, 8 * MiB, false},
        {ImageFormat::WebP, {1000, 1000}, 8 * MiB, false},
        {ImageFormat::Bmp, {1000, 1000}, 8 * MiB, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.format.name()) + " budget " + std::to_string(c.budget >> 20));
        OutputEncoder enc;
        // memory_budget replaces the default per-image limit for this encoder only.
        enc.memory_budget = c.budget;
        const Image img = testing::photo_like(c.size.width, c.size.height, PixelLayout::Rgb8);
        auto bytes = enc.encode(img, c.format, std::nullopt);
        ASSERT_EQ(bytes.has_value(), c.fits);
        if (!c.fits) {
            // Only the fixed phrases of the refusal are checked, not the figures in it.
            EXPECT_NE(bytes.error().message().find("pixels needs about"), std::string::npos)
                << bytes.error().message();
            EXPECT_NE(bytes.error().message().find("MiB one image may use"), std::string::npos);
        }
    }
    // The figures the batch uses for admission grow with the picture and
    // put AVIF far above JPEG.
    const Dimensions photo{6000, 4000};
    EXPECT_GT(memory::encode_need(photo, PixelLayout::Rgba8, ImageFormat::Avif),
              3 * memory::encode_need(photo, PixelLayout::Rgba8, ImageFormat::Jpeg));
    // The peak estimate for a source, a target size and a format is at least what decoding the
    // source needs.
    EXPECT_GE(
        memory::estimated_peak_bytes(photo, PixelLayout::Rgb8, {1200, 800}, ImageFormat::Avif),
        memory::decode_need(photo, PixelLayout::Rgb8));
    // 16000 x 11000 (a small file can claim it) to AVIF is refused at the default budget.
    EXPECT_GT(memory::encode_need({16000, 11000}, PixelLayout::Rgb8, ImageFormat::Avif),
              memory::kImageBudget);
}

// GIF keeps at most 256 exact colours losslessly and marks clear pixels with
// the transparent index; photographs are quantised with a good PSNR.
TEST(Encoder, GifPaletteAndTransparency) {
    const OutputEncoder enc;
    // 200 distinct flat colours fit in one GIF palette, so the round trip must be exact.
    Image few = testing::flat_colours(40, 30, 200, PixelLayout::Rgba8);
    testing::punch_alpha(few);
    for (uint32_t y = 0; y < few.height(); ++y)  // no half-clear pixels in GIF
        for (uint32_t x = 0; x < few.width(); ++x)
            if (few.row(y)[4 * x + 3] != 0) few.row(y)[4 * x + 3] = 255;
    // The quality 50 has no effect here, since GIF ignores quality.
    auto bytes = enc.encode(few, ImageFormat::Gif, 50);
    ASSERT_TRUE(bytes.has_value()) << bytes.error().message();
    auto got = testing::decode_gif(*bytes);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(testing::mean_abs_diff(few, *got, true), 0.0);

    const Image photo = testing::photo_like(300, 200, PixelLayout::Rgba8);
    bytes = enc.encode(photo, ImageFormat::Gif, std::nullopt);
    ASSERT_TRUE(bytes.has_value());
    got = testing::decode_gif(*bytes);
    ASSERT_TRUE(got.has_value());
    // The 300 by 200 photo has more colours than a palette holds, so it is quantised and judged by
    // PSNR.
    EXPECT_GE(testing::psnr_rgb(photo, *got), 30.0);
}

// Whether the file has several scans, plus the JFIF density unit and values.
struct JpegHeader {
    bool progressive;
    int unit, x, y;
};

JpegHeader read_jpeg_header(const std::string& bytes) {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr jerr;
    // libjpeg's standard error manager ends the process on a fatal error; only bytes the encoder
    // produced are passed in.
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    jpeg_read_header(&cinfo, TRUE);
    // jpeg_has_multiple_scans is true for progressive files; density unit 0 means no unit and 1
    // means dots per inch.
    JpegHeader h{static_cast<bool>(jpeg_has_multiple_scans(&cinfo)), cinfo.density_unit,
                 cinfo.X_density, cinfo.Y_density};
    jpeg_destroy_decompress(&cinfo);
    return h;
}

std::optional<spng_phys> read_phys(const std::string& bytes) {
    // The unique_ptr frees the context on every return path.
    std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> ctx(spng_ctx_new(0), &spng_ctx_free);
    spng_set_png_buffer(ctx.get(), bytes.data(), bytes.size());
    spng_phys phys;
    // A nonzero result means no pHYs chunk was found, reported as nullopt.
    if (spng_get_phys(ctx.get(), &phys) != 0) return std::nullopt;
    return phys;
}

TEST(Encoder, DensityWrittenForJpegAndPng) {
    struct Case {
        uint32_t dpi;
        int jpeg_density;  // 0: default header, no unit
        uint32_t png_ppm;  // 0: no pHYs chunk
    };
    // Dots per inch become pixels per metre rounded to nearest: 72 / 0.0254 = 2834.6 gives 2835
    // and 1 gives 39. JPEG's 16-bit density field stops at 65535, and the larger dpi values here
    // are stored as 65535 in both formats, so 65535 / 0.0254 gives 2580118.
    const Case cases[] = {
        {0, 0, 0},
        {1, 1, 39},
        {72, 72, 2835},
        {96, 96, 3780},
        {300, 300, 11811},
        {70000, 65535, 2580118},
        // PNG's numbers stop at 2^31 - 1: a pHYs past it was once written.
        {2147483648u, 65535, 2580118},
        {4294967295u, 65535, 2580118},
    };
    const Image img = testing::photo_like(16, 16);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dpi);
        OutputEncoder enc;
        enc.output_dpi = c.dpi;
        auto jpeg = enc.encode(img, ImageFormat::Jpeg, std::nullopt);
        ASSERT_TRUE(jpeg.has_value());
        const JpegHeader h = read_jpeg_header(*jpeg);
        // With no dpi the JPEG keeps libjpeg's default header: unit 0 and a 1:1 density.
        EXPECT_EQ(h.unit, c.jpeg_density ? 1 : 0);
        EXPECT_EQ(h.x, c.jpeg_density ? c.jpeg_density : 1);
        EXPECT_EQ(h.y, c.jpeg_density ? c.jpeg_density : 1);

        auto png = enc.encode(img, ImageFormat::Png, std::nullopt);
        ASSERT_TRUE(png.has_value());
        const auto phys = read_phys(*png);
        ASSERT_EQ(phys.has_value(), c.png_ppm != 0);
        if (phys) {
            EXPECT_EQ(phys->ppu_x, c.png_ppm);
            EXPECT_EQ(phys->ppu_y, c.png_ppm);
            // pHYs unit 1 is the metre.
            EXPECT_EQ(phys->unit_specifier, 1);
        }
        // WebP, GIF and BMP carry no density: their bytes do not change.
        // (TIFF states one always; TiffOutputs tests it.)
        OutputEncoder plain;
        // Matching a default encoder shows output_dpi leaves these formats' bytes alone.
        for (ImageFormat f : {ImageFormat::WebP, ImageFormat::Gif, ImageFormat::Bmp})
            EXPECT_EQ(*enc.encode(img, f, std::nullopt), *plain.encode(img, f, std::nullopt));
    }
}

// Progressive scans whether the flag is set or not; absent quality is 85; 0
// is accepted; higher quality gives a closer picture.
TEST(Encoder, JpegProgressiveAndQuality) {
    const Image img = testing::photo_like(64, 48);
    for (bool flag : {false, true}) {
        OutputEncoder enc;
        enc.progressive_jpeg = flag;
        auto bytes = enc.encode(img, ImageFormat::Jpeg, std::nullopt);
        ASSERT_TRUE(bytes.has_value());
        // Both flag values must give a multi-scan file.
        EXPECT_TRUE(read_jpeg_header(*bytes).progressive) << flag;
    }
    const OutputEncoder enc;
    // Asking for 85 explicitly must reproduce the default bytes exactly.
    EXPECT_EQ(*enc.encode(img, ImageFormat::Jpeg, std::nullopt),
              *enc.encode(img, ImageFormat::Jpeg, 85));
    const Image want = *img.to_rgba8();
    // Starts far above any real error so quality 0 passes; each later quality must then beat the
    // one before.
    double last = 1e9;
    for (uint8_t q : {0, 30, 90, 100}) {
        auto bytes = enc.encode(img, ImageFormat::Jpeg, q);
        ASSERT_TRUE(bytes.has_value()) << int{q};
        const double err = testing::mean_abs_diff(want, *testing::decode_jpeg(*bytes), false);
        EXPECT_LT(err, last) << int{q};
        last = err;
    }
}

// Quality and speed outside the encoders' ranges are brought into them.
TEST(Encoder, QualityDefaultsAndClamps) {
    const Image img = testing::photo_like(24, 24);
    OutputEncoder enc;
    // PNG: absent is level 3, 0 acts as 1 and anything above 12 as 12.
    EXPECT_EQ(*enc.encode(img, ImageFormat::Png, std::nullopt),
              *enc.encode(img, ImageFormat::Png, 3));
    EXPECT_EQ(*enc.encode(img, ImageFormat::Png, 0), *enc.encode(img, ImageFormat::Png, 1));
    EXPECT_EQ(*enc.encode(img, ImageFormat::Png, 200), *enc.encode(img, ImageFormat::Png, 12));
    // WebP defaults to 85 and clamps 180 to 100.
    EXPECT_EQ(*enc.encode(img, ImageFormat::WebP, std::nullopt),
              *enc.encode(img, ImageFormat::WebP, 85));
    EXPECT_EQ(*enc.encode(img, ImageFormat::WebP, 180), *enc.encode(img, ImageFormat::WebP, 100));
    // AVIF defaults to 63, clamps 255 to 100 and still encodes at 0.
    EXPECT_EQ(*enc.encode(img, ImageFormat::Avif, std::nullopt),
              *enc.encode(img, ImageFormat::Avif, 63));
    EXPECT_EQ(*enc.encode(img, ImageFormat::Avif, 255), *enc.encode(img, ImageFormat::Avif, 100));
    EXPECT_TRUE(enc.encode(img, ImageFormat::Avif, 0).has_value());
    // GIF, TIFF and BMP ignore the quality.
    for (ImageFormat f : {ImageFormat::Gif, ImageFormat::Tiff, ImageFormat::Bmp})
        EXPECT_EQ(*enc.encode(img, f, 1), *enc.encode(img, f, 99));
    const std::string base = *enc.encode(img, ImageFormat::Avif, 50);
    // Speeds 0 and 14 both give a file that decodes.
    for (uint8_t speed : {0, 14}) {
        enc.avif_speed = speed;
        auto bytes = enc.encode(img, ImageFormat::Avif, 50);
        ASSERT_TRUE(bytes.has_value()) << int{speed};
        EXPECT_TRUE(testing::decode_avif(*bytes).has_value());
    }
    enc.avif_speed = 14;
    OutputEncoder ten;
    ten.avif_speed = 10;
    // Speed 14 writes the same bytes as 10, so speeds above 10 are brought down to 10.
    EXPECT_EQ(*enc.encode(img, ImageFormat::Avif, 50), *ten.encode(img, ImageFormat::Avif, 50));
}

// AVIF halves chroma below the full-chroma quality and keeps it from there
// up; an encoder with many threads writes the same picture as one with a
// single thread.
TEST(Encoder, AvifChromaByQualityAndThreadedPictures) {
    struct Case {
        int quality;
        uint32_t threads;
        avifPixelFormat chroma;
        double min_psnr;
    };
    // full is the lowest quality with full chroma: full − 1 still gives 4:2:0 and full gives
    // 4:4:4. The PSNR floors rise with quality.
    const int full = codecs::kAvifFullChromaQuality;
    const Case cases[] = {
        {63, 1, AVIF_PIXEL_FORMAT_YUV420, 30},   {full - 1, 1, AVIF_PIXEL_FORMAT_YUV420, 34},
        {full, 1, AVIF_PIXEL_FORMAT_YUV444, 40}, {100, 1, AVIF_PIXEL_FORMAT_YUV444, 45},
        {63, 4, AVIF_PIXEL_FORMAT_YUV420, 30},   {63, 8, AVIF_PIXEL_FORMAT_YUV420, 30},
    };
    // Each case runs on this RGB photo and on an RGBA copy with punched alpha.
    const Image rgb = testing::photo_like(640, 544);
    Image rgba = *rgb.to_rgba8();
    testing::punch_alpha(rgba);
    for (const Case& c : cases) {
        for (const Image* input : std::array<const Image*, 2>{&rgb, &rgba}) {
            SCOPED_TRACE("quality " + std::to_string(c.quality) + ", " + std::to_string(c.threads) +
                         " threads, layout " + std::to_string(static_cast<int>(input->layout())));
            OutputEncoder enc;
            // The 4 and 8 thread cases must give the same chroma and reach the same PSNR floor as
            // one thread at quality 63.
            enc.avif_threads = c.threads;
            auto bytes = enc.encode(*input, ImageFormat::Avif, static_cast<uint8_t>(c.quality));
            ASSERT_TRUE(bytes.has_value()) << bytes.error().message();
            EXPECT_EQ(testing::avif_chroma(*bytes), c.chroma);
            auto got = testing::decode_avif(*bytes);
            ASSERT_TRUE(got.has_value());
            const Image want = *input->to_rgba8();
            EXPECT_GE(testing::psnr_rgb(want, *got), c.min_psnr);
            if (input == &rgba) {
                // For the transparent input alpha joins the mean error as well, bounded at 4.
                EXPECT_LE(testing::mean_abs_diff(want, *got, true), 4.0);
            }
        }
    }
}

TEST(Encoder, RefusalsCarryTheirOperation) {
    struct Case {
        ImageFormat format;
        uint32_t width;
        std::string operation;
    };
    // Each one-row image is one pixel past the format's width limit: 65500 for JPEG, 16383 for
    // WebP and 65535 for GIF.
    const Case cases[] = {
        {ImageFormat::Jpeg, 65501, "jpeg_encode"},
        {ImageFormat::WebP, 16384, "webp_encode"},
        {ImageFormat::Gif, 65536, "encode"},
    };
    const OutputEncoder enc;
    for (const Case& c : cases) {
        const Image img = *Image::allocate_zeroed(c.width, 1, PixelLayout::Rgb8);
        auto r = enc.encode(img, c.format, std::nullopt);
        ASSERT_FALSE(r.has_value()) << c.operation;
        // A null pointer means the refusal arrived as another error kind than Processing.
        const auto* p = r.error().get_if<ZintavelError::Processing>();
        ASSERT_NE(p, nullptr);
        // The operation names the step that refused; GIF reports the generic encode.
        EXPECT_EQ(p->operation, c.operation);
        EXPECT_FALSE(p->message.empty());
    }
}

// The colour profile reaches every format that can hold one, whenever it
// describes the samples written; GIF and BMP cannot hold one.
TEST(Encoder, ColourProfileCarried) {
    // The two profiles differ only in the colour space they name, RGB or gray.
    const auto rgb_icc = testing::fake_icc("RGB ");
    const auto gray_icc = testing::fake_icc("GRAY");
    struct Case {
        PixelLayout layout;
        const std::vector<uint8_t>* icc;
        std::vector<ImageFormat> carried;
    };
    const Case cases[] = {
        {PixelLayout::Rgb8,
         &rgb_icc,
         {ImageFormat::Jpeg, ImageFormat::Png, ImageFormat::WebP, ImageFormat::Avif,
          ImageFormat::Tiff}},
        {PixelLayout::Rgba8,
         &rgb_icc,
         {ImageFormat::Jpeg, ImageFormat::Png, ImageFormat::WebP, ImageFormat::Avif,
          ImageFormat::Tiff}},
        // Gray samples only where the format writes them as gray.
        {PixelLayout::Gray8, &gray_icc, {ImageFormat::Jpeg, ImageFormat::Png, ImageFormat::Tiff}},
    };
    const OutputEncoder enc;
    for (const Case& c : cases) {
        Image img = testing::photo_like(30, 20, c.layout);
        img.set_icc_profile(*c.icc);
        for (ImageFormat f : ImageFormat::all()) {
            SCOPED_TRACE(std::string(f.name()) + " layout " +
                         std::to_string(static_cast<int>(c.layout)));
            auto bytes = enc.encode(img, f, std::nullopt);
            ASSERT_TRUE(bytes.has_value()) << bytes.error().message();
            // Formats not in carried must write no profile at all, checked as an empty vector.
            const bool carried = std::ranges::find(c.carried, f) != c.carried.end();
            EXPECT_EQ(testing::read_icc(f.name(), *bytes),
                      carried ? *c.icc : std::vector<uint8_t>());
        }
    }
}

// A colour image whose pixels happen to be gray keeps its RGB profile, so
// the PNG must not be written as gray.
TEST(Encoder, PngWithColourProfileStaysColour) {
    // Converted from gray, so all three channels are equal while the layout and the RGB profile
    // say colour.
    Image img = *testing::photo_like(30, 20, PixelLayout::Gray8).convert(PixelLayout::Rgb8);
    const auto icc = testing::fake_icc("RGB ");
    img.set_icc_profile(icc);
    auto bytes = OutputEncoder().encode(img, ImageFormat::Png, 12);
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(testing::read_icc("Png", *bytes), icc);
    // Byte 25 is the colour type in the PNG IHDR chunk, after the 8-byte signature, the chunk
    // length and type, width, height and bit depth; 2, 3 and 6 are truecolour, palette and
    // truecolour with alpha, while the gray types 0 and 4 fail.
    const int colour_type = static_cast<uint8_t>((*bytes)[25]);
    EXPECT_TRUE(colour_type == 2 || colour_type == 3 || colour_type == 6) << colour_type;
    auto got = testing::decode_png(*bytes);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(testing::mean_abs_diff(*img.to_rgba8(), *got, true), 0.0);
}

// A resized photo (always RGBA) once gained a dead alpha channel in TIFF
// and BMP outputs: four samples with unassociated alpha, a 32-bit BMP, and
// a gray one written as colour. The channels written are those in use.
TEST(Encoder, TiffAndBmpWriteOnlyTheChannelsInUse) {
    const auto resized = [](PixelLayout source) {
        // Halves a 122 by 94 photo to width 61 with Lanczos3.
        return *resize_image_with_algorithm(testing::photo_like(122, 94, source),
                                            ResizeConfig::ByWidth{61}, ResizeAlgorithm::Lanczos3);
    };
    const auto converted = [](PixelLayout layout, bool transparent) {
        Image rgba = testing::photo_like(61, 47, PixelLayout::Rgba8);
        if (transparent) testing::punch_alpha(rgba);
        return *rgba.convert(layout);
    };
    // The image is taken by value, so the profile goes on a copy.
    const auto with_rgb_profile = [](Image img) {
        img.set_icc_profile(testing::fake_icc("RGB "));
        return img;
    };
    struct Case {
        const char* name;
        Image image;
        uint16_t samples;  // TIFF samples per pixel, alpha included
        bool alpha;
        int bmp_bits;  // 0: the case is for TIFF alone
    };
    const Case cases[] = {
        {"resized colour", resized(PixelLayout::Rgb8), 3, false, 24},
        {"resized gray", resized(PixelLayout::Gray8), 1, false, 8},
        {"gray pixels, colour profile", with_rgb_profile(resized(PixelLayout::Gray8)), 3, false, 0},
        {"transparent RGBA", converted(PixelLayout::Rgba8, true), 4, true, 32},
        {"opaque gray and alpha", converted(PixelLayout::GrayAlpha8, false), 1, false, 8},
        {"transparent gray and alpha", converted(PixelLayout::GrayAlpha8, true), 2, true, 32},
        {"opaque 16-bit RGBA", converted(PixelLayout::Rgba16, false), 3, false, 24},
        {"opaque float RGBA", converted(PixelLayout::RgbaF32, false), 3, false, 24},
        {"RGB", converted(PixelLayout::Rgb8, false), 3, false, 24},
        {"gray", converted(PixelLayout::Gray8, false), 1, false, 8},
    };
    const OutputEncoder enc;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Image want = *c.image.to_rgba8();
        // Float layouts, 4 bytes per channel, are checked only as BMP.
        if (bytes_per_channel(c.image.layout()) != 4) {
            auto tiff = enc.encode(c.image, ImageFormat::Tiff, std::nullopt);
            ASSERT_TRUE(tiff.has_value()) << tiff.error().message();
            const auto samples = testing::tiff_samples(*tiff);
            ASSERT_TRUE(samples);
            EXPECT_EQ(samples->per_pixel, c.samples);
            EXPECT_EQ(samples->extra, c.alpha ? 1 : 0);
            EXPECT_EQ(samples->photometric,
                      c.samples <= 2 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
            const auto got = testing::decode_tiff(*tiff);
            ASSERT_TRUE(got);
            EXPECT_EQ(testing::mean_abs_diff(want, *got, true), 0.0);
        }
        if (c.bmp_bits == 0) continue;
        auto bmp = enc.encode(c.image, ImageFormat::Bmp, std::nullopt);
        ASSERT_TRUE(bmp.has_value()) << bmp.error().message();
        // Offset 28 holds the bits-per-pixel field of the BMP info header; its low byte is enough
        // for 8, 24 and 32.
        EXPECT_EQ(static_cast<uint8_t>((*bmp)[28]), c.bmp_bits);
        // The V4 header only where alpha is written.
        EXPECT_EQ(static_cast<uint8_t>((*bmp)[14]), c.alpha ? 108 : 40);
        const auto got = testing::decode_bmp(*bmp);
        ASSERT_TRUE(got);
        EXPECT_EQ(testing::mean_abs_diff(want, *got, true), 0.0);
    }
}

// SetUp makes a private temporary folder for each test and TearDown deletes it with everything
// written into it.
class EncodeToFile : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "zintavel-enc-XXXXXX").string();
        dir_ = fs::path(::mkdtemp(tmpl.data()));
    }
    void TearDown() override { fs::remove_all(dir_); }
    // Reads the whole file in binary mode, for byte-exact comparison with encode.
    static std::string slurp(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    fs::path dir_;
};

TEST_F(EncodeToFile, WritesCreatesFoldersAndReplacesClaims) {
    const OutputEncoder enc;
    const Image img = testing::photo_like(20, 10);
    // Folders a and b do not exist yet; encode_to_file must create them.
    const fs::path out = dir_ / "a" / "b" / "photo.png";
    ASSERT_TRUE(enc.encode_to_file(img, out, ImageFormat::Png, std::nullopt).has_value());
    // The file holds exactly the bytes encode returns for the same arguments.
    EXPECT_EQ(slurp(out), *enc.encode(img, ImageFormat::Png, std::nullopt));

    // A one-byte claim left by the collision rule is replaced.
    const fs::path claim = dir_ / "photo_1.jpg";
    std::ofstream(claim) << "x";
    ASSERT_TRUE(enc.encode_to_file(img, claim, ImageFormat::Jpeg, 80).has_value());
    EXPECT_EQ(slurp(claim), *enc.encode(img, ImageFormat::Jpeg, 80));
    // Nothing but the outputs is left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2);
}

// A failing encoding touches nothing: no folder, an existing file unchanged.
TEST_F(EncodeToFile, FailedEncodingTouchesNothing) {
    const OutputEncoder enc;
    // 16384 is past WebP's width limit, so the encoding fails.
    const Image wide = *Image::allocate_zeroed(16384, 1, PixelLayout::Rgb8);
    const fs::path nested = dir_ / "new" / "x.webp";
    EXPECT_FALSE(enc.encode_to_file(wide, nested, ImageFormat::WebP, std::nullopt).has_value());
    // No folder appears, so folders are created only after an encoding succeeds.
    EXPECT_FALSE(fs::exists(dir_ / "new"));

    const fs::path existing = dir_ / "keep.webp";
    std::ofstream(existing) << "original";
    EXPECT_FALSE(enc.encode_to_file(wide, existing, ImageFormat::WebP, std::nullopt).has_value());
    EXPECT_EQ(slurp(existing), "original");
}

TEST_F(EncodeToFile, SystemFailuresAreIo) {
    const OutputEncoder enc;
    const Image img = testing::photo_like(8, 8);
    // A regular file stands where a folder is needed, so creating dir_/file/sub fails in the
    // operating system and must be reported as Io.
    std::ofstream(dir_ / "file") << "x";
    auto r = enc.encode_to_file(img, dir_ / "file" / "sub" / "x.bmp", ImageFormat::Bmp, {});
    ASSERT_FALSE(r.has_value());
    EXPECT_TRUE(r.error().is<ZintavelError::Io>());
    // Root ignores directory permissions, so the read-only case runs only for other users.
    if (::geteuid() != 0) {
        fs::create_directory(dir_ / "ro");
        ::chmod((dir_ / "ro").c_str(), 0555);
        r = enc.encode_to_file(img, dir_ / "ro" / "x.bmp", ImageFormat::Bmp, {});
        ASSERT_FALSE(r.has_value());
        // The whole message, the OS error number included, must match.
        EXPECT_EQ(r.error().message(), "I/O error: Permission denied (os error 13)");
        ::chmod((dir_ / "ro").c_str(), 0755);
    }
}

}  // namespace
}  // namespace zintavel
