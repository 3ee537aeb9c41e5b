// BMP decoding of our own: CORE, OS/2 2.x, INFO (and its Adobe mask
// variants), V4 and V5 headers; 1/2/4/8-bit palettes, 16/24/32-bit pixels with bit fields,
// RLE4 and RLE8, bottom-up and top-down rows. Every offset, size and run is
// checked against the file.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "image/codecs/decoders.hpp"

namespace zintavel::codecs {

namespace {

// Values of the header's compression field; 6 adds an alpha mask to the three colour masks of 3.
enum Compression : uint32_t { kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kAlphaBitFields = 6 };

// Little-endian read; the caller must make sure that two bytes exist at p.
uint16_t u16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
// Little-endian read; the caller must make sure that four bytes exist at p.
uint32_t u32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// One channel of a packed 16- or 32-bit pixel, located by its bit mask and scaled to 8 bits.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    uint32_t max = 0;  // mask >> shift

    // A mask must be one run of bits; empty means the channel is absent.
    static std::optional<Channel> from_mask(uint32_t mask) {
        Channel c;
        c.mask = mask;
        if (!mask) return c;
        c.shift = std::countr_zero(mask);
        c.max = mask >> c.shift;
        // Accepts max only when it is 2^k−1, so the set bits of the mask are contiguous: 0x0F0
        // gives shift 4 and max 0xF and passes, while 0x0B0 gives max 0xB, and 0xB & 0xC is 8, so
        // it is rejected.
        if ((c.max & (c.max + 1)) != 0) return std::nullopt;
        return c;
    }
    uint8_t value(uint32_t px) const {
        if (!mask) return 0;
        const uint64_t v = (px & mask) >> shift;
        // Rescales 0..max to 0..255, rounded to the nearest value: with a 5-bit mask (max 31), a
        // field of 16 gives (4080 + 15) / 31 = 132. The 64-bit v keeps v * 255 from overflowing
        // for a full 32-bit mask.
        return static_cast<uint8_t>((v * 255 + max / 2) / max);
    }
};

// Fields taken from the file and DIB headers; every *_at offset is an absolute position in the
// file.
struct Header {
    int64_t width = 0, height = 0;
    bool top_down = false;
    uint16_t bits = 0;
    uint32_t compression = kRgb;
    uint32_t colours_used = 0;
    uint32_t masks[4] = {0, 0, 0, 0};  // r, g, b, a
    bool has_masks = false;
    size_t palette_at = 0;
    // Bytes per palette entry: 4 (blue, green, red and one unused byte), or 3 for CORE headers.
    size_t palette_entry = 4;
    size_t pixels_at = 0;
    size_t icc_at = 0, icc_size = 0;
};

using Reason = std::string;

// Reads the 14-byte file header and the DIB header, whose size sits at offset 14. It checks the
// header size, the mask positions and the dimensions, and leaves bit depth and compression to
// decode_bmp.
std::expected<Header, Reason> read_header(Bytes d) {
    if (d.size() < 18 || d[0] != 'B' || d[1] != 'M') return std::unexpected("Not a BMP file");
    Header h;
    h.pixels_at = u32(&d[10]);
    const uint32_t dib = u32(&d[14]);
    const bool core = dib == 12;
    // OS/2 2.x: the INFO fields (all but the first four optional) and
    // OS/2-only ones after them; its compression 3 is Huffman, not masks.
    const bool os2 = dib == 16 || dib == 64;
    if (!core && !os2 && dib != 40 && dib != 52 && dib != 56 && dib != 108 && dib != 124)
        return std::unexpected("Unsupported BMP header size " + std::to_string(dib));
    // The whole declared DIB header must be present before its fixed-offset fields are read,
    // including the masks and the V5 profile fields further down.
    if (d.size() < 14 + static_cast<size_t>(dib)) return std::unexpected("BMP header truncated");
    const uint8_t* p = &d[18];
    // CORE sizes are unsigned 16-bit, so these images are always bottom-up.
    if (core) {
        h.width = u16(p);
        h.height = u16(p + 2);
        h.bits = u16(p + 6);
        h.palette_entry = 3;
    } else {
        h.width = static_cast<int32_t>(u32(p));
        const int32_t height = static_cast<int32_t>(u32(p + 4));
        h.top_down = height < 0;
        // A negative height marks top-down rows; widening to 64 bits before negating keeps
        // INT32_MIN from overflowing.
        h.height = h.top_down ? -static_cast<int64_t>(height) : height;
        h.bits = u16(p + 10);
        // A 16-byte OS/2 header has no compression or colour-count fields, so it keeps kRgb and 0.
        if (dib >= 40) {
            h.compression = u32(p + 12);
            h.colours_used = u32(p + 28);
        }
    }
    // The palette starts right after the DIB header, unless INFO-style masks below move it further
    // back.
    h.palette_at = 14 + static_cast<size_t>(dib);
    if (!os2 && (h.compression == kBitFields || h.compression == kAlphaBitFields)) {
        const size_t count = h.compression == kAlphaBitFields ? 4 : 3;
        // The number of masks inside the header itself: 3 from 52 bytes, 4 from 56 bytes (V4 and
        // V5 too), none for 40.
        const size_t in_header = dib >= 56 ? 4 : dib >= 52 ? 3 : 0;
        size_t at = 54;  // the masks sit right after the 40-byte fields
        if (in_header < count) {
            // An INFO header keeps its masks just after it, before the palette.
            if (d.size() < at + 4 * count) return std::unexpected("BMP bit field masks truncated");
            // A 40-byte header with compression 3 therefore has its palette at 66, and with
            // compression 6 at 70.
            h.palette_at = at + 4 * count;
        }
        // Every mask present is read, so a V4 or V5 header fills the alpha mask even under
        // compression 3.
        for (size_t i = 0; i < std::max(count, in_header); ++i)
            h.masks[i] = u32(&d[at + 4 * i]);
        h.has_masks = true;
    }
    // V5 only: the colour-space type is at DIB offset 56. An embedded profile's offset, counted
    // from the DIB header, and its size are at 112 and 116; their bounds are checked only when the
    // profile is attached.
    if (dib == 124) {
        const uint32_t cs_type = u32(&d[14 + 56]);
        if (cs_type == 0x4D424544) {  // 'MBED': an embedded profile
            h.icc_at = 14 + static_cast<size_t>(u32(&d[14 + 112]));
            h.icc_size = u32(&d[14 + 116]);
        }
    }
    // Both sides must be positive after the sign handling, so a zero width is refused here too.
    if (h.width <= 0 || h.height <= 0)
        return std::unexpected("Invalid BMP dimensions " + std::to_string(h.width) + "x" +
                               std::to_string(h.height));
    return h;
}

// Colours are held as RGB, converted from the file's BGR entries; count is the number of valid
// indices.
struct Palette {
    std::array<std::array<uint8_t, 3>, 256> colours{};
    uint32_t count = 0;
};

std::expected<Palette, Reason> read_palette(Bytes d, const Header& h) {
    Palette pal;
    // The number of entries a depth can address, 2 at 1 bit and 256 at 8; the function is called
    // only for depths up to 8.
    const uint32_t full = 1u << h.bits;
    if (h.palette_at > h.pixels_at || h.palette_at > d.size())
        return std::unexpected("BMP palette truncated");
    // Without a count, the palette fills the space before the pixels.
    const size_t room = (std::min(h.pixels_at, d.size()) - h.palette_at) / h.palette_entry;
    // Example: 8 bits, colours_used 0 and 600 bytes between palette and pixels give room 150 and
    // count 150. A nonzero colours_used is held to full.
    pal.count = h.colours_used == 0 ? static_cast<uint32_t>(std::min<size_t>(full, room))
                                    : std::min(h.colours_used, full);
    // Only a declared count can exceed room, because the derived count is already capped by it.
    if (pal.count > room) return std::unexpected("BMP palette truncated");
    // Reached only when colours_used is 0 and less than one entry fits before the pixels.
    if (pal.count == 0) return std::unexpected("BMP palette is missing");
    for (uint32_t i = 0; i < pal.count; ++i) {
        const uint8_t* e = &d[h.palette_at + i * h.palette_entry];
        pal.colours[i] = {e[2], e[1], e[0]};
    }
    return pal;
}

Reason index_error(uint32_t idx) {
    return "BMP palette index " + std::to_string(idx) + " out of range";
}

// Rows stored without compression.
std::optional<Reason> read_rows(Bytes d, const Header& h, const Palette* pal,
                                const std::array<Channel, 4>& ch, Image& img) {
    // Rows are padded to multiples of 4 bytes: width 5 at 4 bits is 20 bits and takes 4 bytes; at
    // 24 bits it is 120 bits and takes 16 bytes.
    const uint64_t row_bytes = (static_cast<uint64_t>(h.width) * h.bits + 31) / 32 * 4;
    const uint64_t total = row_bytes * static_cast<uint64_t>(h.height);
    // The whole padded block is checked once here, so the rows need no bounds checks of their own;
    // subtracting from d.size() keeps pixels_at + total from overflowing.
    if (h.pixels_at > d.size() || d.size() - h.pixels_at < total) return "BMP pixel data truncated";
    const uint32_t w = img.width(), height = img.height();
    const int bpp = bytes_per_pixel(img.layout());
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* in = &d[h.pixels_at + row_bytes * y];
        // Row y as stored goes to output row y in top-down files and is mirrored vertically in
        // bottom-up ones.
        uint8_t* out = img.row(h.top_down ? y : height - 1 - y);
        if (pal) {
            const int per_byte = 8 / h.bits;
            const uint32_t mask = (1u << h.bits) - 1;
            for (uint32_t x = 0; x < w; ++x, out += 3) {
                // The most significant bits come first: at 4 bits, x = 3 reads byte 1 with shift 8
                // − 4·2 = 0, the low nibble; at 1 bit, x = 0 uses shift 7.
                const int shift = 8 - h.bits * (1 + static_cast<int>(x % per_byte));
                const uint32_t idx = (in[x / per_byte] >> shift) & mask;
                // An index past the palette's count stops decoding, so entries that were never
                // read are never used.
                if (idx >= pal->count) return index_error(idx);
                std::memcpy(out, pal->colours[idx].data(), 3);
            }
        } else if (h.bits == 24) {
            for (uint32_t x = 0; x < w; ++x, in += 3, out += 3) {
                out[0] = in[2];
                out[1] = in[1];
                out[2] = in[0];
            }
        } else {
            const int step = h.bits / 8;
            for (uint32_t x = 0; x < w; ++x, in += step, out += bpp) {
                // 16- and 32-bit pixels go through the channels filled by decode_bmp; alpha is
                // written only for Rgba8 output.
                const uint32_t px = step == 2 ? u16(in) : u32(in);
                out[0] = ch[0].value(px);
                out[1] = ch[1].value(px);
                out[2] = ch[2].value(px);
                if (bpp == 4) out[3] = ch[3].value(px);
            }
        }
    }
    return std::nullopt;
}

