// Colour management with Little CMS 2: pixels described by an embedded ICC
// profile converted to sRGB, for outputs that cannot carry the profile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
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

// A CMYK profile's conversion of 8-bit samples to 8-bit sRGB: four inks
// (`inverted` when 0 means full ink, as Adobe writes them in JPEGs), then
// `extra` samples it skips. Built before the samples are read, so a profile
// the library cannot use costs no decoding.
class CmykToSrgb {
  public:
    // Nullopt when the profile is not a CMYK profile the library can use or
    // `out` is not Rgb8 or Rgba8.
    static std::optional<CmykToSrgb> create(std::span<const uint8_t> icc, int extra, bool inverted,
                                            PixelLayout out);

    // Converts rows of samples `stride` bytes apart into the colour samples
    // of `out` (of the layout given to create, as many rows and pixels as
    // the samples; alpha is left to the caller).
    void convert(const uint8_t* cmyk, size_t stride, Image& out) const;

  private:
    struct Free {
        void operator()(void* transform) const;
    };
    explicit CmykToSrgb(void* transform) : transform_(transform) {}
    std::unique_ptr<void, Free> transform_;
};

}  // namespace zintavel
