#include "operations/resample_direct.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <new>
#include <numbers>
#include <vector>

#include "operations/planar.hpp"

namespace zintavel::resample {

namespace {

double sinc(double x) {
    if (x == 0.0) return 1.0;
    const double px = std::numbers::pi * x;
    return std::sin(px) / px;
}

double kernel_at(Kernel kernel, double x) {
    x = std::abs(x);
    switch (kernel) {
        case Kernel::Lanczos3:
            return x < 3.0 ? sinc(x) * sinc(x / 3.0) : 0.0;
        case Kernel::CatmullRom:
            if (x < 1.0) return 1.5 * x * x * x - 2.5 * x * x + 1.0;
            if (x < 2.0) return -0.5 * x * x * x + 2.5 * x * x - 4.0 * x + 2.0;
            return 0.0;
        case Kernel::Bilinear:
            return std::max(1.0 - x, 0.0);
    }
    return 0.0;
}

double kernel_support(Kernel kernel) {
    switch (kernel) {
        case Kernel::Lanczos3:
            return 3.0;
        case Kernel::CatmullRom:
            return 2.0;
        case Kernel::Bilinear:
            return 1.0;
    }
    return 1.0;
}

// Half-sample symmetric edge: index -1 reads 0, index n reads n - 1, and so on
// however far the kernel reaches.
uint32_t mirror(int64_t i, uint32_t n) {
    const int64_t period = 2 * static_cast<int64_t>(n);
    int64_t m = i % period;
    if (m < 0) m += period;
    return static_cast<uint32_t>(m < n ? m : period - 1 - m);
}

// Taps of every output sample of one axis, weights normalised to sum 1.
struct Taps {
    size_t size = 0;
    std::vector<uint32_t> index;  // size per output
    std::vector<float> weight;
};

Taps compute_taps(Kernel kernel, uint32_t src, uint32_t dst) {
    const double scale = static_cast<double>(dst) / src;
    const double step = std::min(scale, 1.0);
    const double support = kernel_support(kernel) / step;
    Taps t;
    t.size = std::max<size_t>(static_cast<size_t>(std::ceil(support)) * 2, 1);
    t.index.resize(t.size * dst);
    t.weight.resize(t.size * dst);
    std::vector<double> w(t.size);
    for (uint32_t i = 0; i < dst; ++i) {
        const double pos = (i + 0.5) / scale;
        const double begin = std::round(pos - static_cast<double>(t.size) / 2.0) + 0.5;
        double total = 0.0;
        for (size_t j = 0; j < t.size; ++j) {
            w[j] = kernel_at(kernel, (begin + static_cast<double>(j) - pos) * step);
            total += w[j];
        }
        for (size_t j = 0; j < t.size; ++j) {
            const double x = begin + static_cast<double>(j);
            t.index[i * t.size + j] = mirror(static_cast<int64_t>(std::floor(x)), src);
            t.weight[i * t.size + j] = static_cast<float>(w[j] / total);
        }
    }
    return t;
}

// Planes are interleaved float RGBA on the 0..65025 scale of planar.hpp.
void convolve_rows(const std::vector<float>& in, uint32_t in_w, std::vector<float>& out,
                   uint32_t out_w, uint32_t rows, const Taps& t) {
    for (uint32_t y = 0; y < rows; ++y) {
        const float* src = in.data() + static_cast<size_t>(y) * in_w * 4;
        float* dst = out.data() + static_cast<size_t>(y) * out_w * 4;
        for (uint32_t x = 0; x < out_w; ++x) {
            float acc[4] = {0, 0, 0, 0};
            for (size_t j = 0; j < t.size; ++j) {
                const float wt = t.weight[x * t.size + j];
                const float* p = src + static_cast<size_t>(t.index[x * t.size + j]) * 4;
                for (int c = 0; c < 4; ++c)
                    acc[c] += wt * p[c];
            }
            std::memcpy(dst + static_cast<size_t>(x) * 4, acc, sizeof acc);
        }
    }
}

void convolve_columns(const std::vector<float>& in, std::vector<float>& out, uint32_t width,
                      uint32_t out_h, const Taps& t) {
    const size_t row = static_cast<size_t>(width) * 4;
    for (uint32_t y = 0; y < out_h; ++y) {
        float* dst = out.data() + y * row;
        std::fill(dst, dst + row, 0.0f);
        for (size_t j = 0; j < t.size; ++j) {
            const float wt = t.weight[y * t.size + j];
            const float* src = in.data() + t.index[y * t.size + j] * row;
            for (size_t k = 0; k < row; ++k)
                dst[k] += wt * src[k];
        }
    }
}

uint16_t to_plane(float v) {
    return static_cast<uint16_t>(std::clamp(v, 0.0f, 65535.0f) + 0.5f);
}

}  // namespace

Result<Image> convolve_direct(const Image& src, uint32_t width, uint32_t height, Kernel kernel) {
    const uint32_t w = src.width(), h = src.height();
    try {
        std::vector<float> planes(static_cast<size_t>(w) * h * 4);
        for (uint32_t y = 0; y < h; ++y) {
            const uint8_t* in = src.row(y);
            float* p = planes.data() + static_cast<size_t>(y) * w * 4;
            for (uint32_t x = 0; x < w; ++x, in += 4, p += 4) {
                const float a = in[3];
                p[0] = in[0] * a;
                p[1] = in[1] * a;
                p[2] = in[2] * a;
                p[3] = a * 255.0f;
            }
        }
        // Rows first when that keeps the intermediate smaller.
        const bool rows_first =
            static_cast<uint64_t>(width) * h <= static_cast<uint64_t>(w) * height;
        std::vector<float> mid, done;
        if (rows_first) {
            mid.resize(static_cast<size_t>(width) * h * 4);
            convolve_rows(planes, w, mid, width, h, compute_taps(kernel, w, width));
            planes = {};
            done.resize(static_cast<size_t>(width) * height * 4);
            convolve_columns(mid, done, width, height, compute_taps(kernel, h, height));
        } else {
            mid.resize(static_cast<size_t>(w) * height * 4);
            convolve_columns(planes, mid, w, height, compute_taps(kernel, h, height));
            planes = {};
            done.resize(static_cast<size_t>(width) * height * 4);
            convolve_rows(mid, w, done, width, height, compute_taps(kernel, w, width));
        }
        mid = {};

        auto dst = Image::allocate(width, height, PixelLayout::Rgba8);
        if (!dst)
            return std::unexpected(
                ZintavelError::Processing{"resize", "Failed to create output image buffer"});
        std::vector<uint16_t> row(static_cast<size_t>(width) * 4);
        uint16_t* r = row.data();
        uint16_t* g = r + width;
        uint16_t* b = g + width;
        uint16_t* a = b + width;
        for (uint32_t y = 0; y < height; ++y) {
            const float* p = done.data() + static_cast<size_t>(y) * width * 4;
            for (uint32_t x = 0; x < width; ++x, p += 4) {
                r[x] = to_plane(p[0]);
                g[x] = to_plane(p[1]);
                b[x] = to_plane(p[2]);
                a[x] = to_plane(p[3]);
            }
            planar::unpremultiply_rgba(r, g, b, a, dst->row(y), width);
        }
        return std::move(*dst);
    } catch (const std::bad_alloc&) {
        return std::unexpected(ZintavelError::Processing{
            "resize", std::string("Resize failed: ") + std::strerror(ENOMEM)});
    } catch (const std::length_error&) {
        return std::unexpected(ZintavelError::Processing{
            "resize", std::string("Resize failed: ") + std::strerror(ENOMEM)});
    }
}

}  // namespace zintavel::resample
