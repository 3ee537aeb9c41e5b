/*
 * Pixel buffers and their conversions: sizes are computed with overflow checks, and allocation
 * reports failure as an empty optional instead of throwing. Layout conversion takes an 8-bit
 * shortcut when it can, or otherwise passes each pixel through four floats. Rotations and
 * horizontal flips copy each source pixel to a mapped position, and vertical flips copy whole
 * rows. Each of these returns a new image and leaves the source untouched. The ICC profile is held
 * through a shared pointer, so copies share one profile rather than duplicating it.
 */
#include "image.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace zintavel {

// Stride is width times bytes per pixel, and total is stride times height. An overflow at either
// step, or a total above PTRDIFF_MAX, gives nullopt. For example, 1000 pixels at 4 bytes each
// gives a stride of 4000, and 500 rows give 2,000,000.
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
    img.data_.reset(new (std::nothrow) uint8_t[std::max<size_t>(*size, 1)]);
    if (!img.data_) return std::nullopt;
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
    // The profile pointer is copied, so the clone shares the source's profile bytes.
    if (size_bytes()) std::memcpy(out->data(), data(), size_bytes());
    out->icc_ = icc_;
    return out;
}

void Image::set_icc_profile(std::span<const uint8_t> profile) noexcept {
    icc_.reset();
    // An empty span leaves the image with no profile, and so does a failed allocation, which is
    // swallowed to keep the function noexcept.
    if (profile.empty()) return;
    try {
        icc_ = std::make_shared<const std::vector<uint8_t>>(profile.begin(), profile.end());
    } catch (const std::bad_alloc&) {
    }
}

namespace {

// One pixel as four floats in 0..1 (gray replicated, alpha 1 when absent).
struct Rgba {
    float r, g, b, a;
};

// One-byte samples are divided by 255 and two-byte samples (native byte order) by 65535. Anything
// else is read as a 4-byte float and returned unclamped.
float load_sample(const uint8_t* p, PixelLayout l) {
    switch (bytes_per_channel(l)) {
        case 1:
            return *p / 255.0f;
        case 2: {
            uint16_t v;
            std::memcpy(&v, p, 2);
            return v / 65535.0f;
        }
        default: {
            float v;
            std::memcpy(&v, p, 4);
            return v;
        }
    }
}

Rgba load_pixel(const uint8_t* p, PixelLayout l) {
    const int bpc = bytes_per_channel(l);
    const int n = channel_count(l);
    Rgba px{};
    if (n <= 2) {
        px.r = px.g = px.b = load_sample(p, l);
        px.a = n == 2 ? load_sample(p + bpc, l) : 1.0f;
    } else {
        px.r = load_sample(p, l);
        px.g = load_sample(p + bpc, l);
        px.b = load_sample(p + 2 * bpc, l);
        px.a = n == 4 ? load_sample(p + 3 * bpc, l) : 1.0f;
    }
    return px;
}

void store_sample(uint8_t* p, PixelLayout l, float v) {
    switch (bytes_per_channel(l)) {
        case 1: {
            // NaN becomes 0 before clamping, then the value is rounded to nearest: 0.5 gives
            // lround(127.5) = 128. The float case below stores the value as it is.
            float c = std::clamp(std::isnan(v) ? 0.0f : v, 0.0f, 1.0f);
            *p = static_cast<uint8_t>(std::lround(c * 255.0f));
            break;
        }
        case 2: {
            float c = std::clamp(std::isnan(v) ? 0.0f : v, 0.0f, 1.0f);
            uint16_t s = static_cast<uint16_t>(std::lround(c * 65535.0f));
            std::memcpy(p, &s, 2);
            break;
        }
        default:
            std::memcpy(p, &v, 4);
    }
}

void store_pixel(uint8_t* p, PixelLayout l, const Rgba& px) {
    const int bpc = bytes_per_channel(l);
    const int n = channel_count(l);
    if (n <= 2) {
        // Gray is the luma weighting of red, green and blue: pure red (1, 0, 0) gives 0.2126,
        // which is stored as 54 in 8 bits.
        store_sample(p, l, 0.2126f * px.r + 0.7152f * px.g + 0.0722f * px.b);
        if (n == 2) store_sample(p + bpc, l, px.a);
    } else {
        store_sample(p, l, px.r);
        store_sample(p + bpc, l, px.g);
        store_sample(p + 2 * bpc, l, px.b);
        if (n == 4) store_sample(p + 3 * bpc, l, px.a);
    }
}

// 8-bit to 8-bit conversions without going through floats: the common case.
bool convert_8bit(const Image& src, Image& dst) {
    const PixelLayout s = src.layout(), d = dst.layout();
    if (bytes_per_channel(s) != 1 || bytes_per_channel(d) != 1) return false;
    // Gray to colour replicates the sample and colour to colour copies channels. A missing alpha
    // becomes 255, and alpha is dropped when the target has none.
    if (is_gray(d) && !is_gray(s)) return false;  // needs luma
    const int sn = channel_count(s), dn = channel_count(d);
    for (uint32_t y = 0; y < src.height(); ++y) {
        const uint8_t* in = src.row(y);
        uint8_t* out = dst.row(y);
        for (uint32_t x = 0; x < src.width(); ++x, in += sn, out += dn) {
            uint8_t r, g, b, a;
            if (sn <= 2) {
                r = g = b = in[0];
                a = sn == 2 ? in[1] : 255;
            } else {
                r = in[0];
                g = in[1];
                b = in[2];
                a = sn == 4 ? in[3] : 255;
            }
            if (dn <= 2) {
                out[0] = r;
                if (dn == 2) out[1] = a;
            } else {
                out[0] = r;
                out[1] = g;
                out[2] = b;
                if (dn == 4) out[3] = a;
            }
        }
    }
    return true;
}

}  // namespace

