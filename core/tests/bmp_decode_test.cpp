#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "codec_fixtures.hpp"
#include "loader.hpp"

namespace zintavel {
namespace {

using fixtures::Bytes;
using Rgb = std::array<uint8_t, 3>;

struct BmpSpec {
    uint32_t dib = 40;
    uint16_t bits = 24;
    uint32_t compression = 0;
    bool top_down = false;
    std::vector<uint32_t> masks{};  // after an INFO header, inside V4/V5
    uint32_t colours_used = 0;
    std::vector<Rgb> palette{};
    Bytes icc{};
};

void put16(Bytes& b, size_t at, uint32_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void put32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

// A whole file: file header, DIB header, masks, palette, pixels, profile.
Bytes build_bmp(int32_t w, int32_t h, const BmpSpec& s, const Bytes& pixels) {
    const bool core = s.dib == 12;
    const size_t masks_after = s.dib == 40 ? s.masks.size() * 4 : 0;
    const size_t entry = core ? 3 : 4;
    const size_t palette_at = 14 + s.dib + masks_after;
    const size_t pixels_at = palette_at + s.palette.size() * entry;
    // Room for the INFO fields even when the header claims to be shorter.
    Bytes b(core ? pixels_at : std::max<size_t>(pixels_at, 14 + 40 + masks_after), 0);
    b[0] = 'B';
    b[1] = 'M';
    put32(b, 10, static_cast<uint32_t>(pixels_at));
    put32(b, 14, s.dib);
    if (core) {
        put16(b, 18, static_cast<uint32_t>(w));
        put16(b, 20, static_cast<uint32_t>(h));
        put16(b, 22, 1);
        put16(b, 24, s.bits);
    } else {
        put32(b, 18, static_cast<uint32_t>(w));
        put32(b, 22, static_cast<uint32_t>(s.top_down ? -h : h));
        put16(b, 26, 1);
        put16(b, 28, s.bits);
        put32(b, 30, s.compression);
        put32(b, 46, s.colours_used);
        for (size_t i = 0; i < s.masks.size(); ++i) put32(b, 54 + 4 * i, s.masks[i]);
    }
    for (size_t i = 0; i < s.palette.size(); ++i) {
        uint8_t* e = &b[palette_at + i * entry];
        e[0] = s.palette[i][2];
        e[1] = s.palette[i][1];
        e[2] = s.palette[i][0];
    }
    b.insert(b.end(), pixels.begin(), pixels.end());
    if (!s.icc.empty()) {
        put32(b, 14 + 56, 0x4D424544);  // embedded profile
        put32(b, 14 + 112, static_cast<uint32_t>(b.size() - 14));
        put32(b, 14 + 116, static_cast<uint32_t>(s.icc.size()));
        b.insert(b.end(), s.icc.begin(), s.icc.end());
    }
    put32(b, 2, static_cast<uint32_t>(b.size()));
    return b;
}

size_t row_bytes(int32_t w, int bits) {
    return (static_cast<size_t>(w) * static_cast<size_t>(bits) + 31) / 32 * 4;
}

// Packs palette indices (top row first) into stored rows.
Bytes pack_indices(const std::vector<uint8_t>& idx, int32_t w, int32_t h, int bits,
                   bool top_down) {
    const size_t stride = row_bytes(w, bits);
    Bytes out(stride * static_cast<size_t>(h), 0);
    for (int32_t y = 0; y < h; ++y) {
        const size_t row = static_cast<size_t>(top_down ? y : h - 1 - y) * stride;
        for (int32_t x = 0; x < w; ++x) {
            const size_t bit = static_cast<size_t>(x) * static_cast<size_t>(bits);
            out[row + bit / 8] |= static_cast<uint8_t>(idx[static_cast<size_t>(y * w + x)]
                                                       << (8 - bits - static_cast<int>(bit % 8)));
        }
    }
    return out;
}

// Packs an image's pixels through bit-field masks (or as BGR for 24 bits).
Bytes pack_direct(const Image& img, int bits, const std::vector<uint32_t>& masks, bool top_down) {
    const int32_t w = static_cast<int32_t>(img.width()), h = static_cast<int32_t>(img.height());
    const size_t stride = row_bytes(w, bits);
    Bytes out(stride * static_cast<size_t>(h), 0);
    const int n = img.channels();
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* row = &out[static_cast<size_t>(top_down ? y : h - 1 - y) * stride];
        for (int32_t x = 0; x < w; ++x) {
            const uint8_t* p = img.row(static_cast<uint32_t>(y)) + x * n;
            if (bits == 24) {
                row[x * 3] = p[2];
                row[x * 3 + 1] = p[1];
                row[x * 3 + 2] = p[0];
                continue;
            }
            uint32_t v = 0;
            for (int c = 0; c < n && static_cast<size_t>(c) < masks.size(); ++c) {
                const uint32_t m = masks[static_cast<size_t>(c)];
                if (!m) continue;
                const int shift = __builtin_ctz(m);
                const uint32_t max = m >> shift;
                v |= (p[c] * max / 255) << shift;
            }
            for (int i = 0; i < bits / 8; ++i)
                row[x * bits / 8 + i] = static_cast<uint8_t>(v >> (8 * i));
        }
    }
    return out;
}

Image from_palette(const std::vector<uint8_t>& idx, int32_t w, int32_t h,
                   const std::vector<Rgb>& pal) {
    auto img = *Image::allocate(static_cast<uint32_t>(w), static_cast<uint32_t>(h), PixelLayout::Rgb8);
    for (size_t i = 0; i < idx.size(); ++i) std::memcpy(img.data() + i * 3, pal[idx[i]].data(), 3);
    return img;
}

// Only 0 and 255 per channel: exact in every bit-field depth.
Image two_level(uint32_t w, uint32_t h, PixelLayout l) {
    Image img = fixtures::pattern(w, h, l);
    for (size_t i = 0; i < img.size_bytes(); ++i) img.data()[i] = img.data()[i] & 0x40 ? 255 : 0;
    return img;
}

Result<Image> decode(const Bytes& b) {
    return ImageLoader{}.decode(b, ImageFormat::Bmp, "in.bmp");
}

TEST(BmpDecoder, HeaderVariantsDepthsAndRowOrders) {
    const std::vector<Rgb> pal = {{0, 0, 0}, {255, 0, 0}, {0, 200, 0}, {10, 20, 250},
                                  {90, 90, 90}, {1, 2, 3}, {200, 100, 0}, {7, 7, 7}};
    std::vector<uint8_t> idx;
    for (int i = 0; i < 9 * 4; ++i) idx.push_back(static_cast<uint8_t>((i * 5) % 8));
    std::vector<uint8_t> bilevel;
    for (uint8_t i : idx) bilevel.push_back(i & 1);
    const std::vector<Rgb> two = {pal[0], pal[1]};
    const Image rgb = fixtures::pattern(9, 4, PixelLayout::Rgb8);
    const Image rgba = fixtures::pattern(9, 4, PixelLayout::Rgba8);
    const Image rgb2 = two_level(9, 4, PixelLayout::Rgb8);
    const Image rgba2 = two_level(9, 4, PixelLayout::Rgba8);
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
        std::optional<Image> owned = std::nullopt;
    };
    std::vector<Case> cases;
    cases.push_back({"info 24 bottom-up", {}, pack_direct(rgb, 24, {}, false), &rgb});
    cases.push_back({"info 24 top-down", {.top_down = true}, pack_direct(rgb, 24, {}, true), &rgb});
    cases.push_back({"core 8-bit palette", {.dib = 12, .bits = 8, .palette = pal},
                     pack_indices(idx, 9, 4, 8, false), nullptr, from_palette(idx, 9, 4, pal)});
    cases.push_back({"info 4-bit palette", {.bits = 4, .palette = pal},
                     pack_indices(idx, 9, 4, 4, false), nullptr, from_palette(idx, 9, 4, pal)});
    cases.push_back({"info 1-bit palette", {.bits = 1, .palette = two},
                     pack_indices(bilevel, 9, 4, 1, false), nullptr,
                     from_palette(bilevel, 9, 4, two)});
    cases.push_back({"info 8-bit, colours used", {.bits = 8, .colours_used = 8, .palette = pal},
                     pack_indices(idx, 9, 4, 8, true), nullptr, from_palette(idx, 9, 4, pal)});
    cases.back().spec.top_down = true;
    cases.push_back({"info 32 default, padding byte ignored", {.bits = 32},
                     pack_direct(rgb, 32, m32, false), &rgb});
    cases.push_back({"info 16 default 5-5-5", {.bits = 16}, pack_direct(rgb2, 16, m555, false), &rgb2});
    cases.push_back({"info 16 bit fields 5-6-5", {.bits = 16, .compression = 3, .masks = m565},
                     pack_direct(rgb2, 16, m565, false), &rgb2});
    cases.push_back({"info 32 alpha bit fields", {.bits = 32, .compression = 6, .masks = m32a},
                     pack_direct(rgba, 32, m32a, false), &rgba});
    cases.push_back({"v4 32 bit fields with alpha", {.dib = 108, .bits = 32, .compression = 3, .masks = m32a},
                     pack_direct(rgba, 32, m32a, false), &rgba});
    cases.push_back({"v5 16 bit fields with alpha",
                     {.dib = 124, .bits = 16, .compression = 3,
                      .masks = {0xF00, 0xF0, 0xF, 0xF000}},
                     pack_direct(rgba2, 16, {0xF00, 0xF0, 0xF, 0xF000}, false), &rgba2});
    cases.push_back({"v5 with profile", {.dib = 124, .icc = icc}, pack_direct(rgb, 24, {}, false), &rgb});

    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Image& want = c.want ? *c.want : *c.owned;
        auto got = decode(build_bmp(9, 4, c.spec, c.pixels));
        ASSERT_TRUE(got) << got.error().message();
        ASSERT_EQ(got->layout(), want.layout());
        ASSERT_EQ(got->width(), 9u);
        ASSERT_EQ(got->height(), 4u);
        EXPECT_EQ(std::memcmp(got->data(), want.data(), want.size_bytes()), 0);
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
    auto got = decode(build_bmp(4, 3, {.bits = 8, .compression = 1, .palette = pal}, rle8));
    ASSERT_TRUE(got) << got.error().message();
    const std::vector<uint8_t> want8 = {0, 0, 0, 0, 0, 0, 1, 1, 2, 0, 1, 2};  // top row first
    EXPECT_EQ(std::memcmp(got->data(), from_palette(want8, 4, 3, pal).data(), 36), 0);

