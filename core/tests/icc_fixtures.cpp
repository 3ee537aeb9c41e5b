/*
 * Builds small ICC profiles in memory with Little CMS for the colour tests. cmyk_profile samples
 * an ink model into the profile's forward and reverse lookup tables. A Press is passed as cargo to
 * carry the gain and two sRGB/Lab transforms to the samplers, and those transforms must outlive
 * both table writes. The gray builders pass a tone curve to gray_profile_of, and every builder
 * ends in save. Library failures become runtime_error exceptions through require.
 */
#include "icc_fixtures.hpp"

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace zintavel::fixtures {

namespace {

// Turns a failed library call into a std::runtime_error carrying `what`, so a broken fixture stops
// the test instead of yielding an empty profile.
void require(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(what);
}

// Cargo shared by both samplers, created and destroyed by cmyk_profile around the two table
// writes.
struct Press {
    double gain;
    cmsHTRANSFORM to_lab;    // sRGB (double) to Lab
    cmsHTRANSFORM from_lab;  // Lab to sRGB (double)
};

// Device CMYK (0 no ink .. 65535 full) to Lab in the 16-bit encoding.
int sample_forward(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) {
    // Each of the first three channels becomes ((1 - ink)(1 - k))^gain in sRGB; e.g. with gain 2,
    // half cyan and no black give red 0.5^2 = 0.25, and no ink at all gives white.
    const Press& p = *static_cast<const Press*>(cargo);
    const double k = in[3] / 65535.0;
    double rgb[3];
    for (int i = 0; i < 3; ++i)
        rgb[i] = std::pow((1 - in[i] / 65535.0) * (1 - k), p.gain);
    cmsCIELab lab;
    cmsDoTransform(p.to_lab, rgb, &lab, 1);
    cmsFloat2LabEncoded(out, &lab);
    return TRUE;
}

// Lab back to ink amounts, without black.
int sample_reverse(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) {
    const Press& p = *static_cast<const Press*>(cargo);
    cmsCIELab lab;
    cmsLabEncoded2Float(&lab, in);
    double rgb[3];
    cmsDoTransform(p.from_lab, &lab, rgb, 1);
    for (int i = 0; i < 3; ++i) {
        // Lab colours outside the sRGB gamut map to values beyond 0..1, and the clamp keeps pow
        // defined. Undoing gain 2 on a red of 0.25 gives v = 0.5, and cyan is lround(32767.5) =
        // 32768.
        const double v = std::pow(std::clamp(rgb[i], 0.0, 1.0), 1 / p.gain);
        out[i] = static_cast<cmsUInt16Number>(std::lround((1 - v) * 65535));
    }
    // Black is always 0, so all darkness goes into the coloured inks.
    out[3] = 0;
    return TRUE;
}

// Fills one 16-bit CLUT stage by calling `sampler` at every grid node, then stores it under `tag`:
// 11^4 = 14641 nodes forward, 17^3 = 4913 reverse.
void write_lut(cmsHPROFILE h, cmsTagSignature tag, cmsUInt32Number grid, cmsUInt32Number ins,
               cmsUInt32Number outs, cmsSAMPLER16 sampler, Press& press) {
    cmsPipeline* lut = cmsPipelineAlloc(nullptr, ins, outs);
    cmsStage* clut = cmsStageAllocCLut16bit(nullptr, grid, ins, outs, nullptr);
    require(lut && clut, "lcms pipeline");
    require(cmsStageSampleCLut16bit(clut, sampler, &press, 0), "lcms sample");
    // The inserted stage belongs to the pipeline, so freeing the pipeline after the tag write
    // frees it too.
    cmsPipelineInsertStage(lut, cmsAT_BEGIN, clut);
    require(cmsWriteTag(h, tag, lut), "lcms tag");
    cmsPipelineFree(lut);
}

// The first call, with no buffer, only reports the size. The profile is closed here, so `h` is
// unusable afterwards.
std::vector<uint8_t> save(cmsHPROFILE h) {
    cmsUInt32Number size = 0;
    require(cmsSaveProfileToMem(h, nullptr, &size), "lcms size");
    std::vector<uint8_t> bytes(size);
    require(cmsSaveProfileToMem(h, bytes.data(), &size), "lcms save");
    cmsCloseProfile(h);
    return bytes;
}

}  // namespace

// c ramps along x, m along y, y along the diagonal; k = (x*y) % 7 * 12 stays within 0..72, e.g.
// x=3, y=5 gives 12. w and h are taken as at least 2, as the ramps divide by w - 1 and h - 1.
Image ink_ramp(uint32_t w, uint32_t h, bool adobe_inverted) {
    auto img = *Image::allocate(w, h, PixelLayout::Rgba8);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            uint8_t* p = img.row(y) + x * 4;
            const unsigned ink[4] = {x * 255 / (w - 1), y * 255 / (h - 1),
                                     (x + y) * 255 / (w + h - 2), (x * y) % 7 * 12};
            for (int c = 0; c < 4; ++c)
                p[c] = static_cast<uint8_t>(adobe_inverted ? 255 - ink[c] : ink[c]);
        }
    return img;
}

