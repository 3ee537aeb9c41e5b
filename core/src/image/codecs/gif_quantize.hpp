// Colour reduction to at most 256 palette entries for GIF output: exact when
// the image has few enough colours, otherwise median cut refined by k-means.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "image/image.hpp"

namespace zintavel::codecs {

struct Quantized {
    std::vector<std::array<uint8_t, 3>> palette;  // at most 256 entries
    std::vector<uint8_t> indices;                 // one per pixel, row by row
    int transparent = -1;                         // palette index of clear pixels, or -1
};

// Pixels with alpha below 128 become the transparent entry. `rgba` must be
// 8-bit RGBA. Nullopt when memory runs out.
std::optional<Quantized> quantize(const Image& rgba);

}  // namespace zintavel::codecs
