// Colour management with Little CMS 2: pixels described by an embedded ICC
// profile converted to sRGB, for outputs that cannot carry the profile.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "base/error.hpp"
#include "image/image.hpp"

namespace zintavel {

// The colour image converted from its embedded RGB profile to sRGB
// (perceptual intent, alpha kept), without a profile. Nullopt when there is
// nothing to convert: no profile, a gray image or a profile the library
// cannot use (the samples are then written as they are, as before).
Result<std::optional<Image>> convert_to_srgb(const Image& image);

// Converts rows of CMYK samples (four a pixel; `inverted` when 0 means full
// ink, as Adobe writes them) through their CMYK profile into `out` (8-bit
// sRGB, as wide and tall as `cmyk`). False, with `out` untouched, when the
// profile is not a CMYK profile the library can use.
bool cmyk_profile_to_srgb(std::span<const uint8_t> icc, const Image& cmyk, bool inverted,
                          Image& out);

}  // namespace zintavel