std::vector<uint8_t> cmyk_profile(double gain) {
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    // With caching and optimisation off, each grid node runs the full floating-point conversion.
    Press press{
        gain,
        cmsCreateTransform(srgb, TYPE_RGB_DBL, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC,
                           cmsFLAGS_NOCACHE | cmsFLAGS_NOOPTIMIZE),
        cmsCreateTransform(lab, TYPE_Lab_DBL, srgb, TYPE_RGB_DBL, INTENT_RELATIVE_COLORIMETRIC,
                           cmsFLAGS_NOCACHE | cmsFLAGS_NOOPTIMIZE)};
    require(press.to_lab && press.from_lab, "lcms transforms");
    cmsHPROFILE h = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(h, 2.1);
    cmsSetDeviceClass(h, cmsSigOutputClass);
    cmsSetColorSpace(h, cmsSigCmykData);
    cmsSetPCS(h, cmsSigLabData);
    cmsWriteTag(h, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    // Other intents fall back on these.
    write_lut(h, cmsSigAToB0Tag, 11, 4, 3, sample_forward, press);
    write_lut(h, cmsSigBToA0Tag, 17, 3, 4, sample_reverse, press);
    // Deleted only after both tables are sampled, since the samplers reach the transforms through
    // `press`.
    cmsDeleteTransform(press.to_lab);
    cmsDeleteTransform(press.from_lab);
    cmsCloseProfile(srgb);
    cmsCloseProfile(lab);
    return save(h);
}

namespace {

// Owns `curve` and frees it once the profile is built, whether or not building succeeded.
std::vector<uint8_t> gray_profile_of(cmsToneCurve* curve) {
    require(curve != nullptr, "lcms curve");
    cmsHPROFILE h = cmsCreateGrayProfile(cmsD50_xyY(), curve);
    cmsFreeToneCurve(curve);
    require(h != nullptr, "lcms gray profile");
    return save(h);
}

}  // namespace

std::vector<uint8_t> gray_profile(double gamma) {
    return gray_profile_of(cmsBuildGamma(nullptr, gamma));
}

// Parametric type 4 is Y = (aX + b)^g for X ≥ d and Y = cX below, parameters in order g, a, b, c,
// d.
std::vector<uint8_t> lstar_gray_profile() {
    // Y = ((L + 0.16) / 1.16)^3 above L = 0.08, L / 9.033 below.
    const cmsFloat64Number lstar[5] = {3.0, 1 / 1.16, 0.16 / 1.16, 1 / 9.033, 0.08};
    return gray_profile_of(cmsBuildParametricToneCurve(nullptr, 4, lstar));
}

// Mirrors lstar_gray_profile's curve. The branches meet at L = 0.08: (0.24 / 1.16)^3 and 0.08 /
// 9.033 both come to about 0.00886.
double lstar_to_y(double lstar) {
    return lstar >= 0.08 ? std::pow((lstar + 0.16) / 1.16, 3.0) : lstar / 9.033;
}

}  // namespace zintavel::fixtures
