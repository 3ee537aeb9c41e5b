/*
 * Resizes images. convolve picks a channel count from the layout and builds a zimg graph between
 * two 16-bit planar formats. unpack_row then fills an input PlaneRing with alpha-weighted rows
 * from the source, zimg resamples them, and pack_row turns the output ring's rows into an Rgba8
 * image. When zimg reports that it cannot resample (the kernel spans a whole side), the work goes
 * to convolve_direct, and layouts other than the four 8-bit ones are converted to Rgba8 first.
 * nearest copies the pixel nearest each destination pixel's centre, in any layout, and converts to
 * Rgba8 before or after sampling, whichever touches fewer pixels.
 */
#include "operations/resample.hpp"

#include <zimg.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "operations/planar.hpp"
#include "operations/resample_direct.hpp"

namespace zintavel::resample {

namespace {

ZintavelError resize_error(std::string message) {
    // Every error from this file is a Processing error tagged "resize".
    return ZintavelError::Processing{"resize", std::move(message)};
}

ZintavelError output_buffer_error() {
    return resize_error("Failed to create output image buffer");
}

std::string out_of_memory_text() {
    // The standard out-of-memory message, used for every failed allocation below.
    return std::strerror(ENOMEM);
}

std::string zimg_error_text() {
    char buf[1024] = {};
    // The message is read and then cleared so a later failure does not report it again; an empty
    // message becomes a generic one.
    zimg_get_last_error(buf, sizeof buf);
    zimg_clear_last_error();
    return buf[0] ? buf : "unknown zimg error";
}

// zimg wants 32-byte aligned rows, 64 when it may use AVX-512.
constexpr size_t kAlign = 64;

struct AlignedDelete {
    // Must use the same alignment that allocate_aligned passed to operator new.
    void operator()(void* p) const { ::operator delete (p, std::align_val_t{kAlign}); }
};
using AlignedBuffer = std::unique_ptr<void, AlignedDelete>;

AlignedBuffer allocate_aligned(size_t bytes) {
    return AlignedBuffer(
        ::operator new (std::max<size_t>(bytes, 1), std::align_val_t{kAlign}, std::nothrow));
}

struct GraphDelete {
    void operator()(zimg_filter_graph* g) const { zimg_filter_graph_free(g); }
};
using Graph = std::unique_ptr<zimg_filter_graph, GraphDelete>;

// zimg plane slots used for a source of n 8-bit channels: gray or RGB, then
// alpha, which zimg always keeps in the fourth slot.
constexpr int plane_slots(int n, int* slots) {
    // GrayAlpha8 (n = 2) fills slots 0 and 3, and RGBA fills all four.
    switch (n) {
        case 1:
            slots[0] = 0;
            return 1;
        case 2:
            slots[0] = 0;
            slots[1] = 3;
            return 2;
        case 3:
            slots[0] = 0;
            slots[1] = 1;
            slots[2] = 2;
            return 3;
        default:
            slots[0] = 0;
            slots[1] = 1;
            slots[2] = 2;
            slots[3] = 3;
            return 4;
    }
}

// A ring of 16-bit planar rows, as many as the graph asks for.
class PlaneRing {
  public:
    bool allocate(int channels, uint32_t width, uint32_t height, unsigned lines) {
        // zimg gives a mask for a ring of at least lines rows. ZIMG_BUFFER_MAX means the whole
        // image and needs one row per image row; any other mask needs mask + 1 rows, reached as i
        // & mask.
        const unsigned mask = zimg_select_buffer_mask(lines);
        const size_t rows = mask == ZIMG_BUFFER_MAX ? height : static_cast<size_t>(mask) + 1;
        // Each row is width × 2 bytes rounded up to the alignment, so width 100 gives 200 bytes
        // and a stride of 256.
        const size_t stride = (static_cast<size_t>(width) * 2 + kAlign - 1) / kAlign * kAlign;
        size_t plane_bytes = 0;
        // An overflowing size returns false, which the caller reports as out of memory.
        if (__builtin_mul_overflow(stride, rows, &plane_bytes)) return false;
        size_t total = 0;
        if (__builtin_mul_overflow(plane_bytes, static_cast<size_t>(channels), &total))
            return false;
        mem_ = allocate_aligned(total);
        if (!mem_) return false;
        // Cleared first so slots this channel count does not use stay null.
        buf_ = {};
        buf_.version = ZIMG_API_VERSION;
        int slots[4];
        const int count = plane_slots(channels, slots);
        for (int p = 0; p < count; ++p) {
            auto& plane = buf_.plane[slots[p]];
            // All planes sit in one allocation, with plane p at p × plane_bytes.
            plane.data = static_cast<uint8_t*>(mem_.get()) + plane_bytes * p;
            plane.stride = static_cast<ptrdiff_t>(stride);
            plane.mask = mask;
        }
        return true;
    }