// RLE4 and RLE8. Pixels the stream skips stay black.
std::optional<Reason> read_rle(Bytes d, const Header& h, const Palette& pal, Image& img) {
    // Unlike read_rows, every command is bounds-checked as it is read, because the length of the
    // stream is not known in advance. img must come zeroed.
    if (h.pixels_at > d.size()) return "BMP pixel data truncated";
    const bool rle4 = h.compression == kRle4;
    const uint32_t w = img.width(), height = img.height();
    size_t at = h.pixels_at;
    uint32_t x = 0, y = 0;  // y counts rows in storage order
    // Writes one palette index at the cursor and advances x even off the image, so a run that
    // spills past the row end is still checked but not written.
    const auto put = [&](uint32_t idx) -> std::optional<Reason> {
        if (idx >= pal.count) return index_error(idx);
        if (x < w && y < height) {
            uint8_t* out = img.row(h.top_down ? y : height - 1 - y) + x * 3;
            std::memcpy(out, pal.colours[idx].data(), 3);
        }
        ++x;
        return std::nullopt;
    };
    while (y < height) {
        // Each command is a count byte and a code byte; at never passes d.size(), so this
        // subtraction cannot wrap.
        if (d.size() - at < 2) return "BMP RLE data truncated";
        const uint8_t count = d[at], code = d[at + 1];
        at += 2;
        if (count > 0) {
            for (uint32_t i = 0; i < count; ++i) {
                // An encoded run in RLE4 alternates the code's two nibbles, high one first: count
                // 5 with code 0x12 gives 1, 2, 1, 2, 1.
                const uint32_t idx = rle4 ? (i % 2 == 0 ? code >> 4 : code & 15) : code;
                if (auto e = put(idx)) return e;
            }
        } else if (code == 0) {
            x = 0;
            ++y;
        } else if (code == 1) {
            break;
        } else if (code == 2) {
            if (d.size() - at < 2) return "BMP RLE data truncated";
            // A delta moves right and down by unsigned amounts; moving below the last row ends the
            // loop.
            x += d[at];
            y += d[at + 1];
            at += 2;
        } else {
            // Absolute run: `code` pixels, padded to an even byte count.
            const size_t bytes = rle4 ? (code + 1u) / 2 : code;
            // An RLE4 run of 5 pixels takes 3 bytes, padded to 4; an RLE8 run of 3 pixels also
            // pads to 4.
            const size_t padded = bytes + (bytes & 1);
            if (d.size() - at < padded) return "BMP RLE data truncated";
            for (uint32_t i = 0; i < code; ++i) {
                const uint8_t b = d[at + (rle4 ? i / 2 : i)];
                const uint32_t idx = rle4 ? (i % 2 == 0 ? b >> 4 : b & 15) : b;
                if (auto e = put(idx)) return e;
            }
            at += padded;
        }
    }
    return std::nullopt;
}

}  // namespace

