// Row converters between interleaved 8-bit pixels and the 16-bit planes the
// resampler works on. Every plane uses one scale, 0..65025 = 255 × 255:
// colour is multiplied by alpha (255 for opaque layouts) and alpha by 255, so
// a weighted sum of neighbours never carries colour from transparent pixels.
// The hot converters use AVX2 when the processor has it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zintavel::planar {

// n RGBA pixels -> r, g, b = colour × alpha, a = alpha × 255.
void premultiply_rgba(const uint8_t* in, uint16_t* r, uint16_t* g, uint16_t* b, uint16_t* a,
                      size_t n);
// n RGB pixels -> r, g, b = colour × 255.
void scale_rgb(const uint8_t* in, uint16_t* r, uint16_t* g, uint16_t* b, size_t n);

// Inverse of premultiply_rgba, rounded; colour where alpha is 0 becomes 0 and
// filter overshoot is clamped to 0..255.
void unpremultiply_rgba(const uint16_t* r, const uint16_t* g, const uint16_t* b, const uint16_t* a,
                        uint8_t* out, size_t n);
// Inverse of scale_rgb, rounded, with alpha 255.
void descale_rgb(const uint16_t* r, const uint16_t* g, const uint16_t* b, uint8_t* out, size_t n);

// Scalar helpers shared with the gray layouts.
inline uint8_t descale(uint16_t v) {
    const float f = static_cast<float>(v) * (1.0f / 255.0f) + 0.5f;
    return static_cast<uint8_t>(f < 255.0f ? f : 255.0f);
}
inline float inverse_alpha(uint16_t a) {
    return a ? 255.0f / static_cast<float>(a) : 0.0f;
}
inline uint8_t unpremultiply(uint16_t c, float inv_alpha) {
    const float f = static_cast<float>(c) * inv_alpha + 0.5f;
    return static_cast<uint8_t>(f < 255.0f ? f : 255.0f);
}

}  // namespace zintavel::planar
