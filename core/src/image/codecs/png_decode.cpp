// PNG decoding with libspng, into the layout the file holds: low bit depths
// and palettes widen to 8 bits, 16-bit samples stay 16-bit, a tRNS chunk
// becomes an alpha channel.
#include <spng.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "image/codecs/decoders.hpp"
#include "image/png_chunks.hpp"

namespace zintavel::codecs {

namespace {

// Ancillary chunks (ICC and the like) are kept in memory while decoding:
// bound them.
constexpr size_t kChunkLimit = size_t{16} << 20;
constexpr size_t kChunkCacheLimit = size_t{64} << 20;

struct CtxDeleter {
    void operator()(spng_ctx* c) const { spng_ctx_free(c); }
};

std::string spng_reason(int err) {
    return std::string("PNG decoding error: ") + spng_strerror(err);
}

// Widens gray or RGB samples packed at the start of the image buffer to
// gray+alpha or RGBA in place, back to front, alpha 0 where the pixel equals
// the tRNS colour. Low-depth gray was already scaled to 8 bits, so is the key.
template <typename T>
void expand_trns(Image& img, const spng_trns& trns, int depth) {
    const int n = img.channels() - 1;
    const uint32_t top = (1u << depth) - 1;
    const auto scale = [&](uint16_t v) {
        return static_cast<T>(depth >= 8 ? v : (v & top) * 255 / top);
    };
    const T key[3] = {n == 1 ? scale(trns.gray) : scale(trns.red), scale(trns.green),
                      scale(trns.blue)};
    const T opaque = static_cast<T>(~T{0});
    T* base = reinterpret_cast<T*>(img.data());
    const size_t count = static_cast<size_t>(img.width()) * img.height();
    for (size_t i = count; i-- > 0;) {
        const T* src = base + i * static_cast<size_t>(n);
        T* dst = base + i * static_cast<size_t>(n + 1);
        bool match = true;
        T px[3];
        for (int c = 0; c < n; ++c) {
            px[c] = src[c];
            match = match && px[c] == key[c];
        }
        for (int c = 0; c < n; ++c)
            dst[c] = px[c];
        dst[n] = match ? T{0} : opaque;
    }
}

// The stream without its text chunks, as the parts of it that remain.
// The pixels never need them, and the library inflates each one whole
// before the image data, failing on those over its limits (a 16 MB
// comment) with no way back.
struct WithoutText {
    std::vector<Bytes> parts;
    size_t part = 0, offset = 0;
};

WithoutText without_text(Bytes data) {
    WithoutText out;
    const std::string_view stream(reinterpret_cast<const char*>(data.data()), data.size());
    png::ChunkReader walk(stream);
    size_t copied = 0;
    while (const auto c = walk.next()) {
        if (png::is_text(c->type)) {
            const size_t at = static_cast<size_t>(c->bytes.data() - stream.data());
            out.parts.push_back(data.subspan(copied, at - copied));
            copied = at + c->bytes.size();
        }
        if (c->type == "IEND") break;
    }
    if (copied != 0) out.parts.push_back(data.subspan(copied));
    return out;
}

int read_parts(spng_ctx*, void* user, void* dest, size_t length) {
    auto& s = *static_cast<WithoutText*>(user);
    auto* to = static_cast<uint8_t*>(dest);
    while (length > 0) {
        if (s.part == s.parts.size()) return SPNG_IO_EOF;
        const Bytes part = s.parts[s.part];
        const size_t n = std::min(length, part.size() - s.offset);
        std::memcpy(to, part.data() + s.offset, n);
        to += n;
        length -= n;
        s.offset += n;
        if (s.offset == part.size()) {
            ++s.part;
            s.offset = 0;
        }
    }
    return 0;
}

}  // namespace

Decoded decode_png(Bytes data, size_t max_pixel_bytes) {
    std::unique_ptr<spng_ctx, CtxDeleter> ctx(spng_ctx_new(0));
    if (!ctx) return std::unexpected("Out of memory");
    spng_set_chunk_limits(ctx.get(), kChunkLimit, kChunkCacheLimit);
    spng_set_crc_action(ctx.get(), SPNG_CRC_ERROR, SPNG_CRC_DISCARD);
    WithoutText stream = without_text(data);
    if (int e = stream.parts.empty() ? spng_set_png_buffer(ctx.get(), data.data(), data.size())
                                     : spng_set_png_stream(ctx.get(), read_parts, &stream))
        return std::unexpected(spng_reason(e));

    spng_ihdr ihdr{};
    if (int e = spng_get_ihdr(ctx.get(), &ihdr)) return std::unexpected(spng_reason(e));
    spng_trns trns{};
    const bool has_trns = spng_get_trns(ctx.get(), &trns) == 0;
    const bool deep = ihdr.bit_depth == 16;
    using L = PixelLayout;

    // libspng 0.7 does not apply tRNS when it converts 16-bit samples, so we
    // decode the stream's own samples (SPNG_FMT_PNG gives them in host byte
    // order), or plain 8-bit gray and RGB, and add a tRNS alpha channel
    // ourselves.
    L decoded = L::Rgb8;  // what libspng writes
    int fmt = SPNG_FMT_RGB8;
    bool add_alpha = false;
    switch (ihdr.color_type) {
        case SPNG_COLOR_TYPE_GRAYSCALE:
            decoded = deep ? L::Gray16 : L::Gray8;
            fmt = deep ? SPNG_FMT_PNG : SPNG_FMT_G8;
            add_alpha = has_trns;
            break;
        case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA:
            decoded = deep ? L::GrayAlpha16 : L::GrayAlpha8;
            fmt = SPNG_FMT_PNG;
            break;
        case SPNG_COLOR_TYPE_TRUECOLOR:
            decoded = deep ? L::Rgb16 : L::Rgb8;
            fmt = deep ? SPNG_FMT_PNG : SPNG_FMT_RGB8;
            add_alpha = has_trns;
            break;
        case SPNG_COLOR_TYPE_INDEXED:
            // Palette tRNS is applied correctly by the library.
            decoded = has_trns ? L::Rgba8 : L::Rgb8;
            fmt = has_trns ? SPNG_FMT_RGBA8 : SPNG_FMT_RGB8;
            break;
        case SPNG_COLOR_TYPE_TRUECOLOR_ALPHA:
            decoded = deep ? L::Rgba16 : L::Rgba8;
            fmt = deep ? SPNG_FMT_PNG : SPNG_FMT_RGBA8;
            break;
        default:
            return std::unexpected("PNG decoding error: invalid colour type");
    }
    const L layout = !add_alpha         ? decoded
                     : is_gray(decoded) ? (deep ? L::GrayAlpha16 : L::GrayAlpha8)
                                        : (deep ? L::Rgba16 : L::Rgba8);

    auto img = allocate_output(ihdr.width, ihdr.height, layout, max_pixel_bytes);
    if (!img) return img;
    size_t needed = 0;
    if (int e = spng_decoded_image_size(ctx.get(), fmt, &needed))
        return std::unexpected(spng_reason(e));
    const size_t decoded_size =
        img->size_bytes() / bytes_per_pixel(layout) * bytes_per_pixel(decoded);
    if (needed != decoded_size) return std::unexpected("PNG decoding error: unexpected row size");
    if (int e = spng_decode_image(
            ctx.get(), img->data(), needed, fmt,
            ihdr.color_type == SPNG_COLOR_TYPE_INDEXED && has_trns ? SPNG_DECODE_TRNS : 0))
        return std::unexpected(spng_reason(e));
    if (add_alpha) {
        if (deep)
            expand_trns<uint16_t>(*img, trns, 16);
        else
            expand_trns<uint8_t>(*img, trns, ihdr.bit_depth);
    }

    spng_iccp iccp{};
    if (spng_get_iccp(ctx.get(), &iccp) == 0 && iccp.profile)
        attach_icc_profile(*img,
                           {reinterpret_cast<const uint8_t*>(iccp.profile), iccp.profile_len});
    PngColourChunks colour;
    uint8_t intent = 0;
    if (spng_get_srgb(ctx.get(), &intent) == 0) colour.srgb_intent = intent;
    uint32_t gamma = 0;
    if (spng_get_gama_int(ctx.get(), &gamma) == 0) colour.gamma = gamma;
    spng_chrm_int chrm{};
    if (spng_get_chrm_int(ctx.get(), &chrm) == 0)
        colour.chromaticities = {chrm.white_point_x, chrm.white_point_y, chrm.red_x,  chrm.red_y,
                                 chrm.green_x,       chrm.green_y,       chrm.blue_x, chrm.blue_y};
    if (!colour.empty()) img->set_png_colour(colour);
    return img;
}

}  // namespace zintavel::codecs
