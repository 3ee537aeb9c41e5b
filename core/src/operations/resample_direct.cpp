/*
 * Resizes an 8-bit RGBA image by separable float convolution. Source rows are premultiplied into
 * floats, filtered along one axis into an intermediate buffer, then filtered along the other. Each
 * finished row is rounded to 16-bit planes and unpremultiplied into the output. compute_taps
 * prepares, for each axis, a fixed count of mirrored source indices and normalised weights per
 * output sample, and convolve_row and convolve_column consume those tables. The pass order is
 * chosen so that the intermediate buffer is the smaller of the two possible shapes.
 */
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
            // Windowed sinc: the sinc is multiplied by a sinc three times wider, and the result is
            // cut to zero from distance 3 onward.
            return x < 3.0 ? sinc(x) * sinc(x / 3.0) : 0.0;
        case Kernel::CatmullRom:
            // Piecewise cubic that is 1 at 0 and 0 at 1 and 2. Its second piece is negative
            // between 1 and 2, which sharpens edges.
            if (x < 1.0) return 1.5 * x * x * x - 2.5 * x * x + 1.0;
            if (x < 2.0) return -0.5 * x * x * x + 2.5 * x * x - 4.0 * x + 2.0;
            return 0.0;
        case Kernel::Bilinear:
            return std::max(1.0 - x, 0.0);
    }
    return 0.0;
}

// Kernel radius in source pixels at scale 1. compute_taps widens it when shrinking.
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
    // n must be at least 1, because the period is used as a divisor. Example with n = 3 (period
    // 6): i = -1 gives m = 5, so it reads 0. i = 3 reads 2. i = 7 gives m = 1, so it reads 1.
    const int64_t period = 2 * static_cast<int64_t>(n);
    int64_t m = i % period;
    if (m < 0) m += period;
    return static_cast<uint32_t>(m < n ? m : period - 1 - m);
}

// Taps of every output sample of one axis, weights normalised to sum 1.
struct Taps {
    // Taps per output sample. Output i owns entries [i * size, (i + 1) * size) of both index and
    // weight.
    size_t size = 0;
    std::vector<uint32_t> index;  // size per output
    std::vector<float> weight;
};

Taps compute_taps(Kernel kernel, uint32_t src, uint32_t dst) {
    const double scale = static_cast<double>(dst) / src;
    // When shrinking, the kernel is stretched by 1/scale so it averages every source pixel that
    // falls under one output pixel. When enlarging, it keeps its natural width.
    const double step = std::min(scale, 1.0);
    const double support = kernel_support(kernel) / step;
    Taps t;
    t.size = std::max<size_t>(static_cast<size_t>(std::ceil(support)) * 2, 1);
    t.index.resize(t.size * dst);
    t.weight.resize(t.size * dst);
    std::vector<double> w(t.size);
    for (uint32_t i = 0; i < dst; ++i) {
        // Output centre i + 0.5 mapped into source coordinates, where source pixel k has its
        // centre at k + 0.5.
        const double pos = (i + 0.5) / scale;
        // Centre of the first tap, chosen so that size taps sit symmetrically about pos. Example:
        // Lanczos3 from 100 to 50 gives step 0.5 and size 12. Output 0 has pos 1.0 and begin -4.5.
        // Its distances run from -5.5 to 5.5, scaled to -2.75..2.75, and its indices run from -5
        // to 6 before mirroring.
        const double begin = std::round(pos - static_cast<double>(t.size) / 2.0) + 0.5;
        double total = 0.0;
        for (size_t j = 0; j < t.size; ++j) {
            w[j] = kernel_at(kernel, (begin + static_cast<double>(j) - pos) * step);
            total += w[j];
        }
        for (size_t j = 0; j < t.size; ++j) {
            const double x = begin + static_cast<double>(j);
            t.index[i * t.size + j] = mirror(static_cast<int64_t>(std::floor(x)), src);
            // Dividing by the sum keeps flat areas flat even though the kernel is truncated and
            // sampled at discrete points.
            t.weight[i * t.size + j] = static_cast<float>(w[j] / total);
        }
    }
    return t;
}

// Rows are interleaved float RGBA on the 0..65025 scale of planar.hpp.
void premultiply_row(const uint8_t* in, float* out, uint32_t w) {
    // Colour times alpha reaches at most 255 * 255 = 65025. Alpha is scaled by 255 onto the same
    // range, so the unpremultiply step can divide one by the other.
    for (uint32_t x = 0; x < w; ++x, in += 4, out += 4) {
        const float a = in[3];
        out[0] = in[0] * a;
        out[1] = in[1] * a;
        out[2] = in[2] * a;
        out[3] = a * 255.0f;
    }
}

