#include "operations/watermark.hpp"

#include <algorithm>
#include <cmath>
#include <future>
#include <limits>
#include <memory>
#include <mutex>
#include <numbers>

#include "base/overloaded.hpp"
#include "base/text.hpp"
#include "image/colour_convert.hpp"
#include "image/loader.hpp"
#include "operations/resample.hpp"
#include "operations/text_render.hpp"

namespace zintavel::operations {

namespace {

ZintavelError watermark_error(std::string message) {
    return ZintavelError::Processing{"watermark", std::move(message)};
}

uint32_t sat_add(uint32_t a, uint32_t b) {
    uint32_t r;
    return __builtin_add_overflow(a, b, &r) ? std::numeric_limits<uint32_t>::max() : r;
}

uint32_t sat_sub(uint32_t a, uint32_t b) {
    return a > b ? a - b : 0;
}

// Float to u32 the way a saturating cast does: NaN and negatives are 0.
uint32_t to_u32(float v) {
    if (!(v > 0.0f)) return 0;
    if (v >= 4294967295.0f) return std::numeric_limits<uint32_t>::max();
    return static_cast<uint32_t>(v);
}

// An 8-bit RGBA image from any layout, reusing the buffer when it already is.
Result<Image> into_rgba8(Image image) {
    if (image.layout() == PixelLayout::Rgba8) return image;
    auto out = to_rgba8_as_shown(image);
    if (!out) return std::unexpected(watermark_error("out of memory"));
    return std::move(*out);
}

// Blends `mark` (8-bit RGBA) onto `image` (8-bit RGBA) at (x, y) with its
// alpha times `opacity`; marks overhanging the image are cut off.
void blend_image(Image& image, const Image& mark, int64_t x, int64_t y, float opacity) {
    const float op = std::clamp(std::isnan(opacity) ? 0.0f : opacity, 0.0f, 1.0f);
    if (x >= image.width() || y >= image.height()) return;
    // A corner left of or above the image (a scaled preview) skips the cut-off part.
    const int64_t skip_x = std::max<int64_t>(0, -x), skip_y = std::max<int64_t>(0, -y);
    if (skip_x >= mark.width() || skip_y >= mark.height()) return;
    x += skip_x;
    y += skip_y;
    const int64_t w = std::min<int64_t>(mark.width() - skip_x, image.width() - x);
    const int64_t h = std::min<int64_t>(mark.height() - skip_y, image.height() - y);
    for (int64_t my = 0; my < h; ++my) {
        const uint8_t* src = mark.row(static_cast<uint32_t>(my + skip_y)) + skip_x * 4;
        uint8_t* dst = image.row(static_cast<uint32_t>(y + my)) + x * 4;
        for (int64_t mx = 0; mx < w; ++mx, src += 4, dst += 4) {
            if (src[3] == 0) continue;
            const float aw = std::clamp(src[3] / 255.0f * op, 0.0f, 1.0f);
            const float ab = dst[3] / 255.0f;
            const float ao = ab * (1.0f - aw) + aw;
            if (!(ao > 0.0f)) continue;
            for (int k = 0; k < 3; ++k) {
                const float v = (dst[k] * ab * (1.0f - aw) + src[k] * aw) / ao;
                dst[k] = static_cast<uint8_t>(std::clamp(v, 0.0f, 255.0f));
            }
            dst[3] = static_cast<uint8_t>(std::clamp(ao * 255.0f, 0.0f, 255.0f));
        }
    }
}

// Every tile corner: x = 0, step_x, ... while x < W, rows likewise.
template <typename Fn>
void for_each_tile(Dimensions image, uint32_t step_x, uint32_t step_y, Fn fn) {
    step_x = std::max(step_x, 1u);
    step_y = std::max(step_y, 1u);
    for (uint64_t y = 0; y < image.height; y += step_y)
        for (uint64_t x = 0; x < image.width; x += step_x)
            fn(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
}

// Exact sine and cosine at multiples of a quarter turn, so such turns stay exact.
std::pair<double, double> sin_cos(double radians) {
    double s = std::sin(radians), c = std::cos(radians);
    for (double* v : {&s, &c}) {
        // Angles arrive as 32-bit floats: pi is off by ~1e-7.
        if (std::abs(*v) < 1e-6) *v = 0.0;
        if (std::abs(std::abs(*v) - 1.0) < 1e-6) *v = std::copysign(1.0, *v);
    }
    return {s, c};
}

}  // namespace

Dimensions estimate_text_box(std::string_view text, float font_size) {
    uint64_t chars = 0;
    for (unsigned char c : utf8_lossy(text))
        if ((c & 0xC0) != 0x80) ++chars;
    const float n = static_cast<float>(std::min<uint64_t>(chars, 10000));
    const float s = std::min(font_size, 1000.0f);
    const uint32_t w = std::min(sat_add(to_u32(n * s * 0.6f), 4), 16384u);
    const uint32_t h = std::min(sat_add(to_u32(s * 1.4f), 4), 4096u);
    return {w, h};
}

Dimensions place_in_cell(WatermarkPosition position, Dimensions image, Dimensions mark,
                         uint32_t m) {
    const uint32_t cx = sat_sub(image.width, mark.width) / 2;
    const uint32_t cy = sat_sub(image.height, mark.height) / 2;
    const uint32_t fx = sat_sub(sat_sub(image.width, mark.width), m);
    const uint32_t fy = sat_sub(sat_sub(image.height, mark.height), m);
    // Rows top to bottom, columns left to right: near, centre, far.
    const uint32_t xs[3] = {m, cx, fx};
    const uint32_t ys[3] = {m, cy, fy};
    const int index = static_cast<int>(static_cast<WatermarkPosition::Value>(position));
    return {xs[index % 3], ys[index / 3]};
}

namespace {

float rotation_radians(const WatermarkRotation& rotation) {
    constexpr float kQuarter = std::numbers::pi_v<float> / 4.0f;
    if (rotation.is<WatermarkRotation::Degrees45>()) return kQuarter;
    if (rotation.is<WatermarkRotation::DegreesNeg45>()) return -kQuarter;
    if (auto* c = rotation.get_if<WatermarkRotation::Custom>())
        return c->degrees * std::numbers::pi_v<float> / 180.0f;
    return 0.0f;
}

Dimensions expanded_canvas_size(Dimensions size, float radians) {
    const auto [sn, cs] = sin_cos(radians);
    const float c = std::abs(static_cast<float>(cs)), s = std::abs(static_cast<float>(sn));
    const uint32_t w = size.width, h = size.height;
    return {sat_add(to_u32(std::ceil(w * c + h * s)), 2),
            sat_add(to_u32(std::ceil(w * s + h * c)), 2)};
}

// The size rotate_watermark_image gives a picture of `size`.
Dimensions turned_size(Dimensions size, const WatermarkRotation& rotation) {
    if (rotation.is<WatermarkRotation::Degrees90>()) return {size.height, size.width};
    return expanded_canvas_size(size, rotation_radians(rotation));
}

}  // namespace

Result<Image> rotate_on_expanded_canvas(const Image& image, float radians) {
    const uint32_t w = image.width(), h = image.height();
    const auto [sn, cs] = sin_cos(radians);
    const auto [cw, ch] = expanded_canvas_size({w, h}, radians);
    auto canvas = Image::allocate_zeroed(cw, ch, PixelLayout::Rgba8);
    if (!canvas) return std::unexpected(watermark_error("watermark too large to rotate"));
    const int64_t ox = (cw - static_cast<int64_t>(std::min(w, cw))) / 2;
    const int64_t oy = (ch - static_cast<int64_t>(std::min(h, ch))) / 2;

    // Sample the picture as if it sat centred on the canvas; outside is
    // transparent. Interpolated in premultiplied form so edges keep their colour.
    const auto sample = [&](int64_t sx, int64_t sy, float* acc, float wgt) {
        sx -= ox;
        sy -= oy;
        if (sx < 0 || sy < 0 || sx >= w || sy >= h || wgt == 0.0f) return;
        const uint8_t* p = image.row(static_cast<uint32_t>(sy)) + sx * 4;
        const float a = p[3] * wgt;
        acc[0] += p[0] * a;
        acc[1] += p[1] * a;
        acc[2] += p[2] * a;
        acc[3] += a;
    };
    const double pcx = cw * 0.5, pcy = ch * 0.5;
    for (uint32_t y = 0; y < ch; ++y) {
        uint8_t* out = canvas->row(y);
        for (uint32_t x = 0; x < cw; ++x, out += 4) {
            // Inverse of a clockwise turn (y grows downwards), pixel centres.
            const double dx = x + 0.5 - pcx, dy = y + 0.5 - pcy;
            const double fx = pcx + dx * cs + dy * sn - 0.5;
            const double fy = pcy - dx * sn + dy * cs - 0.5;
            const double x0 = std::floor(fx), y0 = std::floor(fy);
            if (x0 < -2 || y0 < -2 || x0 > cw + 2.0 || y0 > ch + 2.0) continue;
            const float tx = static_cast<float>(fx - x0), ty = static_cast<float>(fy - y0);
            float acc[4] = {0, 0, 0, 0};
            const auto ix = static_cast<int64_t>(x0), iy = static_cast<int64_t>(y0);
            sample(ix, iy, acc, (1 - tx) * (1 - ty));
            sample(ix + 1, iy, acc, tx * (1 - ty));
            sample(ix, iy + 1, acc, (1 - tx) * ty);
            sample(ix + 1, iy + 1, acc, tx * ty);
            if (acc[3] <= 0.0f) continue;
            for (int k = 0; k < 3; ++k)
                out[k] = static_cast<uint8_t>(std::clamp(acc[k] / acc[3] + 0.5f, 0.0f, 255.0f));
            out[3] = static_cast<uint8_t>(std::clamp(acc[3] + 0.5f, 0.0f, 255.0f));
        }
    }
    return std::move(*canvas);
}

Result<Image> rotate_watermark_image(const Image& image, const WatermarkRotation& rotation) {
    if (rotation.is<WatermarkRotation::Degrees90>()) {
        auto out = image.rotate90();
        if (!out) return std::unexpected(watermark_error("out of memory"));
        return std::move(*out);
    }
    const float radians = rotation_radians(rotation);
    if (image.layout() == PixelLayout::Rgba8) return rotate_on_expanded_canvas(image, radians);
    auto rgba = to_rgba8_as_shown(image);
    if (!rgba) return std::unexpected(watermark_error("out of memory"));
    return rotate_on_expanded_canvas(*rgba, radians);
}

namespace {

// Where the watermark is laid out and where it is drawn. The layout is
// worked out on an image of `layout` size, as the batch does; the drawing
// goes onto an image `kx` x `ky` times that size (1 for the batch, smaller
// for a preview), each piece drawn at its scaled size centred where the
// full-size piece would be.
struct View {
    Dimensions layout;
    double kx = 1.0;
    double ky = 1.0;

