// The per-format decoders behind ImageLoader and what they share. Each takes
// a whole file in memory and returns the image or the reason it failed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "base/types.hpp"
#include "image/image.hpp"

namespace zintavel::codecs {

using Decoded = std::expected<Image, std::string>;
using Bytes = std::span<const uint8_t>;

// The smallest decoded size acceptable for a source of the given full size.
using MinSize = std::function<Dimensions(Dimensions full)>;

// With `min_size`, decodes at 1/2, 1/4 or 1/8 scale (libjpeg's scaled IDCT)
// when the result stays at least that large; `full` receives the size stored
// in the file. With `dc_only_at_eighth`, a progressive file decoded at 1/8
// reads only its DC scans (for previews: see ImageLoader::fast_preview).
Decoded decode_jpeg(Bytes data, size_t max_pixel_bytes, const MinSize& min_size = {},
                    Dimensions* full = nullptr, bool dc_only_at_eighth = false);
Decoded decode_png(Bytes data, size_t max_pixel_bytes);
Decoded decode_gif(Bytes data, size_t max_pixel_bytes);
Decoded decode_webp(Bytes data, size_t max_pixel_bytes);
Decoded decode_tiff(Bytes data, size_t max_pixel_bytes);
Decoded decode_bmp(Bytes data, size_t max_pixel_bytes);
Decoded decode_avif(Bytes data, size_t max_pixel_bytes);

// The reason text when width x height in `layout` is above the ceiling (or
// overflows), empty when it fits.
std::string check_ceiling(uint64_t width, uint64_t height, PixelLayout layout,
                          size_t max_pixel_bytes);

// Checks the ceiling, then allocates the output image (zeroed on request).
Decoded allocate_output(uint64_t width, uint64_t height, PixelLayout layout, size_t max_pixel_bytes,
                        bool zeroed = false);

// Says on the image that only the first of the file's `count` pages or
// frames (`unit`, singular) was decoded, when there are more.
void note_first_only(Image& image, uint64_t count, std::string_view unit);

// Attaches an embedded ICC profile when its colour space (gray or RGB)
// matches the image; a CMYK or mismatched profile would miscolour the output.
void attach_icc_profile(Image& image, Bytes profile);

}  // namespace zintavel::codecs
