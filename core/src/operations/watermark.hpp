// Text and image watermarks: placed once on a 3x3 grid or tiled, with
// opacity, margin and rotation.
#pragma once

#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "base/error.hpp"
#include "image/image.hpp"
#include "operations/fonts.hpp"
#include "records/operation_settings.hpp"

namespace zintavel::operations {

// The watermark picture made ready (decoded, scaled, turned, 8-bit RGBA)
// once and shared by every image of a batch; images that ask while it is
// being made wait for it. Holds the last settings' picture only.
class MarkCache {
  public:
    Result<std::shared_ptr<const Image>> get(const WatermarkConfig::Image& cfg);

  private:
    std::mutex lock_;
    std::optional<WatermarkConfig::Image> key_;
    std::shared_future<Result<std::shared_ptr<const Image>>> ready_;
};

// Lays `config` over `image` (taken over). The result is 8-bit RGBA, except
// that an empty text returns the image unchanged.
Result<Image> apply_watermark(Image image, const WatermarkConfig& config);
// The same with fonts looked up through `fonts` instead of the system's.
Result<Image> apply_watermark(Image image, const WatermarkConfig& config, FontLocator& fonts);
// The same with the picture of an image watermark taken from `marks`.
// `drawn`, when given, receives the size of the mark as laid (one tile; a
// text's inked part), so a caller can tell one the image cuts off.
Result<Image> apply_watermark(Image image, const WatermarkConfig& config, FontLocator& fonts,
                              MarkCache& marks, Dimensions* drawn = nullptr);

// The watermark as the batch lays it over an image of `layout` size, drawn
// onto `image`, a copy of that image scaled down: sizes, margins and
// positions in proportion. For previews; a layout of 0 draws as the batch.
Result<Image> apply_watermark_scaled(Image image, const WatermarkConfig& config, Dimensions layout,
                                     FontLocator& fonts);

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
