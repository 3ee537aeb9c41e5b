/*
 * Converts pixels described by an embedded ICC profile with lcms2: colour to sRGB, gray to a gray
 * profile that uses sRGB's tone curve, and CMYK to sRGB. Profiles and transforms are held in
 * unique_ptrs with lcms2 deleters, so each early return releases them. Profiles and layouts that
 * cannot be used give nullopt or false instead of an error, so callers keep the original samples;
 * only a failed allocation is an error. CmykToSrgb is built once with create, which yields its
 * transform, and convert then applies that transform row by row.
 */
#include "image/colour_convert.hpp"

#include <lcms2.h>

#include <memory>

namespace zintavel {

namespace {

// lcms2 handles are void pointers, so these deleters let unique_ptr close profiles and delete
// transforms.
struct ProfileCloser {
    void operator()(void* p) const { cmsCloseProfile(p); }
};
struct TransformDeleter {
    void operator()(void* t) const { cmsDeleteTransform(t); }
};
using ProfilePtr = std::unique_ptr<void, ProfileCloser>;
using TransformPtr = std::unique_ptr<void, TransformDeleter>;

// The lcms2 pixel format of a colour layout, alpha carried along.
cmsUInt32Number lcms_format(PixelLayout l) {
    switch (l) {
        case PixelLayout::Rgb8:
            return TYPE_RGB_8;
        case PixelLayout::Rgba8:
            return TYPE_RGBA_8;
        case PixelLayout::Rgb16:
            return TYPE_RGB_16;
        case PixelLayout::Rgba16:
            return TYPE_RGBA_16;
        case PixelLayout::RgbF32:
            return TYPE_RGB_FLT;
        case PixelLayout::RgbaF32:
            return TYPE_RGBA_FLT;
        case PixelLayout::Gray8:
            return TYPE_GRAY_8;
        case PixelLayout::GrayAlpha8:
            return TYPE_GRAYA_8;
        case PixelLayout::Gray16:
            return TYPE_GRAY_16;
        case PixelLayout::GrayAlpha16:
            return TYPE_GRAYA_16;
        default:
            // 0 marks a layout lcms2 is not given, and convert_to_srgb then returns nullopt.
            return 0;
    }
}

// Gray with sRGB's tone curve: what viewers assume of gray samples without
// a profile.
ProfilePtr create_sgray() {
    // Type 4 is lcms2's segmented curve, Y = (aX + b)^g from X = d upward and cX below it; this
    // array holds g, a, b, c and d in that order.
    const cmsFloat64Number srgb[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
    cmsToneCurve* curve = cmsBuildParametricToneCurve(nullptr, 4, srgb);
    if (!curve) return nullptr;
    ProfilePtr gray(cmsCreateGrayProfile(cmsD50_xyY(), curve));
    // The curve is freed once the profile has been built, whether or not building succeeded.
    cmsFreeToneCurve(curve);
    return gray;
}

}  // namespace

Result<std::optional<Image>> convert_to_srgb(const Image& image) {
    const auto icc = image.icc_profile();
    const cmsUInt32Number format = lcms_format(image.layout());
    // Every case below that cannot be converted returns an empty optional, not an error.
    if (icc.empty() || format == 0) return std::optional<Image>();
    ProfilePtr source(cmsOpenProfileFromMem(icc.data(), static_cast<cmsUInt32Number>(icc.size())));
    if (!source) return std::optional<Image>();
    const bool gray = is_gray(image.layout());
    // The profile's colour space must match the samples: a gray profile for gray layouts, an RGB
    // profile for colour ones.
    if (cmsGetColorSpace(source.get()) != (gray ? cmsSigGrayData : cmsSigRgbData))
        return std::optional<Image>();
    ProfilePtr target(gray ? create_sgray() : ProfilePtr(cmsCreate_sRGBProfile()));
    if (!target) return std::optional<Image>();
    // The input and output formats are the same, and cmsFLAGS_COPY_ALPHA carries alpha through
    // unchanged.
    TransformPtr transform(cmsCreateTransform(source.get(), format, target.get(), format,
                                              INTENT_PERCEPTUAL, cmsFLAGS_COPY_ALPHA));
    if (!transform) return std::optional<Image>();
    auto out = Image::allocate(image.width(), image.height(), image.layout());
    if (!out)
        return std::unexpected(
            ZintavelError(ZintavelError::Processing{"colour", "out of memory converting colours"}));
    // Converted one row at a time through row(), so each row's padding is skipped; each call
    // converts `width` pixels.
    for (uint32_t y = 0; y < image.height(); ++y)
        cmsDoTransform(transform.get(), image.row(y), out->row(y), image.width());
    return std::optional<Image>(std::move(*out));
}

bool gray_profile_samples_to_srgb(std::span<const uint8_t> icc, Image& rgb) {
    const bool alpha = rgb.layout() == PixelLayout::Rgba8;
    // Only 8-bit RGB or RGBA is accepted; any other layout returns false and leaves the pixels as
    // they are.
    if (icc.empty() || (!alpha && rgb.layout() != PixelLayout::Rgb8)) return false;
    ProfilePtr source(cmsOpenProfileFromMem(icc.data(), static_cast<cmsUInt32Number>(icc.size())));
    if (!source || cmsGetColorSpace(source.get()) != cmsSigGrayData) return false;
    ProfilePtr sgray = create_sgray();
    if (!sgray) return false;
    TransformPtr transform(cmsCreateTransform(source.get(), TYPE_GRAY_8, sgray.get(), TYPE_GRAY_8,
                                              INTENT_PERCEPTUAL, 0));
    if (!transform) return false;
    // Every sample goes through the same curve: one table for all.
    uint8_t in[256], table[256];
    for (int v = 0; v < 256; ++v)
        in[v] = static_cast<uint8_t>(v);
    // The transform runs once over all 256 gray values; each sample is then looked up in the
    // table. Example: a sample of 128 becomes table[128].
    cmsDoTransform(transform.get(), in, table, 256);
    // The step is 4 for RGBA so that alpha, the fourth byte, is skipped and left unchanged.
    const uint32_t n = alpha ? 4 : 3;
    for (uint32_t y = 0; y < rgb.height(); ++y) {
        uint8_t* p = rgb.row(y);
        for (uint32_t x = 0; x < rgb.width(); ++x, p += n)
            p[0] = table[p[0]], p[1] = table[p[1]], p[2] = table[p[2]];
    }
    // A gamma chunk beside the profile told of the gray samples as they were.
    rgb.set_png_colour(PngColourChunks{});
    return true;
}

// Applies only when a gray source was widened to colour and the result has no profile; a false
// return leaves the samples as they were.
void gray_widened_to_srgb(const Image& source, Image& widened) {
    if (is_gray(source.layout()) && !is_gray(widened.layout()) && widened.icc_profile().empty())
        gray_profile_samples_to_srgb(source.icc_profile(), widened);
}

// An empty result from to_rgba8 passes through with nothing converted.
std::optional<Image> to_rgba8_as_shown(const Image& image) {
    auto out = image.to_rgba8();
    if (out) gray_widened_to_srgb(image, *out);
    return out;
}

void CmykToSrgb::Free::operator()(void* transform) const {
    cmsDeleteTransform(transform);
}

std::optional<CmykToSrgb> CmykToSrgb::create(std::span<const uint8_t> icc, int extra, bool inverted,
                                             PixelLayout out) {
    // Only Rgb8 and Rgba8 outputs are accepted, since lcms_format(out) must describe 8-bit colour.
    if (icc.empty() || (out != PixelLayout::Rgb8 && out != PixelLayout::Rgba8)) return std::nullopt;
    ProfilePtr source(cmsOpenProfileFromMem(icc.data(), static_cast<cmsUInt32Number>(icc.size())));
    if (!source || cmsGetColorSpace(source.get()) != cmsSigCmykData) return std::nullopt;
    ProfilePtr srgb(cmsCreate_sRGBProfile());
    if (!srgb) return std::nullopt;
    // Describes 4 one-byte ink channels followed by `extra` bytes per pixel that lcms2 skips;
    // flavour 1 marks inverted inks.
    const cmsUInt32Number in_format = COLORSPACE_SH(PT_CMYK) | CHANNELS_SH(4) | BYTES_SH(1) |
                                      EXTRA_SH(extra) | FLAVOR_SH(inverted ? 1 : 0);
    // No cmsFLAGS_COPY_ALPHA here, so for Rgba8 the transform leaves the alpha byte to the caller.
    void* transform = cmsCreateTransform(source.get(), in_format, srgb.get(), lcms_format(out),
                                         INTENT_PERCEPTUAL, 0);
    if (!transform) return std::nullopt;
    // The new object takes ownership of the transform; the profiles close on return because lcms2
    // does not need them once the transform exists.
    return CmykToSrgb(transform);
}

void CmykToSrgb::convert(const uint8_t* cmyk, size_t stride, Image& out) const {
    // `y * stride` is computed in size_t; each source row must hold width × (4 + extra) bytes.
    for (uint32_t y = 0; y < out.height(); ++y)
        cmsDoTransform(transform_.get(), cmyk + y * stride, out.row(y), out.width());
}

}  // namespace zintavel
