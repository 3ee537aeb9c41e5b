#include "image/image.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>
#include <type_traits>
#include <vector>

#include "base/sanitizer.hpp"
#include "image/memory.hpp"

namespace zintavel {

namespace {

// Under AddressSanitizer every buffer comes from the heap and goes back at
// once, so overflows and uses after release are caught instead of landing in
// a mapping or a recycled buffer.
constexpr bool kRecycle = !kAddressSanitizer;

// Large pixel buffers are recycled. Pages that were never touched cost far
// more on first write than the pixel work of most operations, and a batch
// allocates buffers of the same few sizes over and over.
class BufferPool {
  public:
    static constexpr size_t kMinPooled = size_t{1} << 20;
    static constexpr size_t kMaxKept = size_t{256} << 20;

    // Buffers of kMinPooled bytes and more are mapped, the rest come from
    // the heap; the capacity tells which.
    static void release(uint8_t* p, size_t capacity) noexcept {
        if (!p) return;
        if (kRecycle && capacity >= kMinPooled)
            ::munmap(p, capacity);
        else
            delete[] p;
    }

    // A buffer of at least `size` bytes; `capacity` receives its real size.
    uint8_t* take(size_t size, size_t& capacity) {
        if (!kRecycle || size < kMinPooled) {
            capacity = size;
            return new (std::nothrow) uint8_t[size];
        }
        {
            std::lock_guard lock(mu_);
            // The smallest kept buffer that fits without wasting over a
            // quarter of what a fresh mapping would take.
            const size_t fresh = memory::huge_page_length(size);
            size_t best = blocks_.size();
            for (size_t i = 0; i < blocks_.size(); ++i) {
                const size_t cap = blocks_[i].capacity;
                if (cap >= size && cap - std::min(cap, fresh) <= fresh / 4 &&
                    (best == blocks_.size() || cap < blocks_[best].capacity))
                    best = i;
            }
            if (best != blocks_.size()) {
                Block b = blocks_[best];
                blocks_.erase(blocks_.begin() + static_cast<ptrdiff_t>(best));
                kept_ -= b.capacity;
                capacity = b.capacity;
                return b.data;
            }
        }
        return memory::map_huge_pages(size, capacity);
    }

    void give(uint8_t* p, size_t capacity) noexcept {
        if (!kRecycle || capacity < kMinPooled || capacity > kMaxKept) {
            release(p, capacity);
            return;
        }
        std::lock_guard lock(mu_);
        // Oldest first out, until the new one fits.
        while (kept_ + capacity > kMaxKept && !blocks_.empty()) {
            release(blocks_.front().data, blocks_.front().capacity);
            kept_ -= blocks_.front().capacity;
            blocks_.erase(blocks_.begin());
        }
        try {
            blocks_.push_back({p, capacity});
            kept_ += capacity;
        } catch (const std::bad_alloc&) {
            release(p, capacity);
        }
    }

    size_t release_all() noexcept {
        std::lock_guard lock(mu_);
        const size_t freed = kept_;
        for (const Block& b : blocks_)
            release(b.data, b.capacity);
        blocks_.clear();
        kept_ = 0;
        return freed;
    }

