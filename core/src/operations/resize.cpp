/*
 * Computes the size a ResizeConfig asks for and resamples the image to it.
 * resize_image_with_algorithm first asks target_for for the size and returns the image, or a copy
 * of it, when that size equals the current one. Otherwise resample checks the memory budget and
 * dispatches on the algorithm to the resample functions. Finally, resample_to brings gray sources
 * to sGray.
 */
#include "operations/resize.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "base/overloaded.hpp"
#include "image/colour_convert.hpp"
#include "image/memory_budget.hpp"
#include "operations/resample.hpp"

namespace zintavel {

namespace {

// Nearest integer, halves away from zero, kept within 1..4294967295.
uint32_t scaled_side(double v) {
    const double r = std::round(v);
    // The negated comparison also catches NaN. Any result below 1, such as 0.4 rounding to 0,
    // becomes 1.
    if (!(r >= 1.0)) return 1;
    if (r >= 4294967295.0) return UINT32_MAX;
    return static_cast<uint32_t>(r);
}

Result<Image> resample(const Image& image, Dimensions target, ResizeAlgorithm algorithm) {
    // The source and the result at once (the filter streams through line
    // buffers); the result may be 8-bit RGBA whatever the source.
    const uint64_t px = std::max<uint64_t>(bytes_per_pixel(image.layout()), 4);
    const uint64_t need = image.size_bytes() + uint64_t{target.width} * target.height * px;
    if (auto over = memory::check_step_budget(
            need, memory::kImageBudget, "resize",
            fmt::format("resizing an image of {}x{} pixels to {}x{}", image.width(), image.height(),
                        target.width, target.height)))
        return std::unexpected(std::move(*over));
    switch (algorithm) {
        case ResizeAlgorithm::Nearest:
            return resample::nearest(image, target.width, target.height);
        case ResizeAlgorithm::CatmullRom:
            return resample::convolve(image, target.width, target.height,
                                      resample::Kernel::CatmullRom);
        case ResizeAlgorithm::Bilinear:
            return resample::convolve(image, target.width, target.height,
                                      resample::Kernel::Bilinear);
        case ResizeAlgorithm::Lanczos3:
            // Lanczos3, and any value outside the listed cases, falls through to the call below.
            break;
    }
    return resample::convolve(image, target.width, target.height, resample::Kernel::Lanczos3);
}

// A gray source comes out as colour samples, which its gray profile cannot
// describe: they are brought to sGray, so the picture keeps its look.
Result<Image> resample_to(const Image& image, Dimensions target, ResizeAlgorithm algorithm) {
    auto out = resample(image, target, algorithm);
    if (out) gray_widened_to_srgb(image, *out);
    return out;
}

bool unchanged(const Image& image, Dimensions target) {
    return target.width == image.width() && target.height == image.height();
}

}  // namespace

Dimensions ResizeConfig::target_for(uint32_t width, uint32_t height) const {
    const Dimensions same{width, height};
    // An empty image, or a zero in any requested side, leaves the size as it is.
    if (width == 0 || height == 0) return same;
    const double w = width, h = height;
    return std::visit(
        overloaded{
            [&](const ByWidth& c) {
                if (c.width == 0) return same;
                // The other side keeps the aspect ratio. Example: 800x600 resized by width 400
                // gives ratio 0.5, so the height becomes 300.
                const double ratio = c.width / w;
                return Dimensions{c.width, scaled_side(h * ratio)};
            },
            [&](const ByHeight& c) {
                if (c.height == 0) return same;
                const double ratio = c.height / h;
                return Dimensions{scaled_side(w * ratio), c.height};
            },
            [&](const FitInBox& c) {
                if (c.max.width == 0 || c.max.height == 0) return same;
                if (!c.allow_upscale && width <= c.max.width && height <= c.max.height) return same;
                // The tighter of the two ratios makes both sides fit. Example: 4000x3000 into a
                // 1000x1000 box gives s = 0.25, so the result is 1000x750.
                const double s = std::min(c.max.width / w, c.max.height / h);
                if (!c.allow_upscale && s >= 1.0) return same;
                return Dimensions{scaled_side(w * s), scaled_side(h * s)};
            },
            [&](const Exact& c) {
                if (c.size.width == 0 || c.size.height == 0) return same;
                return c.size;
            },
            [&](const Percent& c) {
                if (c.width == 0 || c.height == 0) return same;
                // Each axis takes its own percentage, so the aspect ratio may change.
                double tw = w * (c.width / 100.0), th = h * (c.height / 100.0);
                if (c.max_side != 0 && (tw > c.max_side || th > c.max_side)) {
                    // Shrinks both sides by one factor so the larger side equals max_side.
                    // Example: 1000x500 at 300% becomes 3000x1500. With max_side 2000, s = 2/3,
                    // giving 2000x1000.
                    const double s = std::min(c.max_side / tw, c.max_side / th);
                    tw *= s;
                    th *= s;
                }
                return Dimensions{scaled_side(tw), scaled_side(th)};
            },
        },
        value());
}

Result<Image> resize_image_with_algorithm(const Image& image, const ResizeConfig& config,
                                          ResizeAlgorithm algorithm) {
    const Dimensions target = config.target_for(image.width(), image.height());
    if (unchanged(image, target)) {
        // The copy keeps the source layout, unlike the resampled path, which yields RGBA.
        auto copy = image.clone();
        if (!copy)
            return std::unexpected(
                ZintavelError::Processing{"resize", "Failed to create output image buffer"});
        return std::move(*copy);
    }
    return resample_to(image, target, algorithm);
}

Result<Image> resize_image_with_algorithm(Image&& image, const ResizeConfig& config,
                                          ResizeAlgorithm algorithm) {
    const Dimensions target = config.target_for(image.width(), image.height());
    // Only this path moves from image. Every other path leaves the caller's image intact.
    if (unchanged(image, target)) return std::move(image);
    return resample_to(image, target, algorithm);
}

}  // namespace zintavel
