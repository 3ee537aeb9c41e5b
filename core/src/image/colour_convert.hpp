// Colour management with Little CMS 2: pixels described by an embedded ICC
// profile converted to sRGB, for outputs that cannot carry the profile.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "base/error.hpp"
#include "image/image.hpp"

namespace zintavel {

// The colour image converted from its embedded RGB profile to sRGB, or the
// gray image from its gray profile to sGray (gray with sRGB's tone curve);
// perceptual intent, alpha kept, the result without a profile. Nullopt when
// there is nothing to convert: no profile, one that does not match the
// samples or one the library cannot use (the samples are then written as
// they are, as before).
Result<std::optional<Image>> convert_to_srgb(const Image& image);

// 8-bit RGB or RGBA samples that hold the gray values of a gray profile (a
// gray picture widened to colour) converted in place to sGray values, which
// read right without the profile. False, with the samples untouched, when
// the profile is not a gray profile the library can use.
bool gray_profile_samples_to_srgb(std::span<const uint8_t> icc, Image& rgb);

// Converts rows of CMYK samples (four a pixel; `inverted` when 0 means full
// ink, as Adobe writes them) through their CMYK profile into `out` (8-bit
// sRGB, as wide and tall as `cmyk`). False, with `out` untouched, when the
// profile is not a CMYK profile the library can use.
bool cmyk_profile_to_srgb(std::span<const uint8_t> icc, const Image& cmyk, bool inverted,
                          Image& out);

}  // namespace zintavel