  private:
    struct Block {
        uint8_t* data;
        size_t capacity;
    };
    std::mutex mu_;
    std::vector<Block> blocks_;
    size_t kept_ = 0;
};

BufferPool& pool() {
    // Never destroyed: images may be released during static destruction.
    static BufferPool* p = new BufferPool;
    return *p;
}

}  // namespace

void detail::PixelBufferRelease::operator()(uint8_t* p) const noexcept {
    if (p) pool().give(p, capacity);
}

size_t Image::release_kept_buffers() {
    return pool().release_all();
}

std::optional<size_t> Image::byte_size(uint32_t width, uint32_t height, PixelLayout layout) {
    size_t stride = 0, total = 0;
    if (__builtin_mul_overflow(static_cast<size_t>(width),
                               static_cast<size_t>(bytes_per_pixel(layout)), &stride))
        return std::nullopt;
    if (__builtin_mul_overflow(stride, static_cast<size_t>(height), &total)) return std::nullopt;
    // Keep every index expressible as ptrdiff_t.
    if (total > static_cast<size_t>(PTRDIFF_MAX)) return std::nullopt;
    return total;
}

std::optional<Image> Image::allocate(uint32_t width, uint32_t height, PixelLayout layout) {
    auto size = byte_size(width, height, layout);
    if (!size) return std::nullopt;
    Image img;
    img.width_ = width;
    img.height_ = height;
    img.layout_ = layout;
    // Uninitialised on purpose: every producer writes every byte, and zeroing
    // large buffers costs a full extra pass.
    size_t capacity = 0;
    uint8_t* data = pool().take(std::max<size_t>(*size, 1), capacity);
    if (!data) return std::nullopt;
    img.data_ = std::unique_ptr<uint8_t[], detail::PixelBufferRelease>(
        data, detail::PixelBufferRelease{capacity});
    return img;
}

std::optional<Image> Image::allocate_zeroed(uint32_t width, uint32_t height, PixelLayout layout) {
    auto img = allocate(width, height, layout);
    if (img) std::memset(img->data(), 0, img->size_bytes());
    return img;
}

std::optional<Image> Image::clone() const {
    auto out = allocate(width_, height_, layout_);
    if (!out) return std::nullopt;
    if (size_bytes()) std::memcpy(out->data(), data(), size_bytes());
    out->colour_ = colour_;
    return out;
}

void Image::set_icc_profile(std::span<const uint8_t> profile) noexcept {
    // The profile may be this image's own: copy it before letting go.
    std::shared_ptr<const ColourDescription> next;
    if (!profile.empty() || !png_colour().empty()) {
        try {
            next = std::make_shared<const ColourDescription>(ColourDescription{
                std::vector<uint8_t>(profile.begin(), profile.end()), png_colour()});
        } catch (const std::bad_alloc&) {
        }
    }
    colour_ = std::move(next);
}

const PngColourChunks& Image::png_colour() const {
    static const PngColourChunks none;
    return colour_ ? colour_->png : none;
}

void Image::set_png_colour(const PngColourChunks& chunks) noexcept {
    const auto icc = icc_profile();
    if (chunks.empty() && icc.empty()) {
        colour_.reset();
        return;
    }
    try {
        colour_ = std::make_shared<const ColourDescription>(
            ColourDescription{std::vector<uint8_t>(icc.begin(), icc.end()), chunks});
    } catch (const std::bad_alloc&) {
    }
}

namespace {

// Samples as floats in 0..1 (float samples as they are) and back, clamping
// and rounding half up for the integer types; NaN becomes 0.
template <typename T>
float to_unit(T v) {
    if constexpr (std::is_same_v<T, uint8_t>)
        return static_cast<float>(v) * (1.0f / 255.0f);
    else if constexpr (std::is_same_v<T, uint16_t>)
        return static_cast<float>(v) * (1.0f / 65535.0f);
    else
        return v;
}

template <typename T>
T from_unit(float v) {
    if constexpr (std::is_same_v<T, float>) {
        return v;
    } else {
        constexpr float full = std::is_same_v<T, uint8_t> ? 255.0f : 65535.0f;
        const float c = v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;  // NaN fails v > 0
        return static_cast<T>(c * full + 0.5f);
    }
}

// Any layout to any other, sample types S -> D. Colour to gray uses Rec. 709
// luma; gray to gray keeps the value itself.
template <typename S, typename D>
void convert_rows(const Image& src, Image& dst) {
    const int sn = src.channels(), dn = dst.channels();
    const bool s_gray = sn <= 2, d_gray = dn <= 2;
    const bool s_alpha = sn == 2 || sn == 4, d_alpha = dn == 2 || dn == 4;
    const int sa = sn - 1, da = dn - 1;
    for (uint32_t y = 0; y < src.height(); ++y) {
        const S* in = src.row_as<S>(y);
        D* out = dst.row_as<D>(y);
        for (uint32_t x = 0; x < src.width(); ++x, in += sn, out += dn) {
            if constexpr (std::is_same_v<S, D>) {
                if (s_gray == d_gray) {  // only alpha changes
                    for (int c = 0; c < (d_gray ? 1 : 3); ++c)
                        out[c] = in[c];
                    if (d_alpha) out[da] = s_alpha ? in[sa] : from_unit<D>(1.0f);
                    continue;
                }
            }
            if (d_gray) {
                out[0] = from_unit<D>(s_gray ? to_unit(in[0])
                                             : 0.2126f * to_unit(in[0]) + 0.7152f * to_unit(in[1]) +
                                                   0.0722f * to_unit(in[2]));
            } else if (s_gray) {
                out[0] = out[1] = out[2] = from_unit<D>(to_unit(in[0]));
            } else {
                for (int c = 0; c < 3; ++c)
                    out[c] = from_unit<D>(to_unit(in[c]));
            }
            if (d_alpha) out[da] = from_unit<D>(s_alpha ? to_unit(in[sa]) : 1.0f);
        }
    }
}

// 8-bit to 8-bit with the channel counts known at compile time: the common
// case (decoded photos to RGB or RGBA). Luma in 15-bit fixed point.
template <int SN, int DN>
void convert_8bit(const Image& src, Image& dst) {
    for (uint32_t y = 0; y < src.height(); ++y) {
        const uint8_t* in = src.row(y);
        uint8_t* out = dst.row(y);
        for (uint32_t x = 0; x < src.width(); ++x, in += SN, out += DN) {
            uint8_t a = 255;
            if constexpr (SN == 2 || SN == 4) a = in[SN - 1];
            if constexpr (DN <= 2) {
                if constexpr (SN <= 2)
                    out[0] = in[0];
                else
                    out[0] = static_cast<uint8_t>(
                        (in[0] * 6967u + in[1] * 23436u + in[2] * 2365u + 16384u) >> 15);
            } else if constexpr (SN <= 2) {
                out[0] = out[1] = out[2] = in[0];
            } else {
                out[0] = in[0];
                out[1] = in[1];
                out[2] = in[2];
            }
            if constexpr (DN == 2 || DN == 4) out[DN - 1] = a;
        }
    }
}

template <int SN>
void convert_8bit_from(const Image& src, Image& dst) {
    switch (dst.channels()) {
        case 1:
            return convert_8bit<SN, 1>(src, dst);
        case 2:
            return convert_8bit<SN, 2>(src, dst);
        case 3:
            return convert_8bit<SN, 3>(src, dst);
        default:
            return convert_8bit<SN, 4>(src, dst);
    }
}

template <typename S>
void convert_from(const Image& src, Image& dst) {
    if constexpr (std::is_same_v<S, uint8_t>) {
        if (bytes_per_channel(dst.layout()) == 1) {
            switch (src.channels()) {
                case 1:
                    return convert_8bit_from<1>(src, dst);
                case 2:
                    return convert_8bit_from<2>(src, dst);
                case 3:
                    return convert_8bit_from<3>(src, dst);
                default:
                    return convert_8bit_from<4>(src, dst);
            }
        }
    }
    switch (bytes_per_channel(dst.layout())) {
        case 1:
            return convert_rows<S, uint8_t>(src, dst);
        case 2:
            return convert_rows<S, uint16_t>(src, dst);
        default:
            return convert_rows<S, float>(src, dst);
    }
}

}  // namespace

std::optional<Image> Image::convert(PixelLayout target) const {
    if (target == layout_) return clone();
    auto out = allocate(width_, height_, target);
    if (!out) return std::nullopt;
    if (is_gray(target) == is_gray(layout_))
        out->colour_ = colour_;
    else
        out->set_png_colour(png_colour());
    switch (bytes_per_channel(layout_)) {
        case 1:
            convert_from<uint8_t>(*this, *out);
            break;
        case 2:
            convert_from<uint16_t>(*this, *out);
            break;
        default:
            convert_from<float>(*this, *out);
    }
    return out;
}

std::optional<Image> Image::to_rgb8() const {
    return convert(PixelLayout::Rgb8);
}
std::optional<Image> Image::to_rgba8() const {
    return convert(PixelLayout::Rgba8);
}

namespace {

// A pixel of N bytes, copied as one value.
template <size_t N>
struct Px {
    uint8_t b[N];
};

// Dispatches on the pixel size (1 to 16 bytes) so copies become plain moves.
template <typename F>
void with_pixel_size(int bpp, F&& f) {
    switch (bpp) {
        case 1:
            return f(Px<1>{});
        case 2:
            return f(Px<2>{});
        case 3:
            return f(Px<3>{});
        case 4:
            return f(Px<4>{});
        case 6:
            return f(Px<6>{});
        case 8:
            return f(Px<8>{});
        case 12:
            return f(Px<12>{});
        default:
            return f(Px<16>{});
    }
}

// Quarter turn: src(x, y) goes to dst(h - 1 - y, x) clockwise and to
// dst(y, w - 1 - x) counter-clockwise. Done in tiles so both the rows read
// and the rows written stay in cache.
template <typename P, bool Clockwise>
void turn(const Image& src, Image& dst) {
    constexpr uint32_t kTile = 32;
    const uint32_t w = src.width(), h = src.height();
    P* base = dst.row_as<P>(0);
    const size_t dw = dst.width();
    for (uint32_t ty = 0; ty < h; ty += kTile)
        for (uint32_t tx = 0; tx < w; tx += kTile) {
            const uint32_t ye = std::min(h, ty + kTile), xe = std::min(w, tx + kTile);
            for (uint32_t y = ty; y < ye; ++y) {
                const P* in = src.row_as<P>(y);
                const size_t col = Clockwise ? h - 1 - y : y;
                for (uint32_t x = tx; x < xe; ++x) {
                    const size_t row = Clockwise ? x : w - 1 - x;
                    base[row * dw + col] = in[x];
                }
            }
        }
}

template <typename P>
void mirror_rows(const Image& src, Image& dst, bool upside_down) {
    const uint32_t w = src.width(), h = src.height();
    for (uint32_t y = 0; y < h; ++y) {
        const P* in = src.row_as<P>(y);
        P* out = dst.row_as<P>(upside_down ? h - 1 - y : y);
        for (uint32_t x = 0; x < w; ++x)
            out[w - 1 - x] = in[x];
    }
}

std::optional<Image> turned(const Image& src, bool clockwise) {
    auto out = Image::allocate(src.height(), src.width(), src.layout());
    if (!out) return std::nullopt;
    out->share_icc_profile(src);
    if (out->empty()) return out;
    with_pixel_size(bytes_per_pixel(src.layout()), [&](auto px) {
        if (clockwise)
            turn<decltype(px), true>(src, *out);
        else
            turn<decltype(px), false>(src, *out);
    });
    return out;
}

std::optional<Image> mirrored(const Image& src, bool upside_down) {
    auto out = Image::allocate(src.width(), src.height(), src.layout());
    if (!out) return std::nullopt;
    out->share_icc_profile(src);
    with_pixel_size(bytes_per_pixel(src.layout()),
                    [&](auto px) { mirror_rows<decltype(px)>(src, *out, upside_down); });
    return out;
}

}  // namespace

std::optional<Image> Image::rotate90() const {
    return turned(*this, true);
}

std::optional<Image> Image::rotate180() const {
    return mirrored(*this, true);
}

std::optional<Image> Image::rotate270() const {
    return turned(*this, false);
}

std::optional<Image> Image::flip_horizontal() const {
    return mirrored(*this, false);
}

std::optional<Image> Image::flip_vertical() const {
    auto out = allocate(width_, height_, layout_);
    if (!out) return std::nullopt;
    out->colour_ = colour_;
    for (uint32_t y = 0; y < height_; ++y)
        std::memcpy(out->row(height_ - 1 - y), row(y), stride());
    return out;
}

}  // namespace zintavel
