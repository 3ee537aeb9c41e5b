// GIF decoding with giflib: the first frame, composited on the logical
// screen (transparent where the frame does not cover it or is transparent).
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "image/codecs/decoders.hpp"

namespace zintavel::codecs {

namespace {

// Cursor over the file held in memory, which giflib reads through read_bytes.
struct Reader {
    const uint8_t* data;
    size_t left;
};

// giflib input callback: copies up to n bytes and returns how many it copied, fewer at the end of
// the data and none for a negative n.
int read_bytes(GifFileType* gif, GifByteType* out, int n) {
    auto* r = static_cast<Reader*>(gif->UserData);
    const size_t take = std::min(r->left, static_cast<size_t>(std::max(n, 0)));
    if (take) std::memcpy(out, r->data, take);
    r->data += take;
    r->left -= take;
    return static_cast<int>(take);
}

// Deleter for the unique_ptr: it closes the giflib handle and ignores any close error.
struct GifCloser {
    void operator()(GifFileType* gif) const {
        int err = 0;
        DGifCloseFile(gif, &err);
    }
};

std::string gif_reason(int err) {
    const char* text = GifErrorString(err);
    return std::string("GIF decoding error: ") + (text ? text : "unknown error");
}

// The frames of the file, counted over its blocks (at least the first,
// already read).
uint64_t frame_count(Bytes d) {
    // Size of a colour table from its packed flags byte: 3 << (N + 1) bytes when the top bit is
    // set, so 0x87 gives 768.
    const auto table = [&](size_t packed_at) -> size_t {
        return (d[packed_at] & 0x80) ? size_t{3} << ((d[packed_at] & 7) + 1) : 0;
    };
    if (d.size() < 13) return 1;
    // Skips the 13-byte header and logical screen descriptor, then the global table, whose flags
    // sit at offset 10.
    size_t i = 13 + table(10);
    uint64_t frames = 0;
    while (i < d.size() && d[i] != 0x3B) {
        if (d[i] == 0x2C) {
            if (d.size() - i < 11) break;
            ++frames;
            // Skips the image descriptor (separator plus 9 bytes), its local table, and the one
            // LZW code-size byte before the data sub-blocks.
            i += 10 + table(i + 9) + 1;
        } else if (d[i] == 0x21) {
            // Skips the extension introducer and label; the sub-blocks follow.
            i += 2;
        } else {
            // Any other byte stops the count with the frames found so far.
            break;
        }
        // The sub-blocks, up to their terminator.
        while (i < d.size() && d[i] != 0)
            i += size_t{d[i]} + 1;
        // Steps over the zero terminator; running past the end simply ends the loop.
        ++i;
    }
    // Never below 1, because the caller has already decoded one image.
    return std::max<uint64_t>(frames, 1);
}

}  // namespace

Decoded decode_gif(Bytes data, size_t max_pixel_bytes) {
    Reader reader{data.data(), data.size()};
    int err = 0;
    std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&reader, read_bytes, &err));
    if (!gif) return std::unexpected(gif_reason(err));

    // Holds the index from the last graphics control extension read before the first image
    // descriptor.
    int transparent = NO_TRANSPARENT_COLOR;
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR)
            return std::unexpected(gif_reason(gif->Error));
        if (type == TERMINATE_RECORD_TYPE) return std::unexpected("GIF file contains no image");
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* ext = nullptr;
            if (DGifGetExtension(gif.get(), &code, &ext) == GIF_ERROR)
                return std::unexpected(gif_reason(gif->Error));
            // ext[0] is the block's length; the control block needs 4 bytes.
            if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4) {
                GraphicsControlBlock gcb{};
                if (DGifExtensionToGCB(ext[0], ext + 1, &gcb) == GIF_OK)
                    transparent = gcb.TransparentColor;
            }
            // The remaining sub-blocks must be read through, so the next record type is read at a
            // record boundary.
            while (ext) {
                if (DGifGetExtensionNext(gif.get(), &ext) == GIF_ERROR)
                    return std::unexpected(gif_reason(gif->Error));
            }
            continue;
        }
        if (type == IMAGE_DESC_RECORD_TYPE) break;
    }
    if (DGifGetImageDesc(gif.get()) == GIF_ERROR) return std::unexpected(gif_reason(gif->Error));

    const GifImageDesc& desc = gif->Image;
    const uint64_t left = static_cast<uint64_t>(desc.Left), top = static_cast<uint64_t>(desc.Top);
    const uint64_t fw = static_cast<uint64_t>(desc.Width), fh = static_cast<uint64_t>(desc.Height);
    // A zero screen size is read as "as large as the first frame".
    const uint64_t sw = gif->SWidth > 0 ? static_cast<uint64_t>(gif->SWidth) : left + fw;
    const uint64_t sh = gif->SHeight > 0 ? static_cast<uint64_t>(gif->SHeight) : top + fh;
    // Checks the frame size, which sizes the line buffer; allocate_output checks the screen size.
    if (auto e = check_ceiling(fw, fh, PixelLayout::Rgba8, max_pixel_bytes); !e.empty())
        return std::unexpected(std::move(e));
    const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
    if (!map || !map->Colors) return std::unexpected("GIF frame has no colour table");

    // Zeroed RGBA leaves the parts of the screen the frame does not cover as transparent black.
    auto img = allocate_output(sw, sh, PixelLayout::Rgba8, max_pixel_bytes, true);
    if (!img) return img;

    std::unique_ptr<GifPixelType[]> line(new (std::nothrow) GifPixelType[fw]);
    if (!line) return std::unexpected("Out of memory");
    // Interlaced frames store rows in four passes.
    static constexpr uint64_t kStart[] = {0, 4, 2, 1};
    static constexpr uint64_t kStep[] = {8, 8, 4, 2};
    const int passes = desc.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        const uint64_t start = desc.Interlace ? kStart[pass] : 0;
        const uint64_t step = desc.Interlace ? kStep[pass] : 1;
        for (uint64_t y = start; y < fh; y += step) {
            // Every row of the frame is read, even those outside the screen, so giflib's reading
            // position stays in step.
            if (DGifGetLine(gif.get(), line.get(), static_cast<int>(fw)) == GIF_ERROR)
                return std::unexpected(gif_reason(gif->Error));
            const uint64_t cy = top + y;
            if (cy >= sh || left >= sw) continue;
            uint8_t* out = img->row(static_cast<uint32_t>(cy)) + left * 4;
            // Clips the frame to the screen width when left + fw runs past it.
            const uint64_t n = std::min(fw, sw - left);
            for (uint64_t x = 0; x < n; ++x, out += 4) {
                const int idx = line[x];
                // Transparent and out-of-palette indices leave the screen transparent.
                if (idx == transparent || idx >= map->ColorCount) continue;
                const GifColorType& c = map->Colors[idx];
                out[0] = c.Red;
                out[1] = c.Green;
                out[2] = c.Blue;
                out[3] = 255;
            }
        }
    }
    note_first_only(*img, frame_count(data), "frame");
    return img;
}

}  // namespace zintavel::codecs