std::optional<Image> Image::convert(PixelLayout target) const {
    // The same layout needs no conversion, so this is a plain copy.
    if (target == layout_) return clone();
    auto out = allocate(width_, height_, target);
    if (!out) return std::nullopt;
    // The profile is carried over only when source and target are both gray or both colour;
    // otherwise the result has none.
    if (is_gray(target) == is_gray(layout_)) out->icc_ = icc_;
    // When the 8-bit shortcut declines, every pixel goes through load_pixel and store_pixel.
    if (convert_8bit(*this, *out)) return out;
    const int sbpp = bytes_per_pixel(layout_), dbpp = bytes_per_pixel(target);
    for (uint32_t y = 0; y < height_; ++y) {
        const uint8_t* in = row(y);
        uint8_t* o = out->row(y);
        for (uint32_t x = 0; x < width_; ++x, in += sbpp, o += dbpp)
            store_pixel(o, target, load_pixel(in, layout_));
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

// Writes src pixel (x, y) to dst position given by map(x, y).
template <typename Map>
std::optional<Image> remap(const Image& src, uint32_t dw, uint32_t dh, Map map) {
    // The output is dw by dh, and every position that map returns must lie inside it, since rows
    // are written without bounds checks.
    auto out = Image::allocate(dw, dh, src.layout());
    if (!out) return std::nullopt;
    out->share_icc_profile(src);
    const size_t bpp = static_cast<size_t>(bytes_per_pixel(src.layout()));
    for (uint32_t y = 0; y < src.height(); ++y) {
        const uint8_t* in = src.row(y);
        for (uint32_t x = 0; x < src.width(); ++x, in += bpp) {
            auto [dx, dy] = map(x, y);
            std::memcpy(out->row(dy) + dx * bpp, in, bpp);
        }
    }
    return out;
}

}  // namespace

std::optional<Image> Image::rotate90() const {
    const uint32_t h = height_;
    // Source (x, y) goes to (h-1-y, x), a clockwise quarter turn: with height 2, the top-left
    // pixel lands at column 1 of row 0, the output's top-right.
    return remap(*this, height_, width_, [h](uint32_t x, uint32_t y) {
        return std::pair<uint32_t, uint32_t>{h - 1 - y, x};
    });
}

std::optional<Image> Image::rotate180() const {
    const uint32_t w = width_, h = height_;
    return remap(*this, width_, height_, [w, h](uint32_t x, uint32_t y) {
        return std::pair<uint32_t, uint32_t>{w - 1 - x, h - 1 - y};
    });
}

std::optional<Image> Image::rotate270() const {
    const uint32_t w = width_;
    return remap(*this, height_, width_, [w](uint32_t x, uint32_t y) {
        // Source (x, y) goes to (y, w-1-x), an anticlockwise quarter turn: the top-left pixel
        // lands at the output's bottom-left.
        return std::pair<uint32_t, uint32_t>{y, w - 1 - x};
    });
}

std::optional<Image> Image::flip_horizontal() const {
    const uint32_t w = width_;
    return remap(*this, width_, height_, [w](uint32_t x, uint32_t y) {
        return std::pair<uint32_t, uint32_t>{w - 1 - x, y};
    });
}

std::optional<Image> Image::flip_vertical() const {
    auto out = allocate(width_, height_, layout_);
    if (!out) return std::nullopt;
    out->icc_ = icc_;
    // Rows keep their pixel order in a vertical flip, so each row is copied whole into its
    // mirrored row.
    for (uint32_t y = 0; y < height_; ++y)
        std::memcpy(out->row(height_ - 1 - y), row(y), stride());
    return out;
}

}  // namespace zintavel
