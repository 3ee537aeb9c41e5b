// The per-format encoders behind OutputEncoder. Each returns the complete file
// or a Processing error carrying the library's own text.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "error.hpp"
#include "image.hpp"

namespace zintavel::codecs {

// An embedded colour profile; empty when the image has none.
using IccProfile = std::span<const uint8_t>;

struct JpegSettings {
    int quality = 85;
    bool progressive = true;
    uint32_t dpi = 0;
    IccProfile icc;
};
Result<std::string> encode_jpeg(const Image& image, const JpegSettings& settings);

// First PNG stream: 8-bit RGBA, fast compression, no ancillary chunks but the
// colour profile.
Result<std::string> encode_png_fast(const Image& rgba, IccProfile icc);

// Pixels per metre for a resolution in dots per inch, rounded half away from
// zero and clamped to 32 bits.
uint32_t dpi_to_pixels_per_metre(uint32_t dpi);

// Replaces every "pHYs" chunk of a PNG stream by one for `dpi`, placed before
// the first "IDAT"; a stream without IDAT gets none.
std::string png_splice_density(std::string_view png, uint32_t dpi);

// CRC-32 as PNG chunks use it.
uint32_t png_crc32(std::string_view bytes);

struct PngOptimizeSettings {
    int level = 3;  // libdeflate compression level, 1 to 12
};
// Lossless re-encoding of a PNG stream: reduces colour type, bit depth and
// palette where the pixels allow, chooses row filters, re-deflates with
// libdeflate. Keeps the density and colour-space chunks. Fully transparent
// pixels may change colour.
Result<std::string> png_optimize(std::string_view png, const PngOptimizeSettings& settings);

struct WebpSettings {
    float quality = 85.0f;
    IccProfile icc;
};
Result<std::string> encode_webp(const Image& image, const WebpSettings& settings);

struct AvifSettings {
    int quality = 63;  // 1 to 100
    int speed = 6;     // 1 to 10
    int threads = 1;
    IccProfile icc;
};
Result<std::string> encode_avif(const Image& rgba, const AvifSettings& settings);

Result<std::string> encode_gif(const Image& image);
Result<std::string> encode_tiff(const Image& image, IccProfile icc);
Result<std::string> encode_bmp(const Image& image);

}  // namespace zintavel::codecs
