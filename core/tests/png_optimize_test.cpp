/*
 * Checks the PNG helpers: the splice that rewrites pHYs density chunks in a raw stream, the dpi to
 * pixels-per-metre conversion, and the optimiser reached from pixels, from an existing stream and
 * through OutputEncoder. Streams are built by hand with the local chunk helpers, which compute
 * their own CRCs, so the expected bytes do not depend on the code under test. A plain libspng
 * encoding of each fixture is the baseline: optimised output is measured against it for size and,
 * after decoding, for identical pixels.
 */
#include <gtest/gtest.h>
#include <spng.h>

#include <memory>

#include "encoder_test_util.hpp"
#include "image/codecs/codecs.hpp"
#include "image/encoder.hpp"

namespace zintavel::codecs {
namespace {

// Bitwise CRC-32, independent of the library the code uses.
uint32_t crc32_ref(std::string_view s) {
    // Starts from all ones and is inverted on return, the usual CRC-32 framing.
    uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : s) {
        c ^= b;
        // Eight shifts per byte, low bit first; 0u - (c & 1u) is all ones when the low bit is set
        // and zero otherwise, so the polynomial is folded in only then, without a branch.
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

// Writes v as four big-endian bytes, the order PNG uses for chunk lengths, CRCs and pHYs values;
// 300 gives 00 00 01 2C.
std::string be32(uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
            static_cast<char>(v)};
}

// One PNG chunk: a 4-byte data length, the type, the data, then a CRC over type plus data but not
// the length, so an empty IEND is 12 bytes.
std::string chunk(std::string_view type, std::string_view data) {
    std::string body = std::string(type) + std::string(data);
    return be32(static_cast<uint32_t>(data.size())) + body + be32(crc32_ref(body));
}

// The eight-byte PNG signature that opens every well-formed case below.
const std::string kSig("\x89PNG\r\n\x1a\n", 8);

// pHYs data of 9 bytes: equal horizontal and vertical densities and unit byte 1, which PNG defines
// as the metre.
std::string phys(uint32_t ppm) {
    return chunk("pHYs", be32(ppm) + be32(ppm) + std::string(1, '\1'));
}

// Every case splices at 300 dpi, which becomes 11811 pixels per metre, so any inserted density is
// phys(11811).
TEST(PngDensitySplice, ChunkWalk) {
    const std::string ihdr = chunk("IHDR", std::string(13, '\0'));
    const std::string idat = chunk("IDAT", "abc");
    const std::string idat2 = chunk("IDAT", "de");
    const std::string iend = chunk("IEND", "");
    struct Case {
        const char* name;
        std::string in;
        std::string want;
    };
    // One density goes just before the first IDAT only, an existing pHYs is dropped wherever it
    // sits, nothing is inserted when no IDAT is reached, and a stream too short for a signature
    // passes through unchanged. Once a chunk's stated length runs past the end, including
    // 0xFFFFFFFF, the walk stops and the rest is copied verbatim with no density, even though that
    // chunk's type reads IDAT; bytes after the last whole chunk are copied too.
    const Case cases[] = {
        {"placed before the first IDAT", kSig + ihdr + idat + idat2 + iend,
         kSig + ihdr + phys(11811) + idat + idat2 + iend},
        {"old density dropped wherever it is", kSig + ihdr + phys(5) + idat + phys(7) + iend,
         kSig + ihdr + phys(11811) + idat + iend},
        {"no IDAT, no density", kSig + ihdr + phys(5) + iend, kSig + ihdr + iend},
        {"short stream unchanged", std::string("\x89PNG"), std::string("\x89PNG")},
        {"signature only", kSig, kSig},
        {"walk stops at a chunk past the end", kSig + ihdr + be32(1000) + "IDATxyz",
         kSig + ihdr + be32(1000) + "IDATxyz"},
        {"tail after the walk copied", kSig + ihdr + idat + "tail",
         kSig + ihdr + phys(11811) + idat + "tail"},
        {"length overflow stops the walk", kSig + ihdr + be32(0xFFFFFFFFu) + "IDAT" + idat,
         kSig + ihdr + be32(0xFFFFFFFFu) + "IDAT" + idat},
    };
    for (const Case& c : cases)
        EXPECT_EQ(png_splice_density(c.in, 300), c.want) << c.name;
}

// Rounds dpi / 0.0254 to nearest: 1 gives 39.37 → 39, 72 gives 2834.6 → 2835, 96 gives 3779.5 →
// 3780. From 65535 upwards every input gives 2580118, the value for 65535, so huge dpi values are
// clamped rather than wrapped.
TEST(PngDensitySplice, PixelsPerMetre) {
    const std::pair<uint32_t, uint32_t> cases[] = {
        {0, 0},
        {1, 39},
        {72, 2835},
        {96, 3780},
        {300, 11811},
        {65535, 2580118},
        {65536, 2580118},
        {54546085, 2580118},
        {2147483648u, 2580118},
        {4294967295u, 2580118},
    };
    for (auto [dpi, ppm] : cases)
        EXPECT_EQ(dpi_to_pixels_per_metre(dpi), ppm) << dpi;
}

// Plain libspng encoding at its default settings: what the optimiser must beat.
std::string plain_png(const Image& rgba) {
    // The unique_ptr with spng_ctx_free as deleter releases the context on every return path.
    std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> ctx(spng_ctx_new(SPNG_CTX_ENCODER),
                                                            &spng_ctx_free);
    // Encoding into libspng's own buffer lets spng_get_png_buffer hand back the finished bytes.
    spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
    // 8 bits per sample RGBA; the three zeros pick the default compression and filter methods and
    // no interlacing.
    spng_ihdr ihdr{rgba.width(), rgba.height(), 8, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, 0, 0, 0};
    spng_set_ihdr(ctx.get(), &ihdr);
    spng_encode_image(ctx.get(), rgba.data(), rgba.size_bytes(), SPNG_FMT_PNG,
                      SPNG_ENCODE_FINALIZE);
    size_t size;
    int err;
    // The buffer belongs to the caller once returned, so it is copied into the string and then
    // released with std::free.
    void* buf = spng_get_png_buffer(ctx.get(), &size, &err);
    std::string out(static_cast<const char*>(buf), size);
    std::free(buf);
    return out;
}

// One optimiser input: a name for trace output, the image in its own layout, and whether the
// level-12 result must be no larger than plain_png.
struct Fixture {
    const char* name;
    Image image;  // any 8-bit layout
    // libdeflate stores inputs of a few bytes uncompressed, a few bytes
    // larger than zlib's fixed-code block.
    bool beats_plain = true;
};

std::vector<Fixture> fixtures() {
    std::vector<Fixture> out;
    out.push_back({"photo", testing::photo_like(97, 61, PixelLayout::Rgba8)});
    Image alpha = testing::photo_like(97, 61, PixelLayout::Rgba8);
    testing::punch_alpha(alpha);
    out.push_back({"photo with alpha", std::move(alpha)});
    // The gray photo is expanded to RGBA first, while "4 grays" keeps Gray8, so both layouts reach
    // the optimiser.
    out.push_back({"gray photo", *testing::photo_like(80, 50, PixelLayout::Gray8).to_rgba8()});
    out.push_back({"200 colours", testing::flat_colours(64, 64, 200, PixelLayout::Rgba8)});
    out.push_back({"3 colours", testing::flat_colours(33, 17, 3, PixelLayout::Rgba8)});
    out.push_back({"4 grays", testing::flat_colours(50, 9, 4, PixelLayout::Gray8)});
    // Pixels with (x + y) % 3 == 0 get alpha 0 at byte 4 * x + 3 of their RGBA row; their colour
    // bytes stay as they were.
    Image keyed = testing::photo_like(40, 40, PixelLayout::Rgba8);
    for (uint32_t y = 0; y < 40; ++y)  // binary alpha, clear pixels with stray colours
        for (uint32_t x = 0; x < 40; ++x)
            if ((x + y) % 3 == 0) keyed.row(y)[4 * x + 3] = 0;
    out.push_back({"binary alpha", std::move(keyed)});
    // The only fixture exempt from beating plain_png, for the reason given on beats_plain.
    out.push_back({"one pixel", testing::flat_colours(1, 1, 1, PixelLayout::Rgba8), false});
    out.push_back({"one column", testing::photo_like(1, 300, PixelLayout::Rgba8)});
    return out;
}

// Lossless at every level, from pixels and from a stream; never larger than
// its input stream; the highest level beats a plain default encoding and the
// lowest level.
TEST(PngOptimize, LosslessAndSmaller) {
    for (const Fixture& f : fixtures()) {
        // Pixels are compared against an RGBA copy whatever the fixture's layout, while the
        // optimiser itself gets the original image.
        const Image rgba = *f.image.to_rgba8();
        const std::string plain = plain_png(rgba);
        // Level-1 size, kept so level 12 can be required to be no larger; this relies on level 1
        // coming first in the list.
        size_t level1 = 0;
        for (int level : {1, 3, 5, 9, 12}) {
            SCOPED_TRACE(std::string(f.name) + " level " + std::to_string(level));
            auto out = png_optimize_image(f.image, {}, {level});
            ASSERT_TRUE(out.has_value()) << out.error().message();
            auto got = testing::decode_png(*out);
            ASSERT_TRUE(got.has_value());
            ASSERT_EQ(got->width, rgba.width());
            EXPECT_EQ(testing::mean_abs_diff(rgba, *got, true), 0.0);
            // A zero mean absolute difference above is the lossless check; the sizes are only
            // compared at levels 1 and 12.
            if (level == 1) level1 = out->size();
            if (level == 12) {
                EXPECT_LE(out->size(), level1);
                if (f.beats_plain) {
                    EXPECT_LE(out->size(), plain.size());
                }
            }
        }
        // From a stream: the same pixels, never a larger stream.
        auto again = png_optimize(plain, {1});
        ASSERT_TRUE(again.has_value());
        EXPECT_LE(again->size(), plain.size()) << f.name;
        EXPECT_EQ(testing::mean_abs_diff(rgba, *testing::decode_png(*again), true), 0.0);
    }
}

// The encoder optimises its pixels directly; that must give the very file the
// longer route gives: a plain stream, the density splice, then the optimiser.
TEST(PngOptimize, EncoderMatchesStreamRoute) {
    OutputEncoder enc;
    // Must equal the 300 given to png_splice_density below, since the stream route carries its
    // density only through that splice.
    enc.output_dpi = 300;
    for (const Fixture& f : fixtures()) {
        const std::string spliced = png_splice_density(plain_png(*f.image.to_rgba8()), 300);
        auto via_stream = png_optimize(spliced, {3});
        ASSERT_TRUE(via_stream.has_value());
        // When the optimiser hands back the spliced stream itself, the two routes are not compared
        // for that fixture.
        if (*via_stream == spliced) continue;  // nothing smaller was found
        // Both sides use level 3, and the files must be byte-for-byte equal, not merely decode
        // alike.
        EXPECT_EQ(*enc.encode(f.image, ImageFormat::Png, 3), *via_stream) << f.name;
    }
}

TEST(PngOptimize, KeepsDisplayChunksOnly) {
    const Image img = testing::photo_like(20, 20, PixelLayout::Rgba8);
    // Offset 33 is the 8 signature bytes plus the 25-byte IHDR chunk (4 length, 4 type, 13 data, 4
    // CRC), so the inserted chunks sit right after IHDR.
    std::string plain = plain_png(img);
    // Put a density, a gamma and a text chunk after IHDR.
    const size_t after_ihdr = 8 + 25;
    plain.insert(after_ihdr, phys(2835) + chunk("gAMA", be32(45455)) +
                                 chunk("tEXt", std::string("Comment\0hello", 13)));
    auto out = png_optimize(plain, {3});
    ASSERT_TRUE(out.has_value());
    // Density and gamma must come out byte-identical, while the text chunk is removed entirely.
    EXPECT_NE(out->find(phys(2835)), std::string::npos);
    EXPECT_NE(out->find(chunk("gAMA", be32(45455))), std::string::npos);
    EXPECT_EQ(out->find("tEXt"), std::string::npos);
}

TEST(PngOptimize, BrokenStreamIsAProcessingError) {
    // Empty input, text that is not PNG, and a valid PNG cut to its first 60 bytes must each fail
    // rather than yield a stream.
    for (std::string in :
         {std::string(), std::string("not a png at all"),
          plain_png(testing::photo_like(9, 9, PixelLayout::Rgba8)).substr(0, 60)}) {
        auto out = png_optimize(in, {3});
        ASSERT_FALSE(out.has_value());
        // The failure must be the Processing variant naming png_optimize as its operation, with
        // some message.
        const auto* p = out.error().get_if<ZintavelError::Processing>();
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->operation, "png_optimize");
        EXPECT_FALSE(p->message.empty());
    }
}

}  // namespace
}  // namespace zintavel::codecs
