// Fixtures and direct library decoders for the encoder tests: every output is
// read back with the format's own library, never through our loader.
#pragma once

#include <avif/avif.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "image/image.hpp"

namespace zintavel::testing {

// Decoded pixels, always 8-bit RGBA.
struct Decoded {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgba;
};

std::optional<Decoded> decode_jpeg(std::string_view bytes);
std::optional<Decoded> decode_png(std::string_view bytes);
std::optional<Decoded> decode_webp(std::string_view bytes);
std::optional<Decoded> decode_avif(std::string_view bytes);
// The chroma layout an AVIF stream was written with.
std::optional<avifPixelFormat> avif_chroma(std::string_view bytes);
std::optional<Decoded> decode_gif(std::string_view bytes);
std::optional<Decoded> decode_tiff(std::string_view bytes);
std::optional<Decoded> decode_bmp(std::string_view bytes);
// How a TIFF stores its pixels: samples per pixel, how many of them are
// extra (alpha), and the photometric interpretation.
struct TiffSamples {
    uint16_t per_pixel = 0, extra = 0, photometric = 0;
};
std::optional<TiffSamples> tiff_samples(std::string_view bytes);

// The embedded colour profile of an encoded file, read with the format's own
// library; empty when there is none. `format` is the ImageFormat name.
std::vector<uint8_t> read_icc(std::string_view format, std::string_view bytes);
// A made-up profile whose header declares the colour space ("RGB " or "GRAY").
std::vector<uint8_t> fake_icc(const char space[4]);

// A smooth, noisy, photo-like picture with edges, deterministic.
Image photo_like(uint32_t width, uint32_t height, PixelLayout layout = PixelLayout::Rgb8);
// Soft gradients, as in drawn wallpapers: AV1 encoders take them for
// screen content.
Image soft_gradients(uint32_t width, uint32_t height);
// A picture of few flat colours (at most `colours`, cycling over a grid).
Image flat_colours(uint32_t width, uint32_t height, int colours, PixelLayout layout);
// Makes the left third of an RGBA image fully transparent black and the
// middle third half transparent.
void punch_alpha(Image& rgba8);

// Mean absolute difference over the channels compared (RGB, or RGBA when
// `with_alpha`); pixels that are fully transparent in `want` compare alpha only.
double mean_abs_diff(const Image& want_rgba8, const Decoded& got, bool with_alpha);
double psnr_rgb(const Image& want_rgba8, const Decoded& got);

}  // namespace zintavel::testing
