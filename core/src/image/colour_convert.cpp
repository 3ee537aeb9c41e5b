#include "image/colour_convert.hpp"

#include <lcms2.h>

#include <memory>

namespace zintavel {

namespace {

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
        default:
            return 0;
    }
}

}  // namespace

Result<std::optional<Image>> convert_to_srgb(const Image& image) {
    const auto icc = image.icc_profile();
    const cmsUInt32Number format = lcms_format(image.layout());
    if (icc.empty() || format == 0) return std::optional<Image>();
    ProfilePtr source(cmsOpenProfileFromMem(icc.data(), static_cast<cmsUInt32Number>(icc.size())));
    if (!source || cmsGetColorSpace(source.get()) != cmsSigRgbData) return std::optional<Image>();
    ProfilePtr srgb(cmsCreate_sRGBProfile());
    if (!srgb) return std::optional<Image>();
    TransformPtr transform(cmsCreateTransform(source.get(), format, srgb.get(), format,
                                              INTENT_PERCEPTUAL, cmsFLAGS_COPY_ALPHA));
    if (!transform) return std::optional<Image>();
    auto out = Image::allocate(image.width(), image.height(), image.layout());
    if (!out)
        return std::unexpected(
            ZintavelError(ZintavelError::Processing{"colour", "out of memory converting colours"}));
    for (uint32_t y = 0; y < image.height(); ++y)
        cmsDoTransform(transform.get(), image.row(y), out->row(y), image.width());
    return std::optional<Image>(std::move(*out));
}

bool cmyk_profile_to_srgb(std::span<const uint8_t> icc, const Image& cmyk, bool inverted,
                          Image& out) {
    if (icc.empty()) return false;
    ProfilePtr source(cmsOpenProfileFromMem(icc.data(), static_cast<cmsUInt32Number>(icc.size())));
    if (!source || cmsGetColorSpace(source.get()) != cmsSigCmykData) return false;
    ProfilePtr srgb(cmsCreate_sRGBProfile());
    if (!srgb) return false;
    TransformPtr transform(cmsCreateTransform(source.get(),
                                              inverted ? TYPE_CMYK_8_REV : TYPE_CMYK_8, srgb.get(),
                                              TYPE_RGB_8, INTENT_PERCEPTUAL, 0));
    if (!transform) return false;
    for (uint32_t y = 0; y < cmyk.height(); ++y)
        cmsDoTransform(transform.get(), cmyk.row(y), out.row(y), cmyk.width());
    return true;
}

}  // namespace zintavel
