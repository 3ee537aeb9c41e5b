// Text drawing with FreeType for watermarks: one line, the font scaled so
// that ascent minus descent equals the font size, kerning applied.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "image/image.hpp"
#include "operations/fonts.hpp"

namespace zintavel::operations {

// Coverage of a whole line of text, rasterised once and blended wherever
// the text is drawn. (left, top) is the mask's offset from the drawing
// origin, the top-left corner of the line box.
struct TextMask {
    int32_t left = 0;
    int32_t top = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> coverage;
};

// Parses `font` (first face of a collection) and rasterises `text` at
// `font_size`. Fails with "Failed to load font" when the bytes are no usable
// TrueType or OpenType font.
Result<TextMask> rasterize_text(std::string_view text, const FontBytes& font, float font_size);

// Blends `color` (RGBA, alpha already from the opacity) over an 8-bit RGBA
// image with the mask's coverage, the line box starting at (x, y).
void blend_text_mask(Image& rgba, const TextMask& mask, int64_t x, int64_t y,
                     const uint8_t color[4]);

}  // namespace zintavel::operations