    uint16_t* row(int slot, unsigned i) const {
        // i & mask maps an image row to a ring row. ZIMG_BUFFER_MAX has all bits set and leaves i
        // unchanged.
        const auto& p = buf_.plane[slot];
        return reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(p.data) +
                                           static_cast<ptrdiff_t>(i & p.mask) * p.stride);
    }
    const zimg_image_buffer* buffer() const { return &buf_; }
    const zimg_image_buffer_const* const_buffer() const {
        // The graph reads its input through a const view of the same buffer struct.
        return reinterpret_cast<const zimg_image_buffer_const*>(&buf_);
    }

  private:
    AlignedBuffer mem_;
    zimg_image_buffer buf_{};
};

struct Transfer {
    // The user pointer given to both callbacks: unpack_row reads src into in, and pack_row writes
    // out into dst. It lives on convolve_8bit's stack for the whole processing call.
    const Image* src;
    Image* dst;
    const PlaneRing* in;
    const PlaneRing* out;
};

// Interleaved 8-bit source row -> alpha-weighted planes (see planar.hpp).
template <int N>
int unpack_row(void* user, unsigned i, unsigned left, unsigned right) {
    // zimg asks for row i, columns [left, right), and only that span is converted.
    const auto& t = *static_cast<const Transfer*>(user);
    const uint8_t* in = t.src->row(i) + static_cast<size_t>(left) * N;
    const size_t n = right - left;
    const PlaneRing& ring = *t.in;
    if constexpr (N == 1) {
        uint16_t* g = ring.row(0, i) + left;
        // Gray × 255 reaches at most 65025, the shared plane scale.
        for (size_t x = 0; x < n; ++x)
            g[x] = static_cast<uint16_t>(in[x] * 255);
    } else if constexpr (N == 2) {
        uint16_t* g = ring.row(0, i) + left;
        uint16_t* a = ring.row(3, i) + left;
        for (size_t x = 0; x < n; ++x) {
            // Colour × alpha and alpha × 255 both peak at 255 × 255 = 65025, which fits in
            // uint16_t.
            const unsigned al = in[2 * x + 1];
            g[x] = static_cast<uint16_t>(in[2 * x] * al);
            a[x] = static_cast<uint16_t>(al * 255);
        }
    } else if constexpr (N == 3) {
        planar::scale_rgb(in, ring.row(0, i) + left, ring.row(1, i) + left, ring.row(2, i) + left,
                          n);
    } else {
        planar::premultiply_rgba(in, ring.row(0, i) + left, ring.row(1, i) + left,
                                 ring.row(2, i) + left, ring.row(3, i) + left, n);
    }
    return 0;
}

// Planes -> interleaved 8-bit RGBA destination row.
template <int N>
int pack_row(void* user, unsigned i, unsigned left, unsigned right) {
    const auto& t = *static_cast<const Transfer*>(user);
    // The destination is always four bytes per pixel, whatever N is.
    uint8_t* out = t.dst->row(i) + static_cast<size_t>(left) * 4;
    const size_t n = right - left;
    const PlaneRing& ring = *t.out;
    if constexpr (N == 1 || N == 2) {
        const uint16_t* g = ring.row(0, i) + left;
        const uint16_t* a = N == 2 ? ring.row(3, i) + left : nullptr;
        for (size_t x = 0; x < n; ++x, out += 4) {
            // Alpha 128 stores a = 32640 and gray 200 stores 25600; 25600 × 255 / 32640 + 0.5 =
            // 200.5, which truncates to 200.
            const uint8_t v = a ? planar::unpremultiply(g[x], planar::inverse_alpha(a[x]))
                                : planar::descale(g[x]);
            out[0] = v;
            out[1] = v;
            out[2] = v;
            // Gray without alpha becomes fully opaque.
            out[3] = a ? planar::descale(a[x]) : 255;
        }
    } else if constexpr (N == 3) {
        planar::descale_rgb(ring.row(0, i) + left, ring.row(1, i) + left, ring.row(2, i) + left,
                            out, n);
    } else {
        planar::unpremultiply_rgba(ring.row(0, i) + left, ring.row(1, i) + left,
                                   ring.row(2, i) + left, ring.row(3, i) + left, out, n);
    }
    return 0;
}

zimg_image_format plane_format(int channels, uint32_t width, uint32_t height) {
    zimg_image_format f;
    zimg_image_format_default(&f, ZIMG_API_VERSION);
    f.width = width;
    f.height = height;
    // 16-bit words hold the 0..65025 scale the converters produce.
    f.pixel_type = ZIMG_PIXEL_WORD;
    f.depth = 16;
    f.pixel_range = ZIMG_RANGE_FULL;
    f.color_family = channels >= 3 ? ZIMG_COLOR_RGB : ZIMG_COLOR_GREY;
    f.matrix_coefficients = channels >= 3 ? ZIMG_MATRIX_RGB : ZIMG_MATRIX_UNSPECIFIED;
    // The planes are premultiplied already; zimg then resamples them as they are.
    f.alpha = channels % 2 == 0 ? ZIMG_ALPHA_PREMULTIPLIED : ZIMG_ALPHA_NONE;
    return f;
}

zimg_graph_builder_params filter_params(Kernel kernel) {
    zimg_graph_builder_params p;
    zimg_graph_builder_params_default(&p, ZIMG_API_VERSION);
    switch (kernel) {
        case Kernel::Lanczos3:
            p.resample_filter = ZIMG_RESIZE_LANCZOS;
            p.filter_param_a = 3;
            break;
        case Kernel::CatmullRom:
            p.resample_filter = ZIMG_RESIZE_BICUBIC;
            p.filter_param_a = 0.0;  // b
            p.filter_param_b = 0.5;  // c
            break;
        case Kernel::Bilinear:
            p.resample_filter = ZIMG_RESIZE_BILINEAR;
            break;
    }
    // Lets zimg choose the SIMD code for the running processor.
    p.cpu_type = ZIMG_CPU_AUTO;
    return p;
}

template <int N>
Result<Image> convolve_8bit(const Image& src, uint32_t width, uint32_t height, Kernel kernel) {
    const zimg_image_format in_fmt = plane_format(N, src.width(), src.height());
    const zimg_image_format out_fmt = plane_format(N, width, height);
    const zimg_graph_builder_params params = filter_params(kernel);
    // The graph is freed by GraphDelete on every return path.
    Graph graph(zimg_filter_graph_build(&in_fmt, &out_fmt, &params));
    if (!graph) {
        char text[1024] = {};
        const zimg_error_code_e code = zimg_get_last_error(text, sizeof text);
        zimg_clear_last_error();
        // Only "resampling not available" falls back; any other build error is returned with
        // zimg's message.
        if (code != ZIMG_ERROR_RESAMPLING_NOT_AVAILABLE)
            return std::unexpected(resize_error(std::string("Resize failed: ") + text));
        // The kernel spans a whole side; such images are tiny along it.
        if (N == 4) return convolve_direct(src, width, height, kernel);
        // Sources other than RGBA are handed to convolve_direct as an Rgba8 copy.
        auto rgba = src.to_rgba8();
        if (!rgba)
            return std::unexpected(
                resize_error("Failed to create source image: " + out_of_memory_text()));
        return convolve_direct(*rgba, width, height, kernel);
    }

    size_t tmp_size = 0;
    unsigned in_lines = 0, out_lines = 0;
    // The graph's scratch size and the number of rows each side needs at once; any failure is
    // reported with zimg's message.
    if (zimg_filter_graph_get_tmp_size(graph.get(), &tmp_size) ||
        zimg_filter_graph_get_input_buffering(graph.get(), &in_lines) ||
        zimg_filter_graph_get_output_buffering(graph.get(), &out_lines))
        return std::unexpected(resize_error("Resize failed: " + zimg_error_text()));

    // The result is always Rgba8, since pack_row writes four bytes per pixel.
    auto dst = Image::allocate(width, height, PixelLayout::Rgba8);
    if (!dst) return std::unexpected(output_buffer_error());
    // A gray source's colour profile does not describe the RGB result; its
    // gamma and sRGB mark still do.
    if (N >= 3)
        dst->share_icc_profile(src);
    else
        dst->set_png_colour(src.png_colour());
    PlaneRing in, out;
    AlignedBuffer tmp = allocate_aligned(tmp_size);
    // The scratch buffer and both rings must all exist before processing starts.
    if (!tmp || !in.allocate(N, src.width(), src.height(), in_lines) ||
        !out.allocate(N, width, height, out_lines))
        return std::unexpected(resize_error("Resize failed: " + out_of_memory_text()));

    Transfer t{&src, &*dst, &in, &out};
    if (zimg_filter_graph_process(graph.get(), in.const_buffer(), out.buffer(), tmp.get(),
                                  unpack_row<N>, &t, pack_row<N>, &t))
        return std::unexpected(resize_error("Resize failed: " + zimg_error_text()));
    return std::move(*dst);
}

template <size_t Bpp>
void sample_rows(const Image& src, Image& dst, const uint32_t* xs) {
    const uint64_t h = src.height(), th = dst.height();
    for (uint32_t y = 0; y < dst.height(); ++y) {
        // Maps the centre of destination row y to a source row: height 3 sampled to 2 rows reads
        // rows 0 and 2.
        const uint8_t* in = src.row(static_cast<uint32_t>((2 * uint64_t{y} + 1) * h / (2 * th)));
        uint8_t* out = dst.row(y);
        for (uint32_t x = 0; x < dst.width(); ++x)
            std::memcpy(out + x * Bpp, in + static_cast<size_t>(xs[x]) * Bpp, Bpp);
    }
}

}  // namespace

