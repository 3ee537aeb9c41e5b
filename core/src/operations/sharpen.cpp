// Unsharp mask: a separable Gaussian blur (sigma 1, radius 3, edges
// repeated) streamed through a ring of seven horizontally blurred rows, so
// the only full-size allocation is the result.
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <new>
#include <type_traits>

#include "operations/adjust_steps.hpp"

namespace zintavel::adjust {

namespace {

constexpr int kRadius = 3;
constexpr int kTaps = 2 * kRadius + 1;
constexpr int kThreshold = 5;

std::array<float, kTaps> gaussian_weights() {
    std::array<double, kTaps> w{};
    double total = 0;
    for (int k = -kRadius; k <= kRadius; ++k)
        total += w[k + kRadius] = std::exp(-0.5 * k * k);
    std::array<float, kTaps> out{};
    for (int k = 0; k < kTaps; ++k)
        out[k] = static_cast<float>(w[k] / total);
    return out;
}

template <typename T>
void row_to_float(const T* in, float* out, size_t count) {
    for (size_t i = 0; i < count; ++i)
        out[i] = static_cast<float>(in[i]);
}

// Horizontal blur of one row of w pixels with n channels.
void blur_row(const float* in, float* out, size_t w, size_t n, const std::array<float, kTaps>& k) {
    auto edge = [&](size_t x) {
        for (size_t c = 0; c < n; ++c) {
            float acc = 0;
            for (int t = 0; t < kTaps; ++t) {
                const auto sx = std::clamp<ptrdiff_t>(static_cast<ptrdiff_t>(x) + t - kRadius, 0,
                                                      static_cast<ptrdiff_t>(w) - 1);
                acc += k[t] * in[static_cast<size_t>(sx) * n + c];
            }
            out[x * n + c] = acc;
        }
    };
    if (w <= 2 * kRadius) {
        for (size_t x = 0; x < w; ++x)
            edge(x);
        return;
    }
    for (size_t x = 0; x < kRadius; ++x)
        edge(x);
    // Interior: every tap in range, one flat loop over samples.
    const size_t begin = kRadius * n, end = (w - kRadius) * n;
    const float* base = in - kRadius * n;
    for (size_t i = begin; i < end; ++i) {
        float acc = 0;
        for (int t = 0; t < kTaps; ++t)
            acc += k[t] * base[i + t * n];
        out[i] = acc;
    }
    for (size_t x = w - kRadius; x < w; ++x)
        edge(x);
}

template <typename T>
constexpr float sample_max() {
    if constexpr (std::is_same_v<T, uint8_t>) return 255.0f;
    if constexpr (std::is_same_v<T, uint16_t>) return 65535.0f;
    return 1.0f;
}

// value + (value - blurred) where they differ by more than the threshold.
template <typename T>
void unsharp_row(const T* in, const float* blurred, T* out, size_t count) {
    if constexpr (std::is_same_v<T, float>) {
        // Float samples (0..1) use the threshold on the 8-bit scale.
        for (size_t i = 0; i < count; ++i) {
            const float d = in[i] - blurred[i];
            out[i] = std::abs(d) * 255.0f > kThreshold ? std::clamp(in[i] + d, 0.0f, 1.0f) : in[i];
        }
    } else {
        constexpr int max = static_cast<int>(sample_max<T>());
        for (size_t i = 0; i < count; ++i) {
            const int v = in[i];
            // Blurred samples are never negative: truncating v + 0.5 rounds.
            const int d = v - static_cast<int>(blurred[i] + 0.5f);
            out[i] = static_cast<T>(std::abs(d) > kThreshold ? std::clamp(v + d, 0, max) : v);
        }
    }
}

template <typename T>
Result<Image> sharpen_as(const Image& image) {
    const uint32_t w = image.width(), h = image.height();
    auto out = Image::allocate(w, h, image.layout());
    if (!out) return std::unexpected(out_of_memory());
    const size_t n = image.channels();
    const size_t row = static_cast<size_t>(w) * n;
    // Seven blurred rows, one float row for conversion, one for the result.
    std::unique_ptr<float[]> mem(new (std::nothrow) float[row * (kTaps + 2)]);
    if (!mem) return std::unexpected(out_of_memory());
    float* ring = mem.get();
    float* scratch = ring + row * kTaps;
    float* blurred = scratch + row;
    const auto k = gaussian_weights();

    auto ring_row = [&](uint32_t y) { return ring + (y % kTaps) * row; };
    auto fill = [&](uint32_t y) {
        row_to_float(image.row_as<T>(y), scratch, row);
        blur_row(scratch, ring_row(y), w, n, k);
    };
    for (uint32_t y = 0; y < std::min<uint32_t>(kRadius, h); ++y)
        fill(y);
    for (uint32_t y = 0; y < h; ++y) {
        if (y + kRadius < h) fill(y + kRadius);
        const float* rows[kTaps];
        for (int t = 0; t < kTaps; ++t) {
            const auto sy = std::clamp<int64_t>(int64_t{y} + t - kRadius, 0, int64_t{h} - 1);
            rows[t] = ring_row(static_cast<uint32_t>(sy));
        }
        for (size_t i = 0; i < row; ++i) {
            float acc = 0;
            for (int t = 0; t < kTaps; ++t)
                acc += k[t] * rows[t][i];
            blurred[i] = acc;
        }
        unsharp_row(image.row_as<T>(y), blurred, out->row_as<T>(y), row);
    }
    return std::move(*out);
}

}  // namespace

Result<Image> sharpen(Image image) {
    if (image.empty()) return image;
    switch (bytes_per_channel(image.layout())) {
        case 1:
            return sharpen_as<uint8_t>(image);
        case 2:
            return sharpen_as<uint16_t>(image);
        default:
            return sharpen_as<float>(image);
    }
}

}  // namespace zintavel::adjust
