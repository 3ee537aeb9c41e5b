// Pixel resampling to an exact size, always producing 8-bit RGBA.
// Convolution goes through zimg on 16-bit planes with colour multiplied by
// alpha, so transparent pixels never bleed their colour into neighbours.
#pragma once

#include <cstdint>

#include "base/error.hpp"
#include "image/image.hpp"

namespace zintavel::resample {

enum class Kernel : uint8_t { Lanczos3, CatmullRom, Bilinear };

// Any source layout; width and height must be at least 1. Failures are
// Processing errors of the "resize" operation.
Result<Image> convolve(const Image& src, uint32_t width, uint32_t height, Kernel kernel);

// Nearest neighbour (pixel centres mapped to pixel centres), no filtering.
Result<Image> nearest(const Image& src, uint32_t width, uint32_t height);

}  // namespace zintavel::resample