void convolve_row(const float* in, float* out, uint32_t out_w, const Taps& t) {
    for (uint32_t x = 0; x < out_w; ++x) {
        float acc[4] = {0, 0, 0, 0};
        for (size_t j = 0; j < t.size; ++j) {
            const float wt = t.weight[x * t.size + j];
            // in must hold every source pixel the taps name, four floats each.
            const float* p = in + static_cast<size_t>(t.index[x * t.size + j]) * 4;
            for (int c = 0; c < 4; ++c)
                acc[c] += wt * p[c];
        }
        std::memcpy(out + static_cast<size_t>(x) * 4, acc, sizeof acc);
    }
}

// Output row y of a vertical pass; row(i) gives input row i.
template <typename RowAt>
void convolve_column(RowAt row, float* out, size_t samples, uint32_t y, const Taps& t) {
    // row() may produce its row on demand into a shared buffer. Each pointer is used before the
    // next call.
    std::fill(out, out + samples, 0.0f);
    for (size_t j = 0; j < t.size; ++j) {
        const float wt = t.weight[y * t.size + j];
        const float* in = row(t.index[y * t.size + j]);
        for (size_t k = 0; k < samples; ++k)
            out[k] += wt * in[k];
    }
}

uint16_t to_plane(float v) {
    // Negative lobes of Lanczos3 and Catmull-Rom can push values outside the range, so they are
    // clamped first. Adding 0.5 and truncating then rounds to nearest.
    return static_cast<uint16_t>(std::clamp(v, 0.0f, 65535.0f) + 0.5f);
}

// Rounds a float RGBA row to planes and unpremultiplies it into dst.
class RowPacker {
  public:
    explicit RowPacker(uint32_t width) : width_(width), planes_(static_cast<size_t>(width) * 4) {}
    // planes_ is reused for every row. It holds four planes of width_ samples each, in r, g, b, a
    // order.
    void pack(const float* p, uint8_t* dst) {
        uint16_t* r = planes_.data();
        uint16_t* g = r + width_;
        uint16_t* b = g + width_;
        uint16_t* a = b + width_;
        for (uint32_t x = 0; x < width_; ++x, p += 4) {
            r[x] = to_plane(p[0]);
            g[x] = to_plane(p[1]);
            b[x] = to_plane(p[2]);
            a[x] = to_plane(p[3]);
        }
        planar::unpremultiply_rgba(r, g, b, a, dst, width_);
    }

  private:
    uint32_t width_;
    std::vector<uint16_t> planes_;
};

}  // namespace

Result<Image> convolve_direct(const Image& src, uint32_t width, uint32_t height, Kernel kernel) {
    const uint32_t w = src.width(), h = src.height();
    auto dst = Image::allocate(width, height, PixelLayout::Rgba8);
    if (!dst)
        return std::unexpected(
            ZintavelError::Processing{"resize", "Failed to create output image buffer"});
    dst->share_icc_profile(src);
    try {
        const Taps across = compute_taps(kernel, w, width);
        const Taps down = compute_taps(kernel, h, height);
        RowPacker packer(width);
        // Shared row buffer. It holds a premultiplied source row (w pixels) or a finished output
        // row (width pixels), so it is sized for the larger.
        std::vector<float> line(static_cast<size_t>(std::max(w, width)) * 4);
        // One pass goes through an intermediate image of the narrower shape;
        // source rows are premultiplied as they are read.
        if (static_cast<uint64_t>(width) * h <= static_cast<uint64_t>(w) * height) {
            std::vector<float> mid(static_cast<size_t>(width) * h * 4);
            for (uint32_t y = 0; y < h; ++y) {
                premultiply_row(src.row(y), line.data(), w);
                convolve_row(line.data(), mid.data() + static_cast<size_t>(y) * width * 4, width,
                             across);
            }
            auto mid_row = [&](uint32_t i) {
                return mid.data() + static_cast<size_t>(i) * width * 4;
            };
            for (uint32_t y = 0; y < height; ++y) {
                convolve_column(mid_row, line.data(), static_cast<size_t>(width) * 4, y, down);
                packer.pack(line.data(), dst->row(y));
            }
        } else {
            std::vector<float> mid(static_cast<size_t>(w) * height * 4);
            std::vector<float> source_row(static_cast<size_t>(w) * 4);
            // Re-premultiplies source row i on every call. The returned pointer is valid only
            // until the next call.
            auto src_row = [&](uint32_t i) {
                premultiply_row(src.row(i), source_row.data(), w);
                return source_row.data();
            };
            for (uint32_t y = 0; y < height; ++y)
                convolve_column(src_row, mid.data() + static_cast<size_t>(y) * w * 4,
                                static_cast<size_t>(w) * 4, y, down);
            for (uint32_t y = 0; y < height; ++y) {
                convolve_row(mid.data() + static_cast<size_t>(y) * w * 4, line.data(), width,
                             across);
                packer.pack(line.data(), dst->row(y));
            }
        }
        return std::move(*dst);
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    return std::unexpected(ZintavelError::Processing{
        "resize", std::string("Resize failed: ") + std::strerror(ENOMEM)});
}

}  // namespace zintavel::resample