Result<Image> convolve(const Image& src, uint32_t width, uint32_t height, Kernel kernel) {
    switch (src.layout()) {
        case PixelLayout::Gray8:
            return convolve_8bit<1>(src, width, height, kernel);
        case PixelLayout::GrayAlpha8:
            return convolve_8bit<2>(src, width, height, kernel);
        case PixelLayout::Rgb8:
            return convolve_8bit<3>(src, width, height, kernel);
        case PixelLayout::Rgba8:
            return convolve_8bit<4>(src, width, height, kernel);
        default:
            break;
    }
    // Other layouts go through an Rgba8 copy and the four-channel path.
    auto rgba = src.to_rgba8();
    if (!rgba)
        return std::unexpected(
            resize_error("Failed to create source image: " + out_of_memory_text()));
    return convolve_8bit<4>(*rgba, width, height, kernel);
}

Result<Image> nearest(const Image& src, uint32_t width, uint32_t height) {
    if (src.empty() || width == 0 || height == 0)
        return std::unexpected(resize_error("Resize failed: empty image"));
    // Convert whichever side is smaller: the source before sampling or the
    // result after; conversion is per pixel, so both give the same pixels.
    const bool convert_first =
        src.layout() != PixelLayout::Rgba8 &&
        static_cast<uint64_t>(width) * height > static_cast<uint64_t>(src.width()) * src.height();
    std::optional<Image> converted;
    const Image* from = &src;
    if (convert_first) {
        converted = src.to_rgba8();
        if (!converted)
            return std::unexpected(
                resize_error("Failed to create source image: " + out_of_memory_text()));
        from = &*converted;
    }

    auto dst = Image::allocate(width, height, from->layout());
    if (!dst) return std::unexpected(output_buffer_error());
    dst->share_icc_profile(*from);  // the conversion below drops it where needed
    std::unique_ptr<uint32_t[]> xs(new (std::nothrow) uint32_t[width]);
    if (!xs) return std::unexpected(resize_error("Resize failed: " + out_of_memory_text()));
    const uint64_t w = from->width();
    for (uint64_t x = 0; x < width; ++x)
        xs[x] = static_cast<uint32_t>((2 * x + 1) * w / (2 * uint64_t{width}));

    // Pixel sizes without a case of their own are copied as 16 bytes.
    switch (bytes_per_pixel(from->layout())) {
        case 1:
            sample_rows<1>(*from, *dst, xs.get());
            break;
        case 2:
            sample_rows<2>(*from, *dst, xs.get());
            break;
        case 3:
            sample_rows<3>(*from, *dst, xs.get());
            break;
        case 4:
            sample_rows<4>(*from, *dst, xs.get());
            break;
        case 6:
            sample_rows<6>(*from, *dst, xs.get());
            break;
        case 8:
            sample_rows<8>(*from, *dst, xs.get());
            break;
        case 12:
            sample_rows<12>(*from, *dst, xs.get());
            break;
        default:
            sample_rows<16>(*from, *dst, xs.get());
            break;
    }
    // A result already in Rgba8 is returned as it is; any other layout is converted here.
    if (dst->layout() == PixelLayout::Rgba8) return std::move(*dst);
    auto rgba = dst->to_rgba8();
    if (!rgba) return std::unexpected(output_buffer_error());
    return std::move(*rgba);
}

}  // namespace zintavel::resample
