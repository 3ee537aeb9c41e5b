// Colour management with Little CMS 2: pixels described by an embedded ICC
// profile converted to sRGB, for outputs that cannot carry the profile.
#pragma once

#include <optional>

#include "base/error.hpp"
#include "image/image.hpp"

namespace zintavel {

// The colour image converted from its embedded RGB profile to sRGB
// (perceptual intent, alpha kept), without a profile. Nullopt when there is
// nothing to convert: no profile, a gray image or a profile the library
// cannot use (the samples are then written as they are, as before).
Result<std::optional<Image>> convert_to_srgb(const Image& image);

}  // namespace zintavel
