// Small ICC profiles made in code with Little CMS for the colour tests.
#pragma once

#include <cstdint>
#include <vector>

#include "image/image.hpp"

namespace zintavel::fixtures {

// A CMYK output profile of a made-up press whose inks print heavier than the
// plain formula: a pixel with ink amounts c, m, y, k (0..1) looks like the
// sRGB colour ((1-c)(1-k))^gain, ((1-m)(1-k))^gain, ((1-y)(1-k))^gain.
// Carries both directions (device to Lab and back, the latter without black).
std::vector<uint8_t> cmyk_profile(double gain);

// Ink amounts 0..255 over a picture (k lighter than the others, so colours
// show) in the four channels of an Rgba8 image; `adobe_inverted` stores them
// as Adobe's CMYK JPEGs do (0 full ink), else 0 is no ink.
Image ink_ramp(uint32_t w, uint32_t h, bool adobe_inverted);

// A gray profile (D50) whose tone curve is a plain gamma.
std::vector<uint8_t> gray_profile(double gamma);

// A gray profile (D50) whose samples are CIE L* (0..255 for 0..100), as
// prepress tools write gray.
std::vector<uint8_t> lstar_gray_profile();

// CIE L* in 0..1 to relative luminance Y.
double lstar_to_y(double lstar);

}  // namespace zintavel::fixtures
