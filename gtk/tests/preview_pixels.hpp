// Where a colour lands in a preview on screen and in a written file, for
// window tests that hold a preview against the batch's output.
#pragma once

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "base/types.hpp"
#include "preview/fitted_picture.hpp"

namespace zintavel::gtk::testing {

// Box of the red pixels (red well above green) of 4-byte pixels, `red` and
// `green` being the channels' offsets.
struct RedBox {
    double x0 = 1e9, y0 = 1e9, x1 = -1, y1 = -1;
    bool empty() const { return x1 < 0; }
};
inline RedBox red_box(const uint8_t* pixels, size_t stride, uint32_t w, uint32_t h, int red,
                      int green) {
    RedBox b;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const uint8_t* p = pixels + y * stride + x * 4;
            if (p[red] < p[green] + 80) continue;
            b.x0 = std::min<double>(b.x0, x), b.y0 = std::min<double>(b.y0, y);
            b.x1 = std::max<double>(b.x1, x + 1), b.y1 = std::max<double>(b.y1, y + 1);
        }
    return b;
}

// The full picture a preview shows (not the copy fitted to the screen) as
// B, G, R, A bytes, or none.
struct ShownPixels {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> bgra;
};
inline ShownPixels shown_pixels(GtkWidget* picture) {
    GdkPaintable* paintable = gtk_picture_get_paintable(GTK_PICTURE(picture));
    if (!paintable) return {};
    GdkTexture* texture = preview::is_fitted_picture(paintable)
                              ? preview::fitted_picture_full(paintable)
                              : (GDK_IS_TEXTURE(paintable) ? GDK_TEXTURE(paintable) : nullptr);
    if (!texture) return {};
    ShownPixels out;
    out.width = static_cast<uint32_t>(gdk_texture_get_width(texture));
    out.height = static_cast<uint32_t>(gdk_texture_get_height(texture));
    out.bgra.resize(size_t{out.width} * out.height * 4);
    gdk_texture_download(texture, out.bgra.data(), size_t{out.width} * 4);
    return out;
}

// The preview's red box scaled to `output`, from the picture on screen.
inline RedBox shown_red_box(GtkWidget* picture, Dimensions output) {
    const ShownPixels shown = shown_pixels(picture);
    if (shown.bgra.empty()) return {};
    RedBox b = red_box(shown.bgra.data(), size_t{shown.width} * 4, shown.width, shown.height, 2, 1);
    const double kx = double(output.width) / shown.width, ky = double(output.height) / shown.height;
    b.x0 *= kx, b.x1 *= kx, b.y0 *= ky, b.y1 *= ky;
    return b;
}

// The two boxes agree within `tolerance` on every side.
inline void expect_same_box(const RedBox& shown, const RedBox& written, double tolerance) {
    EXPECT_NEAR(shown.x0, written.x0, tolerance);
    EXPECT_NEAR(shown.x1, written.x1, tolerance);
    EXPECT_NEAR(shown.y0, written.y0, tolerance);
    EXPECT_NEAR(shown.y1, written.y1, tolerance);
}

}  // namespace zintavel::gtk::testing