    // The drawn corner of a piece of `drawn` size whose full-size piece of
    // `full` size has its corner at `at`. Exact for the batch (k = 1).
    std::pair<int64_t, int64_t> corner(Dimensions at, Dimensions full, Dimensions drawn) const {
        const double x = (at.width + full.width / 2.0) * kx - drawn.width / 2.0;
        const double y = (at.height + full.height / 2.0) * ky - drawn.height / 2.0;
        return {static_cast<int64_t>(std::lround(x)), static_cast<int64_t>(std::lround(y))};
    }
    // A length of the layout at the drawn scale, at least 1.
    uint32_t scaled(uint32_t length) const {
        if (kx == 1.0) return length;
        return static_cast<uint32_t>(std::clamp<long>(std::lround(length * kx), 1, 65535));
    }
};

View full_view(const Image& image) {
    return {{image.width(), image.height()}, 1.0, 1.0};
}

// Calls `draw(corner)` at every full-size corner the watermark of `mark`
// size takes: each tile, or the one grid cell `margin` from the edges.
template <typename Draw>
void for_each_place(const View& view, bool tiled, WatermarkPosition position, Dimensions mark,
                    uint32_t gap, uint32_t margin, Draw draw) {
    if (tiled) {
        for_each_tile(view.layout, sat_add(mark.width, gap), sat_add(mark.height, gap),
                      [&](uint32_t x, uint32_t y) {
                          draw(Dimensions{x, y});
                      });
    } else {
        draw(place_in_cell(position, view.layout, mark, margin));
    }
}

Result<Image> apply_text(Image image, const WatermarkConfig::Text& cfg, FontLocator& fonts,
                         const std::optional<View>& scaled_view, Dimensions* mark_size = nullptr) {
    if (cfg.text.empty()) return image;
    const View view = scaled_view ? *scaled_view : full_view(image);
    auto font = fonts.find_system_font(cfg.font_family);
    if (!font) return std::unexpected(font.error());
    const float drawn_size = static_cast<float>(cfg.font_size * view.kx);
    auto mask = rasterize_text(cfg.text, *font, drawn_size);
    if (!mask) return std::unexpected(mask.error());
    auto rgba = into_rgba8(std::move(image));
    if (!rgba) return rgba;

    const float op = std::clamp(std::isnan(cfg.opacity) ? 0.0f : cfg.opacity, 0.0f, 1.0f);
    const uint8_t color[4] = {cfg.color[0], cfg.color[1], cfg.color[2],
                              static_cast<uint8_t>(op * 255.0f)};
    const Dimensions box = estimate_text_box(cfg.text, cfg.font_size);
    const uint32_t gap = std::max(cfg.margin, 20u);
    const uint32_t margin = cfg.margin ? cfg.margin : to_u32(cfg.font_size * 0.5f);

    if (mark_size) *mark_size = {mask->width, mask->height};
    if (!cfg.rotation) {
        // The line box's corner scales with the picture, the glyphs with the font size.
        for_each_place(view, cfg.tiled, cfg.position, box, gap, margin, [&](Dimensions at) {
            blend_text_mask(*rgba, *mask, std::lround(at.width * view.kx),
                            std::lround(at.height * view.ky), color);
        });
        return rgba;
    }

    // Rotated text is rendered once on a transparent picture, turned, then laid on.
    const Dimensions picture_size{view.scaled(box.width), view.scaled(box.height)};
    auto picture =
        Image::allocate_zeroed(picture_size.width, picture_size.height, PixelLayout::Rgba8);
    if (!picture) return std::unexpected(watermark_error("out of memory"));
    const int64_t inset = view.kx == 1.0 ? 2 : std::lround(2 * view.kx);
    blend_text_mask(*picture, *mask, inset, inset, color);
    auto turned = rotate_watermark_image(*picture, *cfg.rotation);
    if (!turned) return std::unexpected(turned.error());
    const Dimensions tsize = turned_size(box, *cfg.rotation);
    const Dimensions drawn{turned->width(), turned->height()};
    if (mark_size) *mark_size = drawn;
    for_each_place(view, cfg.tiled, cfg.position, tsize, gap, margin, [&](Dimensions at) {
        const auto [x, y] = view.corner(at, tsize, drawn);
        blend_image(*rgba, *turned, x, y, 1.0f);
    });
    return rgba;
}

Result<Image> load_picture(const WatermarkConfig::Image& cfg) {
    auto picture = ImageLoader().load_pixels(cfg.path);
    if (!picture) {
        std::string reason = picture.error().message();
        if (auto* load = picture.error().get_if<ZintavelError::ImageLoad>()) reason = load->reason;
        return std::unexpected(watermark_error("Failed to load watermark image: " + reason));
    }
    return std::move(*picture);
}

float mark_scale(const WatermarkConfig::Image& cfg) {
    return (cfg.scale > 0.0f && std::isfinite(cfg.scale)) ? cfg.scale : 1.0f;
}

// A picture side at `scale`, 1 to 16384 pixels.
uint32_t scaled_side(uint32_t v, float scale) {
    return std::clamp(to_u32(static_cast<float>(v) * scale), 1u, 16384u);
}

// The watermark picture at its drawn size: scaled by `scale` (each side 1 to
// 16384) with Lanczos3, then turned, 8-bit RGBA.
Result<Image> drawn_mark(const Image& picture, float scale,
                         const std::optional<WatermarkRotation>& rotation) {
    auto scaled =
        resample::convolve(picture, scaled_side(picture.width(), scale),
                           scaled_side(picture.height(), scale), resample::Kernel::Lanczos3);
    if (!scaled) return std::unexpected(scaled.error());
    Result<Image> mark = std::move(*scaled);
    if (rotation) mark = rotate_watermark_image(*mark, *rotation);
    if (!mark) return mark;
    return into_rgba8(std::move(*mark));
}

// The picture ready to lay over images of a batch, read once.
Result<std::shared_ptr<const Image>> make_mark(const WatermarkConfig::Image& cfg) {
    auto picture = load_picture(cfg);
    if (!picture) return std::unexpected(picture.error());
    auto mark = drawn_mark(*picture, mark_scale(cfg), cfg.rotation);
    if (!mark) return std::unexpected(mark.error());
    return std::make_shared<const Image>(std::move(*mark));
}

// Lays `mark` (drawn at the view's scale) whose full-size picture is `full`.
Result<Image> apply_image_mark(Image image, const WatermarkConfig::Image& cfg, const Image& mark,
                               Dimensions full, const View& view) {
    auto rgba = into_rgba8(std::move(image));
    if (!rgba) return rgba;
    const Dimensions drawn{mark.width(), mark.height()};
    for_each_place(view, cfg.tiled, cfg.position, full, std::max(cfg.margin, 10u), cfg.margin,
                   [&](Dimensions at) {
                       const auto [x, y] = view.corner(at, full, drawn);
                       blend_image(*rgba, mark, x, y, cfg.opacity);
                   });
    return rgba;
}

}  // namespace

Result<std::shared_ptr<const Image>> MarkCache::get(const WatermarkConfig::Image& cfg) {
    using Made = Result<std::shared_ptr<const Image>>;
    std::promise<Made> promise;
    std::shared_future<Made> ready;
    bool maker = false;
    {
        std::lock_guard lock(lock_);
        if (!key_ || !(*key_ == cfg)) {
            key_ = cfg;
            ready_ = promise.get_future().share();
            maker = true;
        }
        ready = ready_;
    }
    if (maker) {
        // Images waiting on the mark must never wait for ever: every failure
        // becomes the result they get.
        try {
            promise.set_value(make_mark(cfg));
        } catch (const std::bad_alloc&) {
            promise.set_value(std::unexpected(watermark_error("out of memory")));
        } catch (const std::exception& e) {
            promise.set_value(std::unexpected(watermark_error(e.what())));
        }
    }
    return ready.get();
}

Result<Image> apply_watermark(Image image, const WatermarkConfig& config, FontLocator& fonts,
                              MarkCache& marks, Dimensions* drawn) {
    return std::visit(overloaded{
                          [&](const WatermarkConfig::Text& t) {
                              return apply_text(std::move(image), t, fonts, std::nullopt, drawn);
                          },
                          [&](const WatermarkConfig::Image& i) -> Result<Image> {
                              auto mark = marks.get(i);
                              if (!mark) return std::unexpected(mark.error());
                              const View view = full_view(image);
                              const Dimensions size{(*mark)->width(), (*mark)->height()};
                              if (drawn) *drawn = size;
                              return apply_image_mark(std::move(image), i, **mark, size, view);
                          },
                      },
                      config.value());
}

Result<Image> apply_watermark(Image image, const WatermarkConfig& config, FontLocator& fonts) {
    MarkCache marks;
    return apply_watermark(std::move(image), config, fonts, marks);
}

Result<Image> apply_watermark(Image image, const WatermarkConfig& config) {
    return apply_watermark(std::move(image), config, system_fonts());
}

Result<Image> apply_watermark_scaled(Image image, const WatermarkConfig& config, Dimensions layout,
                                     FontLocator& fonts) {
    if (layout.width == 0 || layout.height == 0)
        return apply_watermark(std::move(image), config, fonts);
    const View view{layout, static_cast<double>(image.width()) / layout.width,
                    static_cast<double>(image.height()) / layout.height};
    return std::visit(overloaded{
                          [&](const WatermarkConfig::Text& t) {
                              return apply_text(std::move(image), t, fonts, view);
                          },
                          [&](const WatermarkConfig::Image& i) -> Result<Image> {
                              auto picture = load_picture(i);
                              if (!picture) return std::unexpected(picture.error());
                              const float scale = mark_scale(i);
                              Dimensions full{scaled_side(picture->width(), scale),
                                              scaled_side(picture->height(), scale)};
                              if (i.rotation) full = turned_size(full, *i.rotation);
                              auto mark = drawn_mark(*picture, static_cast<float>(scale * view.kx),
                                                     i.rotation);
                              if (!mark) return std::unexpected(mark.error());
                              return apply_image_mark(std::move(image), i, *mark, full, view);
                          },
                      },
                      config.value());
}

}  // namespace zintavel::operations
