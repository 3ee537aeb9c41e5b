// Small encoded images made in code for the decoder tests and the fuzz seeds:
// each encodes an Image (or hand-built bytes) with the format's own library.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "image/image.hpp"

namespace zintavel::fixtures {

using Bytes = std::vector<uint8_t>;

// A deterministic pattern that touches every sample value range of the layout.
Image pattern(uint32_t width, uint32_t height, PixelLayout layout);

// A 128-byte ICC header with the given data colour space ("RGB ", "GRAY", "CMYK").
Bytes fake_icc(const char space[4]);

// Gray8, Rgb8 or CMYK (four samples per pixel, Adobe-inverted) samples;
// CMYK stored as YCCK when `ycck` is set.
struct JpegOptions {
    int quality = 95;
    bool progressive = false;
    bool cmyk = false;
    bool ycck = false;
    Bytes icc{};
};
Bytes encode_jpeg(const Image& img, const JpegOptions& opt = {});

// Any 8/16-bit layout, with an optional profile and, for gray or RGB, an
// optional tRNS key colour (one or three samples).
Bytes encode_png(const Image& img, std::span<const uint8_t> icc = {},
                 std::span<const uint16_t> trns_key = {});
// An 8-bit PNG carrying the given sRGB, gAMA and cHRM chunks and profile.
Bytes encode_png_with_colour(const Image& img, const PngColourChunks& colour,
                             std::span<const uint8_t> icc = {});
// A PNG built byte by byte, as another encoder writes it (samples big-endian
// in the stream), gray/gray+alpha/RGB/RGBA at 8 or 16 bits, optionally Adam7
// interlaced and with a tRNS key. `samples` hold one value per channel.
struct HandPng {
    uint32_t width = 0, height = 0;
    int channels = 3;
    int depth = 16;
    bool interlaced = false;
    std::vector<uint16_t> samples{};
    std::vector<uint16_t> trns_key{};
};
Bytes build_png(const HandPng& png);
// An indexed PNG: `indices` one byte each, palette RGB triples, optional tRNS.
Bytes encode_png_indexed(uint32_t w, uint32_t h, std::span<const uint8_t> indices,
                         std::span<const uint8_t> palette_rgb, std::span<const uint8_t> alpha,
                         int bit_depth = 8);
// A low-bit-depth gray PNG from samples already in 0..2^depth-1.
Bytes encode_png_gray_bits(uint32_t w, uint32_t h, std::span<const uint8_t> samples, int depth);

// A GIF: logical screen sw x sh, one frame at (left, top) of fw x fh indices.
struct GifFrame {
    int left = 0, top = 0, width = 0, height = 0;
    std::vector<uint8_t> indices{};
    int transparent = -1;
    bool interlace = false;
};
Bytes encode_gif(int sw, int sh, std::span<const uint8_t> palette_rgb, const GifFrame& frame);
// An animation of several frames, looping for ever (a NETSCAPE2.0 block).
Bytes encode_gif_animated(int sw, int sh, std::span<const uint8_t> palette_rgb,
                          std::span<const GifFrame> frames);

// WebP from Rgb8/Rgba8: lossless, or lossy at the given quality.
Bytes encode_webp(const Image& img, bool lossless, float quality = 90);
// An animated WebP whose first frame (lossless) sits at an offset on the canvas.
Bytes encode_webp_animated(uint32_t canvas_w, uint32_t canvas_h, const Image& first, int x, int y,
                           const Image& second);

// AVIF through libavif (lossless-ish at quality 100): 8-bit RGB/RGBA, or
// 16-bit RGB stored at `depth` bits; `mono` writes 4:0:0 gray; `irot` (quarter
// turns anti-clockwise) and `imir_mode` (0 top-bottom, 1 left-right, -1 none)
// mark the item's transforms, as does a clean aperture given as a crop
// rectangle (x, y, width, height; no aperture while the width is 0).
struct AvifOptions {
    int depth = 8;
    bool mono = false;
    int irot = 0;
    int imir_mode = -1;
    std::array<uint32_t, 4> crop{};
};
Bytes encode_avif(const Image& img, const AvifOptions& opt = {});

// TIFF through libtiff: samples as the layout holds them (float gray when
// `float_gray` is set and the layout is RgbF32, using the first channel).
// With `cmyk` the four channels of an Rgba8 image are ink amounts (0 none)
// stored as CMYK, followed by `cmyk_alpha` (one sample a pixel, row by row)
// when given.
struct TiffOptions {
    bool tiled = false;
    bool separate = false;
    bool float_gray = false;
    bool min_is_white = false;
    uint16_t compression = 1;  // COMPRESSION_NONE
    Bytes icc{};
    bool cmyk = false;
    Bytes cmyk_alpha{};
    bool associated_alpha = false;
    // Pages, each the same picture with these text tags (empty: none) and
    // XMP packet.
    uint32_t pages = 1;
    std::string make{}, artist{}, xmp{};
};
Bytes encode_tiff(const Image& img, const TiffOptions& opt = {});
// A palette TIFF (8-bit indices), read by the RGBA path.
Bytes encode_tiff_palette(uint32_t w, uint32_t h, std::span<const uint8_t> indices,
                          std::span<const uint8_t> palette_rgb);

// BMP files built byte by byte.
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
// A whole file: file header, DIB header, masks, palette, pixels, profile.
Bytes build_bmp(int32_t w, int32_t h, const BmpSpec& s, const Bytes& pixels);
// Packs palette indices (top row first) into stored rows.
Bytes pack_indices(const std::vector<uint8_t>& idx, int32_t w, int32_t h, int bits, bool top_down);
// Packs an 8-bit image's pixels through bit-field masks (or as BGR for 24 bits).
Bytes pack_direct(const Image& img, int bits, const std::vector<uint32_t>& masks, bool top_down);

}  // namespace zintavel::fixtures
