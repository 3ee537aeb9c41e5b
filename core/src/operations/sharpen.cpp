// Unsharp mask: a separable Gaussian blur (sigma 1, radius 3, edges
// repeated) streamed through a ring of seven horizontally blurred rows. The
// ring already holds every row an output row depends on, so the result is
// written over the image itself and no full-size buffer is needed.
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

// out[i] = sum of k[t] * rows[t][i]: both blur directions. Spelled out so
// that compilers vectorise it at -O2.
void weighted_sum(const float* const* rows, const std::array<float, kTaps>& k,
                  float* __restrict out, size_t count) {
    static_assert(kTaps == 7);
    const float* __restrict r0 = rows[0];
    const float* __restrict r1 = rows[1];
    const float* __restrict r2 = rows[2];
    const float* __restrict r3 = rows[3];
    const float* __restrict r4 = rows[4];
    const float* __restrict r5 = rows[5];
    const float* __restrict r6 = rows[6];
    for (size_t i = 0; i < count; ++i)
        out[i] = k[0] * r0[i] + k[1] * r1[i] + k[2] * r2[i] + k[3] * r3[i] + k[4] * r4[i] +
                 k[5] * r5[i] + k[6] * r6[i];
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
    // Interior: every tap in range; tap t of sample i is in[i + t * n].
    const float* taps[kTaps];
    for (int t = 0; t < kTaps; ++t)
        taps[t] = in + t * n;
    weighted_sum(taps, k, out + kRadius * n, (w - 2 * kRadius) * n);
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
void unsharp_row(T* samples, const float* blurred, size_t count) {
    if constexpr (std::is_same_v<T, float>) {
        // Float samples (0..1) use the threshold on the 8-bit scale.
        for (size_t i = 0; i < count; ++i) {
            const float v = samples[i], d = v - blurred[i];
            if (std::abs(d) * 255.0f > kThreshold) samples[i] = std::clamp(v + d, 0.0f, 1.0f);
        }
    } else {
        constexpr int max = static_cast<int>(sample_max<T>());
        for (size_t i = 0; i < count; ++i) {
            const int v = samples[i];
            // Blurred samples are never negative: truncating v + 0.5 rounds.
            const int d = v - static_cast<int>(blurred[i] + 0.5f);
            samples[i] = static_cast<T>(std::abs(d) > kThreshold ? std::clamp(v + d, 0, max) : v);
        }
    }
}

template <typename T>
bool sharpen_in_place(Image& image) {
    const uint32_t w = image.width(), h = image.height();
    const size_t n = image.channels();
    const size_t row = static_cast<size_t>(w) * n;
    // Seven blurred rows, one float row for conversion, one for the result.
    std::unique_ptr<float[]> mem(new (std::nothrow) float[row * (kTaps + 2)]);
    if (!mem) return false;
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
        // Rows below y are still untouched when they enter the ring.
        if (y + kRadius < h) fill(y + kRadius);
        const float* rows[kTaps];
        for (int t = 0; t < kTaps; ++t) {
            const auto sy = std::clamp<int64_t>(int64_t{y} + t - kRadius, 0, int64_t{h} - 1);
            rows[t] = ring_row(static_cast<uint32_t>(sy));
        }
        weighted_sum(rows, k, blurred, row);
        unsharp_row(image.row_as<T>(y), blurred, row);
    }
    return true;
}

}  // namespace

Result<Image> sharpen(Image image) {
    if (image.empty()) return image;
    bool ok;
    switch (bytes_per_channel(image.layout())) {
        case 1:
            ok = sharpen_in_place<uint8_t>(image);
            break;
        case 2:
            ok = sharpen_in_place<uint16_t>(image);
            break;
        default:
            ok = sharpen_in_place<float>(image);
            break;
    }
    if (!ok) return std::unexpected(out_of_memory());
    return image;
}

}  // namespace zintavel::adjust