// Checks the header combinations, builds the channel masks and checks the memory ceiling before
// the palette is read, then allocates the image and fills it through read_rle or read_rows.
Decoded decode_bmp(Bytes data, size_t max_pixel_bytes) {
    auto h = read_header(data);
    if (!h) return std::unexpected(std::move(h.error()));

    const bool rle = h->compression == kRle8 || h->compression == kRle4;
    const bool palette = h->bits <= 8;
    // RLE8 needs 8 bits and RLE4 needs 4, which also makes sure a palette has been read before
    // read_rle uses it.
    if (rle && h->bits != (h->compression == kRle8 ? 8 : 4))
        return std::unexpected("BMP RLE compression does not match the bit depth");
    // Any other compression, such as OS/2's compression 3, which has no masks, is refused.
    if (h->compression != kRgb && !rle && !h->has_masks)
        return std::unexpected("Unsupported BMP compression " + std::to_string(h->compression));
    if (h->has_masks && h->bits != 16 && h->bits != 32)
        return std::unexpected("BMP bit fields need 16 or 32 bits per pixel");
    if (h->bits != 1 && h->bits != 2 && h->bits != 4 && h->bits != 8 && h->bits != 16 &&
        h->bits != 24 && h->bits != 32)
        return std::unexpected("Unsupported BMP bit depth " + std::to_string(h->bits));
    if (rle && h->top_down) return std::unexpected("BMP RLE images cannot be stored top-down");

    std::array<Channel, 4> channels{};
    // Without masks from the file, the defaults are 5-5-5 for 16 bits and 8-8-8 for 32, with no
    // alpha.
    if (h->bits == 16 || h->bits == 32) {
        uint32_t masks[4] = {h->masks[0], h->masks[1], h->masks[2], h->masks[3]};
        if (!h->has_masks) {
            const bool five = h->bits == 16;
            masks[0] = five ? 0x7C00 : 0xFF0000;
            masks[1] = five ? 0x03E0 : 0x00FF00;
            masks[2] = five ? 0x001F : 0x0000FF;
            masks[3] = 0;
        }
        // 16-bit pixels are read with u16, so mask bits above 15 could never match and are
        // dropped.
        if (h->bits == 16)
            for (auto& m : masks)
                m &= 0xFFFF;
        for (int i = 0; i < 4; ++i) {
            auto c = Channel::from_mask(masks[i]);
            if (!c) return std::unexpected("Invalid BMP bit field mask");
            channels[static_cast<size_t>(i)] = *c;
        }
    }
    // Output has alpha only when the alpha mask is nonzero; palette and 24-bit images always give
    // Rgb8.
    const PixelLayout layout = channels[3].mask ? PixelLayout::Rgba8 : PixelLayout::Rgb8;
    if (auto e = check_ceiling(static_cast<uint64_t>(h->width), static_cast<uint64_t>(h->height),
                               layout, max_pixel_bytes);
        !e.empty())
        return std::unexpected(std::move(e));

    std::optional<Palette> pal;
    if (palette) {
        auto p = read_palette(data, *h);
        if (!p) return std::unexpected(std::move(p.error()));
        pal = *p;
    } else if (h->pixels_at < h->palette_at) {
        return std::unexpected("BMP pixel data overlaps the header");
    }

    auto img = allocate_output(static_cast<uint64_t>(h->width), static_cast<uint64_t>(h->height),
                               layout, max_pixel_bytes, rle);
    if (!img) return img;
    auto err = rle ? read_rle(data, *h, *pal, *img)
                   : read_rows(data, *h, pal ? &*pal : nullptr, channels, *img);
    if (err) return std::unexpected(std::move(*err));

    // The profile is attached only when it lies wholly inside the file; attach_icc_profile then
    // checks its colour space.
    if (h->icc_size && h->icc_at <= data.size() && data.size() - h->icc_at >= h->icc_size)
        attach_icc_profile(*img, data.subspan(h->icc_at, h->icc_size));
    return img;
}

}  // namespace zintavel::codecs
