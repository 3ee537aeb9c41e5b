/*
 * Adjusts the colour of images in any pixel layout, leaving alpha as it is. Brightness and
 * contrast pass each colour sample through a function of its value, tabulated once per possible
 * value for 8- and 16-bit samples and called directly on float samples. Saturation and sepia first
 * convert the image to RGBA8, then hand each row to the row helpers. Grayscale writes a new gray
 * image from Rec. 709 luma. A failed allocation returns the out-of-memory error.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <new>
#include <type_traits>

#include "image/colour_convert.hpp"
#include "operations/adjust_steps.hpp"
#include "operations/tone_rows.hpp"

namespace zintavel::adjust {

namespace {

// Applies f to every colour sample (not alpha) of the image, in place.
template <typename T, int N, typename F>
void map_colour_rows(Image& img, F& f) {
    // With alpha (2 or 4 channels) the last channel is skipped: Rgba8 has N 4, so 3 colour
    // samples.
    constexpr int colour = (N == 2 || N == 4) ? N - 1 : N;
    for (uint32_t y = 0; y < img.height(); ++y) {
        T* p = img.row_as<T>(y);
        for (uint32_t x = 0; x < img.width(); ++x, p += N)
            for (int c = 0; c < colour; ++c)
                p[c] = f(p[c]);
    }
}

template <typename F>
void map_colour(Image& img, F&& f) {
    switch (img.layout()) {
        case PixelLayout::Gray8:
            return map_colour_rows<uint8_t, 1>(img, f);
        case PixelLayout::GrayAlpha8:
            return map_colour_rows<uint8_t, 2>(img, f);
        case PixelLayout::Rgb8:
            return map_colour_rows<uint8_t, 3>(img, f);
        case PixelLayout::Rgba8:
            return map_colour_rows<uint8_t, 4>(img, f);
        case PixelLayout::Gray16:
            return map_colour_rows<uint16_t, 1>(img, f);
        case PixelLayout::GrayAlpha16:
            return map_colour_rows<uint16_t, 2>(img, f);
        case PixelLayout::Rgb16:
            return map_colour_rows<uint16_t, 3>(img, f);
        case PixelLayout::Rgba16:
            return map_colour_rows<uint16_t, 4>(img, f);
        case PixelLayout::RgbF32:
            return map_colour_rows<float, 3>(img, f);
        case PixelLayout::RgbaF32:
            return map_colour_rows<float, 4>(img, f);
    }
}

// Channel maximum: 255, 65535, or 1.0 for float samples.
template <typename T>
constexpr float channel_max() {
    if constexpr (std::is_same_v<T, uint8_t>) return 255.0f;
    if constexpr (std::is_same_v<T, uint16_t>) return 65535.0f;
    return 1.0f;
}

// Table of an integer sample function, 256 or 65536 entries.
template <typename T, typename F>
std::unique_ptr<T[]> make_table(F f) {
    // 256 entries for uint8_t, 65536 for uint16_t.
    constexpr size_t n = size_t{1} << (8 * sizeof(T));
    // With nothrow a failed allocation gives null, reported as out of memory instead of throwing.
    std::unique_ptr<T[]> table(new (std::nothrow) T[n]);
    if (table)
        for (size_t i = 0; i < n; ++i)
            table[i] = f(static_cast<T>(i));
    return table;
}

// Maps colour samples through f: by table for integer layouts (each
// distinct value computed once), directly for float layouts.
template <typename F>
bool map_colour_by_table(Image& img, F f) {
    switch (bytes_per_channel(img.layout())) {
        case 1: {
            auto table = make_table<uint8_t>(f);
            if (!table) return false;
            map_colour(img, [&](auto v) { return table[static_cast<size_t>(v)]; });
            return true;
        }
        case 2: {
            auto table = make_table<uint16_t>(f);
            if (!table) return false;
            map_colour(img, [&](auto v) { return table[static_cast<size_t>(v)]; });
            return true;
        }
        default:
            // Other sample widths call f on the float value and cast the result back to the sample
            // type.
            map_colour(img, [&](auto v) { return static_cast<decltype(v)>(f(float(v))); });
            return true;
    }
}

bool ensure_rgba8(Image& image) {
    if (image.layout() == PixelLayout::Rgba8) return true;
    auto rgba = to_rgba8_as_shown(image);
    if (!rgba) return false;
    image = std::move(*rgba);
    return true;
}

template <typename T>
inline uint32_t luma(T r, T g, T b) {
    // The weights sum to 10000, so the result never exceeds the largest input; 65535 × 10000 still
    // fits in 32 bits.
    return (2126u * r + 7152u * g + 722u * b) / 10000u;
}

inline uint16_t float_to_16(float v) {
    // Clamped, then rounded to nearest: 0.5 gives 32767.5, which rounds to 32768.
    return static_cast<uint16_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 65535.0f));
}

}  // namespace

Result<Image> brighten(Image image, int32_t value) {
    // The lambda is instantiated per sample type. Integer samples widen to int64_t before adding,
    // so 250 + 20 on 8 bits clamps to 255; float samples add value/255, so 20 adds about 0.078.
    const bool ok = map_colour_by_table(image, [value]<typename T>(T v) -> T {
        if constexpr (std::is_same_v<T, float>)
            return std::clamp(v + static_cast<float>(value) / 255.0f, 0.0f, 1.0f);
        else
            return static_cast<T>(
                std::clamp<int64_t>(int64_t{v} + value, 0, static_cast<int64_t>(channel_max<T>())));
    });
    if (!ok) return std::unexpected(out_of_memory());
    return image;
}

Result<Image> adjust_contrast(Image image, int32_t contrast) {
    // The factor is squared around mid-grey: contrast 50 gives 2.25, 0 gives 1, and -100 gives 0,
    // which puts every sample at half the maximum.
    const float base = (100.0f + static_cast<float>(contrast)) / 100.0f;
    const float factor = base * base;
    const bool ok = map_colour_by_table(image, [factor]<typename T>(T v) -> T {
        constexpr float max = channel_max<T>();
        const float c = ((static_cast<float>(v) / max - 0.5f) * factor + 0.5f) * max;
        return static_cast<T>(std::clamp(c, 0.0f, max));
    });
    if (!ok) return std::unexpected(out_of_memory());
    return image;
}

Result<Image> saturate(Image image, int32_t saturation) {
    if (!ensure_rgba8(image)) return std::unexpected(out_of_memory());
    // Clamped to ±100, so the factor runs from 0 to 2.
    const double factor = std::clamp(saturation, -100, 100) / 100.0 + 1.0;
    for (uint32_t y = 0; y < image.height(); ++y)
        saturate_rows(image.row(y), image.width(), factor);
    return image;
}

Result<Image> sepia(Image image) {
    if (!ensure_rgba8(image)) return std::unexpected(out_of_memory());
    for (uint32_t y = 0; y < image.height(); ++y)
        sepia_rows(image.row(y), image.width());
    return image;
}

Result<Image> grayscale(Image image) {
    const PixelLayout from = image.layout();
    // Gray images come back unchanged.
    if (is_gray(from)) return image;
    const bool alpha = has_alpha(from);
    // Float colour has no gray float layout; it becomes 16-bit gray.
    const bool eight = bytes_per_channel(from) == 1;
    const PixelLayout to = eight ? (alpha ? PixelLayout::GrayAlpha8 : PixelLayout::Gray8)
                                 : (alpha ? PixelLayout::GrayAlpha16 : PixelLayout::Gray16);
    // The colour profile is dropped: it does not describe gray samples. A
    // PNG source's gamma and sRGB mark still do.
    auto out = Image::allocate(image.width(), image.height(), to);
    if (!out) return std::unexpected(out_of_memory());
    out->set_png_colour(image.png_colour());
    const int n = image.channels(), m = out->channels();
    for (uint32_t y = 0; y < image.height(); ++y) {
        if (eight) {
            const uint8_t* p = image.row(y);
            uint8_t* o = out->row(y);
            for (uint32_t x = 0; x < image.width(); ++x, p += n, o += m) {
                o[0] = static_cast<uint8_t>(luma(p[0], p[1], p[2]));
                // An 8-bit colour source with alpha is RGBA, so alpha sits at index 3.
                if (alpha) o[1] = p[3];
            }
        } else if (bytes_per_channel(from) == 2) {
            const uint16_t* p = image.row_as<uint16_t>(y);
            uint16_t* o = out->row_as<uint16_t>(y);
            for (uint32_t x = 0; x < image.width(); ++x, p += n, o += m) {
                o[0] = static_cast<uint16_t>(luma(p[0], p[1], p[2]));
                if (alpha) o[1] = p[3];
            }
        } else {
            const float* p = image.row_as<float>(y);
            uint16_t* o = out->row_as<uint16_t>(y);
            for (uint32_t x = 0; x < image.width(); ++x, p += n, o += m) {
                o[0] = static_cast<uint16_t>(
                    luma(float_to_16(p[0]), float_to_16(p[1]), float_to_16(p[2])));
                // Float alpha is clamped and scaled to 16 bits like the colour samples.
                if (alpha) o[1] = float_to_16(p[3]);
            }
        }
    }
    return std::move(*out);
}

}  // namespace zintavel::adjust
