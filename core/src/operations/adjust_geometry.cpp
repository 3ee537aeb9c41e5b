/*
 * Geometry steps of the adjustment pipeline: a centred crop to an aspect ratio, trimming a border
 * that matches the top-left pixel, and padding onto a white canvas. Each step ends in crop or a
 * new canvas, so the only failures are out_of_memory and, for padding, the memory budget check.
 * aspect_crop_size and padded_size give the same dimensions the pixel steps produce, so sizes can
 * be predicted without pixels. Cropping and trimming keep the input layout; padding always leaves
 * 8-bit RGBA.
 */
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "image/colour_convert.hpp"
#include "image/memory_budget.hpp"
#include "operations/adjust_steps.hpp"

namespace zintavel::adjust {

namespace {

// Nearest integer (halves away from zero) within 1..limit.
uint32_t side_within(double v, uint32_t limit) {
    // std::round sends halves away from zero, so 281.5 becomes 282. The negated test also catches
    // NaN, which fails every comparison, so NaN and anything below 1 give 1, and an infinite value
    // gives the limit.
    const double r = std::round(v);
    if (!(r >= 1.0)) return 1;
    if (r >= limit) return limit;
    return static_cast<uint32_t>(r);
}

// Red, green and blue of a pixel of an 8-bit layout with n channels.
struct Rgb {
    int r, g, b;
};
inline Rgb rgb_at(const uint8_t* p, int n) {
    // Layouts of one or two channels are treated as gray, so the single sample stands for all
    // three. Otherwise the first three bytes are taken as R, G, B and any alpha is ignored.
    return n <= 2 ? Rgb{p[0], p[0], p[0]} : Rgb{p[0], p[1], p[2]};
}

}  // namespace

// The caller must keep the rectangle inside the image. Each output row is one memcpy of the output
// stride, starting left*bpp bytes into source row top+y, and the ICC profile is shared with the
// source.
Result<Image> crop(const Image& image, uint32_t left, uint32_t top, uint32_t width,
                   uint32_t height) {
    auto out = Image::allocate(width, height, image.layout());
    if (!out) return std::unexpected(out_of_memory());
    out->share_icc_profile(image);
    const size_t bpp = bytes_per_pixel(image.layout());
    for (uint32_t y = 0; y < height; ++y)
        std::memcpy(out->row(y), image.row(top + y) + left * bpp, out->stride());
    return std::move(*out);
}

Dimensions aspect_crop_size(Dimensions size, double ratio_width, double ratio_height) {
    // Non-finite or non-positive ratios, and an empty side, leave the size as it is, so bad
    // settings never fail.
    if (!std::isfinite(ratio_width) || !std::isfinite(ratio_height) || !(ratio_width > 0) ||
        !(ratio_height > 0) || size.width == 0 || size.height == 0)
        return size;
    const uint32_t w = size.width, h = size.height;
    const double r = ratio_width / ratio_height;
    // When the image is too wide for the ratio, the height is kept and the width is cut. 1000x500
    // at 1:1 gives 2 > 1, so the width becomes 500. Otherwise the width is kept: 500x1000 at 16:9
    // gets height round(281.25) = 281.
    if (static_cast<double>(w) / h > r) return {side_within(h * r, w), h};
    return {w, side_within(w / r, h)};
}

Result<Image> crop_to_aspect_ratio(Image image, double ratio_width, double ratio_height) {
    const uint32_t w = image.width(), h = image.height();
    const Dimensions to = aspect_crop_size({w, h}, ratio_width, ratio_height);
    // An unchanged size returns the same image without copying pixels.
    if (to == Dimensions{w, h}) return image;
    // The rectangle is centred, and an odd leftover pixel stays on the right or bottom. 1000x500
    // cut to 500x500 starts at left 250, top 0; a width of 5 cut to 2 starts at column 1.
    return crop(image, (w - to.width) / 2, (h - to.height) / 2, to.width, to.height);
}

Result<Image> trim_border(Image image) {
    if (image.empty()) return image;
    // Content is judged on 8-bit samples; deeper layouts get an 8-bit copy.
    std::optional<Image> copy;
    // The 8-bit copy is only used to decide the edges. The final crop reads the original image, so
    // its depth is kept.
    if (bytes_per_channel(image.layout()) != 1) {
        copy = image.to_rgba8();
        if (!copy) return std::unexpected(out_of_memory());
    }
    const Image& view = copy ? *copy : image;
    const int n = view.channels();
    const uint32_t w = view.width(), h = view.height();
    // The top-left pixel is the border colour that every other pixel is measured against.
    const Rgb ref = rgb_at(view.row(0), n);
    auto content = [&](uint32_t x, uint32_t y) {
        const Rgb p = rgb_at(view.row(y) + static_cast<size_t>(x) * n, n);
        // A pixel counts as content when its R, G, B distances from the reference add up to 30 or
        // more; alpha plays no part. Against white, (240,250,250) gives 15+5+5 = 25 and is still
        // border.
        return std::abs(p.r - ref.r) + std::abs(p.g - ref.g) + std::abs(p.b - ref.b) >= 30;
    };
    auto row_has_content = [&](uint32_t y) {
        for (uint32_t x = 0; x < w; ++x)
            if (content(x, y)) return true;
        return false;
    };

    uint32_t top = 0;
    while (top < h && !row_has_content(top))
        ++top;
    if (top == h) return image;  // uniform everywhere
    uint32_t bottom = h - 1;
    // This loop stops at top at the latest, because that row holds content, so bottom >= top.
    while (bottom > top && !row_has_content(bottom))
        --bottom;
    // Each row only needs scanning up to the best edges found so far. The top
    // row holds content, so both edges are found.
    uint32_t left = w, right_end = 0;
    // left only shrinks and right_end only grows. right_end is one past the last content column,
    // so the width is right_end - left.
    for (uint32_t y = top; y <= bottom; ++y) {
        for (uint32_t x = 0; x < left; ++x)
            if (content(x, y)) {
                left = x;
                break;
            }
        for (uint32_t x = w; x > right_end;)
            if (content(--x, y)) {
                right_end = x + 1;
                break;
            }
    }
    // The 8-bit copy is dropped before crop allocates, so it and the cropped image are never held
    // at once.
    copy.reset();
    // Example: a 100x80 image with content in columns 10..89 and rows 5..74 gives left 10,
    // right_end 90, and a size of 80x70.
    const uint32_t new_w = right_end - left, new_h = bottom - top + 1;
    if (new_w == w && new_h == h) return image;
    return crop(image, left, top, new_w, new_h);
}

namespace {

// Padding is capped at 10000 per side, and each padded side at 65535 pixels.
constexpr uint64_t kMaxPadding = 10000, kMaxSide = 65535;

}  // namespace

Dimensions padded_size(Dimensions size, uint32_t padding) {
    // The sums are done in 64 bits, so w + 2p cannot wrap before the cap. 100x50 with padding 20
    // gives 140x90; a width of 60000 with padding 5000 is capped at 65535.
    const uint64_t p = std::min<uint64_t>(padding, kMaxPadding);
    return {static_cast<uint32_t>(std::min(size.width + 2 * p, kMaxSide)),
            static_cast<uint32_t>(std::min(size.height + 2 * p, kMaxSide))};
}

Result<Image> pad(Image image, uint32_t padding) {
    // This is the same clamp as in padded_size, so p matches the padding the canvas size was
    // computed from.
    const uint64_t p = std::min<uint64_t>(padding, kMaxPadding);
    const uint32_t w = image.width(), h = image.height();
    const auto [new_w, new_h] = padded_size({w, h}, padding);
    // The picture, its RGBA copy and the canvas live together for a moment.
    const uint64_t need = image.size_bytes() +
                          (image.layout() != PixelLayout::Rgba8 ? uint64_t{w} * h * 4 : 0) +
                          uint64_t{new_w} * new_h * 4;
    // When the budget check returns an error, the step fails with it before anything is allocated.
    if (auto over = memory::check_step_budget(
            need, memory::kImageBudget, "adjustments",
            fmt::format("padding an image of {}x{} pixels to {}x{}", w, h, new_w, new_h)))
        return std::unexpected(std::move(*over));
    if (image.layout() != PixelLayout::Rgba8) {
        // The loop below reads four bytes per pixel with alpha in the fourth, so other layouts are
        // converted first.
        auto rgba = to_rgba8_as_shown(image);
        if (!rgba) return std::unexpected(out_of_memory());
        image = std::move(*rgba);
    }
    auto canvas = Image::allocate(new_w, new_h, PixelLayout::Rgba8);
    if (!canvas) return std::unexpected(out_of_memory());
    canvas->share_icc_profile(image);

    // The part of the image that lands on the canvas.
    const uint32_t shown_w = static_cast<uint32_t>(std::min<uint64_t>(w, new_w - p));
    const uint32_t shown_h = static_cast<uint32_t>(std::min<uint64_t>(h, new_h - p));
    for (uint32_t y = 0; y < new_h; ++y) {
        uint8_t* out = canvas->row(y);
        // Rows above and below the image are all white, alpha included.
        if (y < p || y >= p + shown_h) {
            std::memset(out, 255, canvas->stride());
            continue;
        }
        std::memset(out, 255, p * 4);
        const uint8_t* in = image.row(static_cast<uint32_t>(y - p));
        uint8_t* o = out + p * 4;
        // Source over opaque white: the result is opaque.
        for (uint32_t x = 0; x < shown_w; ++x, in += 4, o += 4) {
            const unsigned a = in[3];
            // White's share plus 127 makes the division by 255 round to nearest. Colour 0 at alpha
            // 128 gives (32385+127)/255 = 127; alpha 0 gives 65152/255 = 255, which is pure white.
            const unsigned white = 255 * (255 - a) + 127;
            o[0] = static_cast<uint8_t>((in[0] * a + white) / 255);
            o[1] = static_cast<uint8_t>((in[1] * a + white) / 255);
            o[2] = static_cast<uint8_t>((in[2] * a + white) / 255);
            o[3] = 255;
        }
        std::memset(o, 255, (new_w - p - shown_w) * 4);
    }
    return std::move(*canvas);
}

}  // namespace zintavel::adjust
