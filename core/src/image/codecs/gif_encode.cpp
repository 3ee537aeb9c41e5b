// GIF through giflib after our own colour quantiser.
#include <gif_lib.h>

#include <string>

#include "image/codecs/codecs.hpp"
#include "image/codecs/gif_quantize.hpp"

namespace zintavel::codecs {

namespace {

// Wraps a message as a processing error tagged with the "encode" operation.
ZintavelError failure(std::string text) {
    return ZintavelError::Processing{"encode", std::move(text)};
}

// Output callback for EGifOpen: UserData is the std::string passed there, and each block giflib
// writes is appended to it. An allocation failure is caught so it cannot unwind through the C
// library, and returning 0 instead of n reports that nothing was written.
int write_to_string(GifFileType* gif, const GifByteType* bytes, int n) {
    try {
        static_cast<std::string*>(gif->UserData)
            ->append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(n));
        return n;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

struct MapGuard {
    ColorMapObject* map;
    ~MapGuard() { GifFreeMapObject(map); }
};

}  // namespace

Result<std::string> encode_gif(const Image& image) {
    // The GIF screen and image descriptors store width and height as 16-bit fields.
    if (image.width() > 65535 || image.height() > 65535)
        return std::unexpected(failure("image dimensions exceed the GIF limit of 65535 pixels"));
    std::optional<Image> converted;
    const Image* src = &image;
    // quantize reads four bytes per pixel, so any other layout is converted to a copy first; src
    // then points into `converted`, which must outlive every use below.
    if (image.layout() != PixelLayout::Rgba8) {
        converted = image.to_rgba8();
        if (!converted) return std::unexpected(failure("out of memory"));
        src = &*converted;
    }
    auto q = quantize(*src);
    if (!q) return std::unexpected(failure("out of memory"));

    // A colour map must hold a power of two entries, and GifBitSize gives the smallest bit count
    // that fits: 200 colours become 8 bits and 256 entries, 3 colours become 2 bits and 4 entries,
    // and the unused tail is filled with black.
    const int bits = GifBitSize(static_cast<int>(q->palette.size()));
    MapGuard map{GifMakeMapObject(1 << bits, nullptr)};
    if (!map.map) return std::unexpected(failure(GifErrorString(E_GIF_ERR_NOT_ENOUGH_MEM)));
    for (int i = 0; i < (1 << bits); ++i) {
        const auto e = i < static_cast<int>(q->palette.size()) ? q->palette[static_cast<size_t>(i)]
                                                               : std::array<uint8_t, 3>{0, 0, 0};
        map.map->Colors[i] = GifColorType{e[0], e[1], e[2]};
    }

    std::string out;
    int err = 0;
    GifFileType* gif = EGifOpen(&out, write_to_string, &err);
    if (!gif) return std::unexpected(failure(GifErrorString(err)));
    // Reads gif->Error before closing, because EGifCloseFile frees gif; the close's own code is
    // used only when no earlier error was recorded.
    auto fail = [&]() {
        const int code = gif->Error;
        int close_err = 0;
        EGifCloseFile(gif, &close_err);
        return std::unexpected(failure(GifErrorString(code ? code : close_err)));
    };
    const int w = static_cast<int>(src->width()), h = static_cast<int>(src->height());
    // GIF89a is requested only when a transparency extension follows, since GIF87a has no
    // extensions.
    EGifSetGifVersion(gif, q->transparent >= 0);
    if (EGifPutScreenDesc(gif, w, h, bits, 0, map.map) == GIF_ERROR) return fail();
    if (q->transparent >= 0) {
        GraphicsControlBlock gcb{DISPOSAL_UNSPECIFIED, false, 0, q->transparent};
        GifByteType ext[4];
        const size_t len = EGifGCBToExtension(&gcb, ext);
        if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(len), ext) == GIF_ERROR)
            return fail();
    }
    if (EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr) == GIF_ERROR) return fail();
    for (int y = 0; y < h; ++y)
        if (EGifPutLine(gif, q->indices.data() + static_cast<size_t>(y) * w, w) == GIF_ERROR)
            return fail();
    if (EGifCloseFile(gif, &err) == GIF_ERROR) return std::unexpected(failure(GifErrorString(err)));
    return out;
}

}  // namespace zintavel::codecs
