// A preview picture drawn at the size it is shown. GTK 4.8's cairo renderer
// scales a texture with a convolution filter at every frame: a 1024-pixel
// preview drawn 600 pixels wide kept the main loop for 15-30 ms each time.
// This paintable holds the full picture (its intrinsic size, so layout is as
// with a texture) and a copy the worker resampled to the pixel size the
// picture is drawn at, and draws the copy whenever it fits.
#pragma once

#include <gtk/gtk.h>

#include <functional>

#include "image/image.hpp"

namespace zintavel::gtk::preview {

struct PixelSize {
    int width = 0;
    int height = 0;
    bool empty() const { return width <= 0 || height <= 0; }
    bool operator==(const PixelSize&) const = default;
};

// The device-pixel size GtkPicture gives an image of `image` pixels when it
// fits it whole into a box of `box_width`×`box_height` logical pixels
// ("contain"); empty for an empty box or image.
PixelSize contained_size(PixelSize image, double box_width, double box_height, int scale);

// Whether a copy of `have` pixels can be drawn for `want` without scaling
// worth the name: both sides within a pixel.
bool fits_drawn_size(PixelSize have, PixelSize want);

// A paintable showing `full` (pixels in screen order, see to_screen_order);
// `fitted` (same order, may be empty) is drawn instead where it fits. Null
// when `full` is empty or not 8-bit RGBA.
GdkPaintable* fitted_picture_new(Image full, Image fitted, int scale);

// The worker's side: `rgba` (straight RGBA) resampled to the size it takes
// in the box, in screen order; empty when that is its own size, or the box
// is empty or would ask for over four times its pixels.
Image fit_for_screen(const Image& rgba, double box_width, double box_height, int scale);

bool is_fitted_picture(GdkPaintable* paintable);

// The full picture, as a texture: what a plain texture paintable would
// have shown. Null for other paintables.
GdkTexture* fitted_picture_full(GdkPaintable* paintable);

// Whether the last drawing used the fitted copy.
bool fitted_picture_drew_fitted(GdkPaintable* paintable);

// Called from the main loop, once per size, when the picture is drawn at a
// size its fitted copy does not match (the window was resized, or the
// picture's shape changed).
void fitted_picture_on_misfit(GdkPaintable* paintable, std::function<void(PixelSize)> misfit);

}  // namespace zintavel::gtk::preview
