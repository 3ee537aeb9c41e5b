/*
 * Checks the BMP decoder through ImageLoader by building BMP files in memory with the fixtures,
 * decoding them and comparing the result byte by byte with an expected image. A BmpSpec picks the
 * header size, depth, compression, masks, palette, row order and profile, and build_bmp puts it in
 * front of pixel bytes from pack_direct or pack_indices. Three groups cover valid header variants,
 * depths and row orders, run-length streams, and damaged files that must fail with an exact
 * message.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "codec_fixtures.hpp"
#include "image/loader.hpp"

namespace zintavel {
namespace {

using fixtures::BmpSpec;
using fixtures::build_bmp;
using fixtures::Bytes;
using fixtures::pack_direct;
using fixtures::pack_indices;
using fixtures::Rgb;

// Expands palette indices, in row-major order with the top row first, into an Rgb8 image by
// copying each index's three palette bytes; every index must be below pal.size().
Image from_palette(const std::vector<uint8_t>& idx, int32_t w, int32_t h,
                   const std::vector<Rgb>& pal) {
    auto img =
        *Image::allocate(static_cast<uint32_t>(w), static_cast<uint32_t>(h), PixelLayout::Rgb8);
    for (size_t i = 0; i < idx.size(); ++i)
        std::memcpy(img.data() + i * 3, pal[idx[i]].data(), 3);
    return img;
}

// Only 0 and 255 per channel: exact in every bit-field depth.
Image two_level(uint32_t w, uint32_t h, PixelLayout l) {
    // Each byte becomes 255 when its 0x40 bit is set and 0 otherwise, so 0x4A gives 255 and 0x3F
    // gives 0; these two levels survive the narrow 4-, 5- and 6-bit channels exactly, where other
    // values would be rounded.
    Image img = fixtures::pattern(w, h, l);
    for (size_t i = 0; i < img.size_bytes(); ++i)
        img.data()[i] = img.data()[i] & 0x40 ? 255 : 0;
    return img;
}

Result<Image> decode(const Bytes& b) {
    // The name "in.bmp" is what the hostile-file test expects inside every error message.
    return ImageLoader{}.decode(b, ImageFormat::Bmp, "in.bmp");
}

TEST(BmpDecoder, HeaderVariantsDepthsAndRowOrders) {
    const std::vector<Rgb> pal = {{0, 0, 0},    {255, 0, 0}, {0, 200, 0},   {10, 20, 250},
                                  {90, 90, 90}, {1, 2, 3},   {200, 100, 0}, {7, 7, 7}};
    std::vector<uint8_t> idx;
    // Index (i * 5) % 8 steps through 0, 5, 2, 7, 4, 1, 6, 3, so each of the eight palette entries
    // is used across the 36 pixels of the 9x4 image.
    for (int i = 0; i < 9 * 4; ++i)
        idx.push_back(static_cast<uint8_t>((i * 5) % 8));
    std::vector<uint8_t> bilevel;
    // Only the low bit is kept, so the 1-bit case needs a two-entry palette.
    for (uint8_t i : idx)
        bilevel.push_back(i & 1);
    const std::vector<Rgb> two = {pal[0], pal[1]};
    const Image rgb = fixtures::pattern(9, 4, PixelLayout::Rgb8);
    const Image rgba = fixtures::pattern(9, 4, PixelLayout::Rgba8);
    const Image rgb2 = two_level(9, 4, PixelLayout::Rgb8);
    const Image rgba2 = two_level(9, 4, PixelLayout::Rgba8);
    // m32 puts red, green and blue in the low three bytes and leaves the top byte as padding; m32a
    // adds alpha in the low byte and shifts the colours up.
    const std::vector<uint32_t> m32 = {0xFF0000, 0xFF00, 0xFF};
    const std::vector<uint32_t> m32a = {0xFF000000, 0xFF0000, 0xFF00, 0xFF};
    const std::vector<uint32_t> m555 = {0x7C00, 0x3E0, 0x1F};
    const std::vector<uint32_t> m565 = {0xF800, 0x7E0, 0x1F};
    const Bytes icc = fixtures::fake_icc("RGB ");

    struct Case {
        const char* name;
        BmpSpec spec;
        Bytes pixels;
        const Image* want;
        // Holds the expected image when a case builds its own; otherwise want points at one of the
        // shared images above.
        std::optional<Image> owned = std::nullopt;
    };
    std::vector<Case> cases;
    cases.push_back({"info 24 bottom-up", {}, pack_direct(rgb, 24, {}, false), &rgb});
    cases.push_back({"info 24 top-down", {.top_down = true}, pack_direct(rgb, 24, {}, true), &rgb});
    cases.push_back({"core 8-bit palette",
                     {.dib = 12, .bits = 8, .palette = pal},
                     pack_indices(idx, 9, 4, 8, false),
                     nullptr,
                     from_palette(idx, 9, 4, pal)});
    cases.push_back({"info 4-bit palette",
                     {.bits = 4, .palette = pal},
                     pack_indices(idx, 9, 4, 4, false),
                     nullptr,
                     from_palette(idx, 9, 4, pal)});
    cases.push_back({"info 1-bit palette",
                     {.bits = 1, .palette = two},
                     pack_indices(bilevel, 9, 4, 1, false),
                     nullptr,
                     from_palette(bilevel, 9, 4, two)});
    cases.push_back({"info 8-bit, colours used",
                     {.bits = 8, .colours_used = 8, .palette = pal},
                     pack_indices(idx, 9, 4, 8, true),
                     nullptr,
                     from_palette(idx, 9, 4, pal)});
    // Stored top-down to match pack_indices being given true for this case, so a palette image
    // with an explicit colour count is also read in top-down order.
    cases.back().spec.top_down = true;
    cases.push_back({"info 32 default, padding byte ignored",
                     {.bits = 32},
                     pack_direct(rgb, 32, m32, false),
                     &rgb});
    cases.push_back(
        {"info 16 default 5-5-5", {.bits = 16}, pack_direct(rgb2, 16, m555, false), &rgb2});
    cases.push_back({"info 16 bit fields 5-6-5",
                     {.bits = 16, .compression = 3, .masks = m565},
                     pack_direct(rgb2, 16, m565, false),
                     &rgb2});
    cases.push_back({"info 32 alpha bit fields",
                     {.bits = 32, .compression = 6, .masks = m32a},
                     pack_direct(rgba, 32, m32a, false),
                     &rgba});
    cases.push_back({"v4 32 bit fields with alpha",
                     {.dib = 108, .bits = 32, .compression = 3, .masks = m32a},
                     pack_direct(rgba, 32, m32a, false),
                     &rgba});
    cases.push_back(
        {"v5 16 bit fields with alpha",
         {.dib = 124, .bits = 16, .compression = 3, .masks = {0xF00, 0xF0, 0xF, 0xF000}},
         pack_direct(rgba2, 16, {0xF00, 0xF0, 0xF, 0xF000}, false),
         &rgba2});
    // OS/2 2.x headers (64 bytes) once failed as an unknown header size.
    cases.push_back({"os2 2.x 8-bit palette",
                     {.dib = 64, .bits = 8, .palette = pal},
                     pack_indices(idx, 9, 4, 8, false),
                     nullptr,
                     from_palette(idx, 9, 4, pal)});
    cases.push_back({"os2 2.x 24", {.dib = 64}, pack_direct(rgb, 24, {}, false), &rgb});
    cases.push_back(
        {"v5 with profile", {.dib = 124, .icc = icc}, pack_direct(rgb, 24, {}, false), &rgb});

    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Exactly one of want and owned is set in each case.
        const Image& want = c.want ? *c.want : *c.owned;
        auto got = decode(build_bmp(9, 4, c.spec, c.pixels));
        ASSERT_TRUE(got) << got.error().message();
        ASSERT_EQ(got->layout(), want.layout());
        ASSERT_EQ(got->width(), 9u);
        ASSERT_EQ(got->height(), 4u);
        EXPECT_EQ(std::memcmp(got->data(), want.data(), want.size_bytes()), 0);
        // Checks that the embedded profile reaches the image whole; cases without one expect an
        // empty profile.
        EXPECT_EQ(got->icc_profile().size(), c.spec.icc.size());
    }
}

TEST(BmpDecoder, RunLengthStreams) {
    const std::vector<Rgb> pal = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}};
    // RLE8, 4 x 3, stored bottom row first.
    const Bytes rle8 = {
        1, 2, 0, 3, 0, 1, 2, 0,  // run of one 2; absolute 0 1 2 (padded)
        0, 0,                    // end of line
        0, 2, 2, 0, 2, 1,        // delta right by 2; run of two 1
        0, 0,                    // end of line
        4, 0,                    // run of four 0
        0, 1,                    // end of bitmap
    };
    // Traced bottom row first: the first line gives 2, 0, 1, 2; the second skips two pixels and
    // then writes 1, 1; the third writes four 0.
    auto got = decode(build_bmp(4, 3, {.bits = 8, .compression = 1, .palette = pal}, rle8));
    ASSERT_TRUE(got) << got.error().message();
    // Pixels skipped by the delta come out as index 0's black, which is why the middle row starts
    // 0, 0.
    const std::vector<uint8_t> want8 = {0, 0, 0, 0, 0, 0, 1, 1, 2, 0, 1, 2};  // top row first
    EXPECT_EQ(std::memcmp(got->data(), from_palette(want8, 4, 3, pal).data(), 36), 0);

    // RLE4, 5 x 2: alternating nibbles in runs, absolute runs of nibbles.
    const Bytes rle4 = {
        5, 0x12,              // 1 2 1 2 1
        0, 0,                 // end of line
        0, 3,    0x01, 0x20,  // absolute 0 1 2
        2, 0x22,              // 2 2
        0, 1,
    };
    // Bottom row: the run of five alternates the nibbles 1 and 2. Top row: the absolute nibbles 0,
    // 1, 2 are padded to a whole word, and then a run of two 2s follows.
    got = decode(build_bmp(5, 2, {.bits = 4, .compression = 2, .palette = pal}, rle4));
    ASSERT_TRUE(got) << got.error().message();
    const std::vector<uint8_t> want4 = {0, 1, 2, 2, 2, 1, 2, 1, 2, 1};
    // 30 bytes is 5 x 2 pixels at 3 bytes each.
    EXPECT_EQ(std::memcmp(got->data(), from_palette(want4, 5, 2, pal).data(), 30), 0);

    // Line ends far beyond the last row simply stop the stream.
    Bytes endless;
    for (int i = 0; i < 5000; ++i)
        endless.insert(endless.end(), {0, 0});
    // The stream holds no end-of-bitmap code, yet decoding must still succeed.
    EXPECT_TRUE(decode(build_bmp(4, 3, {.bits = 8, .compression = 1, .palette = pal}, endless)));
}

TEST(BmpDecoder, HostileFilesFailWithAReason) {
    const std::vector<Rgb> pal = {{0, 0, 0}, {255, 255, 255}};
    const Bytes rgb_rows = pack_direct(fixtures::pattern(4, 4, PixelLayout::Rgb8), 24, {}, false);
    Bytes offset_past_end = build_bmp(4, 4, {}, rgb_rows);
    // Bytes 10 to 13 hold the little-endian pixel-data offset; clearing the low byte and setting
    // the high byte to 0xFF moves the offset to at least 0xFF000000, far past the end of the file.
    offset_past_end[10] = 0x00;
    offset_past_end[13] = 0xFF;
    Bytes short_rows = build_bmp(4, 4, {}, rgb_rows);
    // Each 4-pixel, 24-bit row is 12 bytes, so cutting 5 bytes leaves the last row incomplete.
    short_rows.resize(short_rows.size() - 5);
    Bytes not_bmp = build_bmp(4, 4, {}, rgb_rows);
    // Replaces the 'B' of the signature.
    not_bmp[0] = 'X';
    const struct {
        const char* name;
        Bytes file;
        const char* reason;
    } cases[] = {
        {"index past the palette", build_bmp(4, 1, {.bits = 8, .palette = pal}, {0, 1, 5, 0}),
         "BMP palette index 5 out of range"},
        {"rle index past the palette",
         build_bmp(4, 1, {.bits = 8, .compression = 1, .palette = pal}, {2, 7, 0, 1}),
         "BMP palette index 7 out of range"},
        {"rows cut short", short_rows, "BMP pixel data truncated"},
        {"pixel offset past the end", offset_past_end, "BMP pixel data truncated"},
        {"rle without an end",
         build_bmp(4, 4, {.bits = 8, .compression = 1, .palette = pal}, {2, 1}),
         "BMP RLE data truncated"},
        {"rle absolute run past the end",
         build_bmp(4, 4, {.bits = 8, .compression = 1, .palette = pal}, {0, 200, 1}),
         "BMP RLE data truncated"},
        {"rle stored top-down",
         build_bmp(4, 4, {.bits = 8, .compression = 1, .top_down = true, .palette = pal}, {0, 1}),
         "BMP RLE images cannot be stored top-down"},
        {"palette past the end", build_bmp(4, 4, {.bits = 8, .colours_used = 200}, {}),
         "BMP palette truncated"},
        {"scattered mask",
         build_bmp(4, 4, {.bits = 16, .compression = 3, .masks = {0xF0F0, 0xF, 0}}, {}),
         "Invalid BMP bit field mask"},
        {"unknown header", build_bmp(4, 4, {.dib = 20}, {}), "Unsupported BMP header size 20"},
        {"embedded jpeg", build_bmp(4, 4, {.compression = 4}, {}), "Unsupported BMP compression 4"},
        {"os2 huffman", build_bmp(4, 4, {.dib = 64, .bits = 1, .compression = 3}, {}),
         "Unsupported BMP compression 3"},
        {"zero width", build_bmp(0, 4, {}, {}), "Invalid BMP dimensions 0x4"},
        {"huge", build_bmp(60000, 60000, {}, {}),
         "Image of 60000x60000 pixels exceeds the memory limit of 512 MiB"},
        {"not a bitmap", not_bmp, "Not a BMP file"},
        {"empty", {}, "Not a BMP file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto got = decode(c.file);
        ASSERT_FALSE(got);
        // Every failure is reported with the loader's prefix naming the file, followed by the
        // decoder's reason; the "huge" case, for example, fails on the 512 MiB memory limit before
        // any pixel data is read.
        EXPECT_EQ(got.error().message(), std::string("Failed to load image 'in.bmp': ") + c.reason);
    }
}

}  // namespace
}  // namespace zintavel
