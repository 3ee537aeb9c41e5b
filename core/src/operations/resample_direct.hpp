// Straightforward separable convolution in floats with the same kernels,
// centring, mirrored edges and alpha weighting as the zimg path. It serves
// the sizes zimg refuses: a side so small that the kernel spans it.
#pragma once

#include <cstdint>

#include "base/error.hpp"
#include "image/image.hpp"
#include "operations/resample.hpp"

namespace zintavel::resample {

// src must be 8-bit RGBA; width and height at least 1.
Result<Image> convolve_direct(const Image& src, uint32_t width, uint32_t height, Kernel kernel);

}  // namespace zintavel::resample
