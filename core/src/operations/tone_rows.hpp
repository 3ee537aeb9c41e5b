// Row kernels of the saturation and sepia steps on 8-bit RGBA, in 64-bit
// floats as the steps define them; AVX2 when the processor has it, with
// results identical to the scalar loops (same operations, same order).
#pragma once

#include <cstddef>
#include <cstdint>

namespace zintavel::adjust {

// Each colour c becomes (c - L) * factor + L, L the Rec. 709 luminance.
void saturate_rows(uint8_t* rgba, size_t pixels, double factor);
// The sepia matrix applied to the old red, green and blue.
void sepia_rows(uint8_t* rgba, size_t pixels);

}  // namespace zintavel::adjust
