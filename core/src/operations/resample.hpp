// Pixel resampling to an exact size, always producing 8-bit RGBA.
// Convolution goes through zimg on 16-bit planes with colour multiplied by
// alpha, so transparent pixels never bleed their colour into neighbours.
#pragma once

#include <cstdint>
#include <optional>

#include "error.hpp"
#include "image.hpp"

namespace zintavel::resample {

enum class Kernel : uint8_t { Lanczos3, CatmullRom, Bilinear };

// Any source layout; width and height must be at least 1. Failures are
// Processing errors of the "resize" operation.
Result<Image> convolve(const Image& src, uint32_t width, uint32_t height, Kernel kernel);

// As convolve, reading the source rows only as the filter needs them: a few
// dozen rows are held at a time, never the whole source. Gray8 and Rgb8
// sources; nullopt, before any row is read, for other layouts and for sizes
// only the whole-image path handles. When a row cannot be read the result is
// a "resize" error and the source knows why.
Result<std::optional<Image>> convolve_rows(RowSource& rows, uint32_t width, uint32_t height,
                                           Kernel kernel);

// Nearest neighbour (pixel centres mapped to pixel centres), no filtering.
Result<Image> nearest(const Image& src, uint32_t width, uint32_t height);

}  // namespace zintavel::resample
