// Text and image watermarks: placed once on a 3x3 grid or tiled, with
// opacity, margin and rotation.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/error.hpp"
#include "image/image.hpp"
#include "operations/fonts.hpp"
#include "records/operation_settings.hpp"

namespace zintavel::operations {

// Lays `config` over `image` (taken over). The result is 8-bit RGBA, except
// that an empty text returns the image unchanged.
Result<Image> apply_watermark(Image image, const WatermarkConfig& config);
// The same with fonts looked up through `fonts` instead of the system's.
Result<Image> apply_watermark(Image image, const WatermarkConfig& config, FontLocator& fonts);

// Estimated box of a text: n x s x 0.6 + 4 wide, s x 1.4 + 4 high, bounded.
Dimensions estimate_text_box(std::string_view text, float font_size);

// Top-left corner of a ww x wh mark in the grid cell `position` of a W x H
// image, `margin` from the edges the cell touches.
Dimensions place_in_cell(WatermarkPosition position, Dimensions image, Dimensions mark,
                         uint32_t margin);

// A transparent 8-bit RGBA image large enough for `image` (8-bit RGBA)
// turned clockwise by `radians`, with the turned picture in it.
Result<Image> rotate_on_expanded_canvas(const Image& image, float radians);

// Degrees90 is an exact quarter turn in the image's own layout; the other
// rotations turn an 8-bit RGBA copy on an expanded canvas.
Result<Image> rotate_watermark_image(const Image& image, const WatermarkRotation& rotation);

}  // namespace zintavel::operations
