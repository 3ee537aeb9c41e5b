// The per-format encoders behind OutputEncoder. Each returns the complete file
// or a Processing error carrying the library's own text.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "base/formats.hpp"
#include "image/embedded_metadata.hpp"
#include "image/image.hpp"

namespace zintavel::codecs {

// An embedded colour profile; empty when the image has none.
using IccProfile = std::span<const uint8_t>;

struct JpegSettings {
    int quality = kDefaultQuality;
    bool progressive = true;
    uint32_t dpi = 0;
    IccProfile icc;
};
Result<std::string> encode_jpeg(const Image& image, const JpegSettings& settings);

// The highest density written, in dots per inch: JPEG's 16-bit limit, which
// TIFF and PNG outputs keep too.
inline constexpr uint32_t kMaxDensityDpi = 65535;

// Pixels per metre for a resolution in dots per inch (held to
// kMaxDensityDpi), rounded half away from zero.
uint32_t dpi_to_pixels_per_metre(uint32_t dpi);

// Replaces every "pHYs" chunk of a PNG stream by one for `dpi`, placed before
// the first "IDAT"; a stream without IDAT gets none.
std::string png_splice_density(std::string_view png, uint32_t dpi);

// A complete "pHYs" chunk (pixels per metre, unit 1) for `dpi`.
std::string png_density_chunk(uint32_t dpi);
// Complete "cHRM", "gAMA" and "sRGB" chunks for what `colour` holds; no
// "sRGB" beside an embedded profile.
std::string png_colour_chunks(const PngColourChunks& colour, bool has_profile);
// A complete "iCCP" chunk holding the profile; empty for no profile.
std::string png_iccp_chunk(IccProfile icc);

// An embedded profile describes either gray or colour samples, and the
// written colour type has to match it.
enum class PngColourTypes : uint8_t { Any, GrayOnly, ColourOnly };

struct PngOptimizeSettings {
    int level = 3;  // libdeflate compression level, 1 to 12
    PngColourTypes colour_types = PngColourTypes::Any;
};

enum class IccSpace : uint8_t { Other, Gray, Rgb };
// The data colour space an ICC profile header declares.
IccSpace icc_space(IccProfile icc);
// Lossless re-encoding of an 8-bit PNG stream: reduces colour type, bit depth
// and palette where the pixels allow, chooses row filters, re-deflates with
// libdeflate. Keeps the density and colour-space chunks; never returns a
// larger stream than it was given. Fully transparent pixels may change colour.
Result<std::string> png_optimize(std::string_view png, const PngOptimizeSettings& settings);
// The same optimiser straight from 8-bit pixels (gray, gray + alpha, RGB or
// RGBA); `chunks` are complete ancillary chunks written before the pixels.
Result<std::string> png_optimize_image(const Image& image, std::string_view chunks,
                                       const PngOptimizeSettings& settings);

struct WebpSettings {
    float quality = kDefaultQuality;
    IccProfile icc;
};
Result<std::string> encode_webp(const Image& image, const WebpSettings& settings);

struct AvifSettings {
    int quality = 63;  // 1 to 100
    int speed = 6;     // 1 to 10
    int threads = 1;   // speed only: the bytes are the same for any count
    IccProfile icc;
    std::string_view exif;  // EXIF block from its TIFF header; empty for none
    std::string_view xmp;
};
// Takes 8-bit RGB or RGBA.
Result<std::string> encode_avif(const Image& pixels, const AvifSettings& settings);
// From this quality up, chroma is kept at full resolution (4:4:4), below it
// halved both ways (4:2:0).
inline constexpr int kAvifFullChromaQuality = 90;
// Quality 100 is lossless: every 8-bit sample decodes as it was given.
// A side this long or longer is split into two tiles (whatever the threads).
inline constexpr uint32_t kAvifTileSplit = 1024;

Result<std::string> encode_gif(const Image& image);
// The EXIF block, when there is one, opens the file as it is, so offsets
// counted from its start (maker notes hold such) stay right; the main
// directory links to its Exif and GPS directories. The resolution is the
// block's, else `dpi`, else 72 dots per inch. `channels`, when not 0, writes
// only the first so many of each pixel: 1 for gray (from gray pixels held
// as RGBA too), 3 for colour, one less than the layout's without alpha.
Result<std::string> encode_tiff(const Image& image, IccProfile icc,
                                const EmbeddedMetadata& metadata = {}, uint32_t dpi = 0,
                                int channels = 0);
// `channels` as for encode_tiff.
Result<std::string> encode_bmp(const Image& image, int channels = 0);

}  // namespace zintavel::codecs
