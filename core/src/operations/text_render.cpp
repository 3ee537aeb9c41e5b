/*
 * Rasterises UTF-8 text with FreeType into an 8-bit coverage mask and blends such a mask onto an
 * RGBA image. rasterize_text loads a face from the shared font bytes on a per-thread library. It
 * sizes the face so that ascent minus descent equals the requested pixel height, and renders each
 * glyph at its sub-pixel pen position into its own bitmap. It then merges those bitmaps into one
 * mask, whose left and top give its offset from the line's top-left origin. blend_text_mask places
 * such a mask at a point in the image, clips it to the image and composites it source-over.
 */
#include "operations/text_render.hpp"

#include <fmt/format.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <memory>

#include "base/text.hpp"

namespace zintavel::operations {

namespace {

// FreeType objects are not thread safe: every thread gets its own library,
// and faces are made per call from the shared immutable bytes.
struct ThreadLibrary {
    FT_Library lib = nullptr;
    ThreadLibrary() {
        // lib stays null when initialisation fails. thread_library then returns null, and
        // rasterize_text reports a font error.
        if (FT_Init_FreeType(&lib) != 0) lib = nullptr;
    }
    ~ThreadLibrary() {
        if (lib) FT_Done_FreeType(lib);
    }
};

FT_Library thread_library() {
    thread_local ThreadLibrary instance;
    return instance.lib;
}

struct FaceDeleter {
    void operator()(FT_Face f) const { FT_Done_Face(f); }
};
using FacePtr = std::unique_ptr<std::remove_pointer_t<FT_Face>, FaceDeleter>;

ZintavelError font_error() {
    return ZintavelError::Processing{"watermark", "Failed to load font"};
}

std::u32string decode_utf8(std::string_view s) {
    const std::string valid = utf8_lossy(s);
    std::u32string out;
    for (size_t i = 0; i < valid.size();) {
        const auto c = static_cast<uint8_t>(valid[i]);
        // The lead byte gives the sequence length, and each continuation byte adds 6 bits.
        // Example: C3 A9 gives n = 2 and cp = 0x03, then (0x03 << 6) | 0x29 = U+00E9. Reading
        // valid[i + k] relies on utf8_lossy having produced complete sequences.
        int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        char32_t cp = n == 1 ? c : n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
        for (int k = 1; k < n; ++k)
            cp = (cp << 6) | (static_cast<uint8_t>(valid[i + k]) & 0x3F);
        out.push_back(cp);
        i += n;
    }
    return out;
}

}  // namespace

Result<TextMask> rasterize_text(std::string_view text, const FontBytes& font, float font_size) {
    FT_Library lib = thread_library();
    if (!lib || !font) return std::unexpected(font_error());
    FT_Face raw = nullptr;
    if (FT_New_Memory_Face(lib, reinterpret_cast<const FT_Byte*>(font->data()),
                           static_cast<FT_Long>(font->size()), 0, &raw) != 0)
        return std::unexpected(font_error());
    FacePtr face(raw);
    if (!FT_IS_SCALABLE(face.get())) return std::unexpected(font_error());

    TextMask mask;
    // Nothing visible at a zero or negative size.
    const double size64 = static_cast<double>(font_size) * 64.0;
    // Size is in 26.6 fixed point. The negated test also rejects NaN.
    if (!(size64 >= 1.0)) return mask;
    // FreeType keeps pixels per em in 16 bits: a larger size is refused
    // there, and a font that loaded is not the cause.
    const auto too_large = [&] {
        return ZintavelError::Processing{
            "watermark", fmt::format("Font size {:g} is too large for a text watermark",
                                     static_cast<double>(font_size))};
    };
    if (size64 > 1e7) return std::unexpected(too_large());

    // "Real dimension": ascent minus descent equals the requested height.
    FT_Size_RequestRec req{FT_SIZE_REQUEST_TYPE_REAL_DIM, 0, std::lround(size64), 0, 0};
    if (FT_Request_Size(face.get(), &req) != 0) {
        // Below a pixel the em can round to none, which FreeType refuses:
        // such a text is drawn one pixel per em.
        if (size64 >= 64.0 || FT_Set_Pixel_Sizes(face.get(), 0, 1) != 0)
            return std::unexpected(too_large());
    }
    // The ascender in font units, scaled by the 16.16 y_scale, gives 26.6 units. Dividing by 64
    // gives pixels, which places the baseline that far below the mask origin.
    const double ascent = FT_MulFix(face->ascender, face->size->metrics.y_scale) / 64.0;  // pixels

    struct Placed {
        int32_t x, y;
        uint32_t w, h;
        int pitch;
        std::vector<uint8_t> pixels;
    };
    std::vector<Placed> glyphs;
    const bool kerning = FT_HAS_KERNING(face.get());
    double pen = 0.0;
    FT_UInt prev = 0;
    for (char32_t cp : decode_utf8(text)) {
        const FT_UInt gi = FT_Get_Char_Index(face.get(), cp);
        // Glyph 0, which FreeType returns for a character the face lacks, gets no kerning on
        // either side, but it is still loaded and drawn.
        if (kerning && prev && gi) {
            FT_Vector k;
            if (FT_Get_Kerning(face.get(), prev, gi, FT_KERNING_UNFITTED, &k) == 0)
                pen += k.x / 64.0;
        }
        prev = gi;
        const double px = std::floor(pen), py = std::floor(ascent);
        // The glyph is drawn on an integer grid at (px, py), and the fractional remainder is
        // applied as a 26.6 outline shift. The y part is negated because FreeType's y axis points
        // up while image rows run down.
        FT_Vector delta{static_cast<FT_Pos>(std::lround((pen - px) * 64.0)),
                        -static_cast<FT_Pos>(std::lround((ascent - py) * 64.0))};
        FT_Set_Transform(face.get(), nullptr, &delta);
        if (FT_Load_Glyph(face.get(), gi, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) continue;
        FT_GlyphSlot slot = face->glyph;
        // Unhinted linear advance in 16.16, converted to pixels. The pen advances even if
        // rendering below fails, so a failed glyph still takes its space.
        pen += slot->linearHoriAdvance / 65536.0;
        if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) continue;
        const FT_Bitmap& bm = slot->bitmap;
        // Empty bitmaps, such as spaces, and any bitmap other than 8-bit gray are skipped.
        if (bm.width == 0 || bm.rows == 0 || bm.pixel_mode != FT_PIXEL_MODE_GRAY) continue;
        Placed g{static_cast<int32_t>(px) + slot->bitmap_left,
                 static_cast<int32_t>(py) - slot->bitmap_top,
                 bm.width,
                 bm.rows,
                 static_cast<int>(bm.width),
                 {}};
        g.pixels.resize(static_cast<size_t>(bm.width) * bm.rows);
        for (unsigned r = 0; r < bm.rows; ++r) {
            // pitch may differ from the width, so rows are copied one by one into a tightly packed
            // buffer.
            const uint8_t* src = bm.buffer + static_cast<ptrdiff_t>(r) * bm.pitch;
            std::copy(src, src + bm.width, g.pixels.begin() + static_cast<ptrdiff_t>(r) * bm.width);
        }
        glyphs.push_back(std::move(g));
    }
    if (glyphs.empty()) return mask;

    int64_t left = INT64_MAX, top = INT64_MAX, right = INT64_MIN, bottom = INT64_MIN;
    for (const auto& g : glyphs) {
        left = std::min<int64_t>(left, g.x);
        top = std::min<int64_t>(top, g.y);
        right = std::max<int64_t>(right, int64_t{g.x} + g.w);
        bottom = std::max<int64_t>(bottom, int64_t{g.y} + g.h);
    }
    // A line wider than any image we can hold is cut: nothing beyond is seen.
    right = std::min<int64_t>(right, left + (int64_t{1} << 20));
    mask.left = static_cast<int32_t>(left);
    mask.top = static_cast<int32_t>(top);
    mask.width = static_cast<uint32_t>(right - left);
    mask.height = static_cast<uint32_t>(bottom - top);
    mask.coverage.assign(static_cast<size_t>(mask.width) * mask.height, 0);
    for (const auto& g : glyphs) {
        for (uint32_t r = 0; r < g.h; ++r) {
            const int64_t my = int64_t{g.y} + r - top;
            for (uint32_t c = 0; c < g.w; ++c) {
                const int64_t mx = int64_t{g.x} + c - left;
                if (mx >= mask.width) break;
                uint8_t& dst = mask.coverage[static_cast<size_t>(my) * mask.width + mx];
                // The maximum, not the sum, is taken, so overlapping glyphs never cover a pixel
                // more than fully.
                dst = std::max(dst, g.pixels[static_cast<size_t>(r) * g.w + c]);
            }
        }
    }
    return mask;
}

// rgba must be 8-bit RGBA, since each pixel is addressed as four bytes. (x, y) is where the mask's
// text origin lands, and it may lie outside the image.
void blend_text_mask(Image& rgba, const TextMask& mask, int64_t x, int64_t y,
                     const uint8_t color[4]) {
    const int64_t x0 = x + mask.left, y0 = y + mask.top;
    const int64_t cx0 = std::max<int64_t>(x0, 0), cy0 = std::max<int64_t>(y0, 0);
    const int64_t cx1 = std::min<int64_t>(x0 + mask.width, rgba.width());
    // The mask rectangle is clipped to the image. When they do not overlap, an end falls at or
    // before its start and nothing is drawn.
    const int64_t cy1 = std::min<int64_t>(y0 + mask.height, rgba.height());
    const float ta = color[3] / 255.0f;
    for (int64_t py = cy0; py < cy1; ++py) {
        const uint8_t* cov = mask.coverage.data() + (py - y0) * mask.width;
        uint8_t* row = rgba.row(static_cast<uint32_t>(py));
        for (int64_t px = cx0; px < cx1; ++px) {
            const uint8_t c = cov[px - x0];
            if (c == 0) continue;
            uint8_t* p = row + px * 4;
            // Source-over with the coverage times the text's alpha, so the
            // opacity mixes the text into the picture.
            const float sa = (c / 255.0f) * ta;
            const float da = p[3] / 255.0f;
            // Straight-alpha source-over. Example: full coverage with text alpha 128 gives sa ≈
            // 0.502. Over an opaque pixel, oa = 1, and the colour is about half text and half
            // picture.
            const float oa = sa + da * (1.0f - sa);
            if (!(oa > 0.0f)) continue;
            for (int k = 0; k < 3; ++k) {
                const float v = (color[k] * sa + p[k] * da * (1.0f - sa)) / oa;
                p[k] = static_cast<uint8_t>(std::clamp(v + 0.5f, 0.0f, 255.0f));
            }
            p[3] = static_cast<uint8_t>(std::clamp(oa * 255.0f + 0.5f, 0.0f, 255.0f));
        }
    }
}

}  // namespace zintavel::operations
