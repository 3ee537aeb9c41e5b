// The single steps of apply_adjustments. Each takes the image over and
// returns the result; only allocation can fail.
#pragma once

#include <cstdint>

#include "base/error.hpp"
#include "base/types.hpp"
#include "image/image.hpp"

namespace zintavel::adjust {

inline ZintavelError out_of_memory() {
    return ZintavelError::Processing{"adjustments", "Cannot allocate memory"};
}

// Geometry (adjust_geometry.cpp); layouts are kept.
Result<Image> crop_to_aspect_ratio(Image image, double ratio_width, double ratio_height);
// The sizes those steps give, without pixels.
Dimensions aspect_crop_size(Dimensions size, double ratio_width, double ratio_height);
Dimensions padded_size(Dimensions size, uint32_t padding);
Result<Image> trim_border(Image image);
// Copy of a rectangle that lies inside the image.
Result<Image> crop(const Image& image, uint32_t left, uint32_t top, uint32_t width,
                   uint32_t height);
// Over opaque white, leaves 8-bit RGBA.
Result<Image> pad(Image image, uint32_t padding);

// Colour (adjust_colour.cpp).
Result<Image> brighten(Image image, int32_t value);
Result<Image> adjust_contrast(Image image, int32_t contrast);
Result<Image> saturate(Image image, int32_t saturation);  // leaves 8-bit RGBA
Result<Image> grayscale(Image image);                     // leaves gray
Result<Image> sepia(Image image);                         // leaves 8-bit RGBA

// Unsharp mask, Gaussian sigma 1, threshold 5 (sharpen.cpp); layout kept.
Result<Image> sharpen(Image image);

}  // namespace zintavel::adjust
