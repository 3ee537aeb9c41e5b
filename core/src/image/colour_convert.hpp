// Colour management with Little CMS 2: pixels described by an embedded ICC
// profile converted to sRGB, for outputs that cannot carry the profile.
#pragma once

#include <cstddef>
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
// read right without the profile; a PNG source's colour chunks, which spoke
// of the old samples, are dropped with it. False, with the samples
// untouched, when the profile is not a gray profile the library can use.
bool gray_profile_samples_to_srgb(std::span<const uint8_t> icc, Image& rgb);

// When `widened`, made from the gray `source`, holds colour samples without
// a profile: the samples brought from the source's gray profile to sGray,
// as gray_profile_samples_to_srgb.
void gray_widened_to_srgb(const Image& source, Image& widened);

// The image as 8-bit RGBA, for operations that draw in colour. Gray samples
// of a gray profile become sGray: the profile cannot describe colour samples.
// Nullopt when memory runs out.
std::optional<Image> to_rgba8_as_shown(const Image& image);

// Rows of CMYK samples: four inks (`inverted` when 0 means full ink, as Adobe
// writes them in JPEGs), then `extra` samples the conversion skips; each
// sample `bytes` (1 or 2) wide.
struct CmykRows {
    const uint8_t* data = nullptr;
    size_t stride = 0;
    int bytes = 1;
    int extra = 0;
    bool inverted = false;
};

// Converts CMYK samples through their CMYK profile into the colour samples of
// `out` (8- or 16-bit RGB or RGBA sRGB, as many rows and pixels as the
// samples; alpha is left to the caller). False, with `out` untouched, when
// the profile is not a CMYK profile the library can use.
bool cmyk_profile_to_srgb(std::span<const uint8_t> icc, const CmykRows& cmyk, Image& out);

}  // namespace zintavel