    // RLE4, 5 x 2: alternating nibbles in runs, absolute runs of nibbles.
    const Bytes rle4 = {
        5, 0x12,           // 1 2 1 2 1
        0, 0,              // end of line
        0, 3, 0x01, 0x20,  // absolute 0 1 2
        2, 0x22,           // 2 2
        0, 1,
    };
    got = decode(build_bmp(5, 2, {.bits = 4, .compression = 2, .palette = pal}, rle4));
    ASSERT_TRUE(got) << got.error().message();
    const std::vector<uint8_t> want4 = {0, 1, 2, 2, 2, 1, 2, 1, 2, 1};
    EXPECT_EQ(std::memcmp(got->data(), from_palette(want4, 5, 2, pal).data(), 30), 0);

    // Line ends far beyond the last row simply stop the stream.
    Bytes endless;
    for (int i = 0; i < 5000; ++i) endless.insert(endless.end(), {0, 0});
    EXPECT_TRUE(decode(build_bmp(4, 3, {.bits = 8, .compression = 1, .palette = pal}, endless)));
}

TEST(BmpDecoder, HostileFilesFailWithAReason) {
    const std::vector<Rgb> pal = {{0, 0, 0}, {255, 255, 255}};
    const Bytes rgb_rows = pack_direct(fixtures::pattern(4, 4, PixelLayout::Rgb8), 24, {}, false);
    Bytes offset_past_end = build_bmp(4, 4, {}, rgb_rows);
    offset_past_end[10] = 0x00;
    offset_past_end[13] = 0xFF;
    Bytes short_rows = build_bmp(4, 4, {}, rgb_rows);
    short_rows.resize(short_rows.size() - 5);
    Bytes not_bmp = build_bmp(4, 4, {}, rgb_rows);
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
        {"rle without an end", build_bmp(4, 4, {.bits = 8, .compression = 1, .palette = pal}, {2, 1}),
         "BMP RLE data truncated"},
        {"rle absolute run past the end",
         build_bmp(4, 4, {.bits = 8, .compression = 1, .palette = pal}, {0, 200, 1}),
         "BMP RLE data truncated"},
        {"rle stored top-down",
         build_bmp(4, 4, {.bits = 8, .compression = 1, .top_down = true, .palette = pal}, {0, 1}),
         "BMP RLE images cannot be stored top-down"},
        {"palette past the end", build_bmp(4, 4, {.bits = 8, .colours_used = 200}, {}),
         "BMP palette truncated"},
        {"scattered mask", build_bmp(4, 4, {.bits = 16, .compression = 3, .masks = {0xF0F0, 0xF, 0}}, {}),
         "Invalid BMP bit field mask"},
        {"unknown header", build_bmp(4, 4, {.dib = 20}, {}), "Unsupported BMP header size 20"},
        {"embedded jpeg", build_bmp(4, 4, {.compression = 4}, {}), "Unsupported BMP compression 4"},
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
        EXPECT_EQ(got.error().message(), std::string("Failed to load image 'in.bmp': ") + c.reason);
    }
}

}  // namespace
}  // namespace zintavel
