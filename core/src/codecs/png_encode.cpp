// The first PNG stream (libspng, fast) and the density chunk splice.
#include <spng.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <libdeflate.h>

#include "codecs.hpp"

namespace zintavel::codecs {

namespace {

// Appends v as four bytes with the most significant first. PNG stores every chunk length, field
// and CRC in this byte order.
void put_be32(std::string& out, uint32_t v) {
    const char b[4] = {static_cast<char>(v >> 24), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 8), static_cast<char>(v)};
    out.append(b, 4);
}

// Reads four bytes at p as a big-endian value. Casting to unsigned char first stops bytes above
// 127 from sign-extending.
uint32_t get_be32(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return (uint32_t{u[0]} << 24) | (uint32_t{u[1]} << 16) | (uint32_t{u[2]} << 8) | u[3];
}

ZintavelError spng_failure(int err) {
    return ZintavelError::Processing{"png_encode", spng_strerror(err)};
}

}  // namespace

// Starting from 0 gives the plain CRC-32 of bytes. Callers pass a chunk's type and data, never its
// length field.
uint32_t png_crc32(std::string_view bytes) {
    return libdeflate_crc32(0, bytes.data(), bytes.size());
}

// Divides by 0.0254 metres per inch. For example, 300 dpi gives 11811.02, stored as 11811, and 72
// dpi gives 2834.6, stored as 2835. Any result at or above the 32-bit maximum is pinned to that
// maximum.
uint32_t dpi_to_pixels_per_metre(uint32_t dpi) {
    const double ppm = std::round(static_cast<double>(dpi) / 0.0254);
    return ppm >= 4294967295.0 ? 4294967295u : static_cast<uint32_t>(ppm);
}

std::string png_splice_density(std::string_view png, uint32_t dpi) {
    // A stream too short for the 8-byte signature comes back unchanged. Longer input has its first
    // 8 bytes copied without checking them.
    if (png.size() < 8) return std::string(png);
    std::string chunk;
    // The length is 9: two 4-byte pixel counts plus one unit byte, where 1 means metre. The CRC
    // covers type and data only, hence the substr(4).
    put_be32(chunk, 9);
    chunk += "pHYs";
    const uint32_t ppm = dpi_to_pixels_per_metre(dpi);
    put_be32(chunk, ppm);
    put_be32(chunk, ppm);
    chunk += '\1';
    put_be32(chunk, png_crc32(std::string_view(chunk).substr(4)));

    std::string out;
    out.reserve(png.size() + chunk.size());
    out.append(png.substr(0, 8));
    size_t pos = 8;
    bool placed = false;
    // Walks whole chunks, each taking its length plus 12 bytes for length, type and CRC. A chunk
    // that runs past the end stops the walk, and the remainder is copied verbatim after the loop.
    while (png.size() - pos >= 8) {
        // The sum is 64-bit so that a length field near 2^32 plus 12 cannot wrap.
        const uint64_t total = uint64_t{get_be32(png.data() + pos)} + 12;
        if (total > png.size() - pos) break;
        const std::string_view type = png.substr(pos + 4, 4);
        if (type == "IDAT" && !placed) {
            out += chunk;
            placed = true;
        }
        if (type != "pHYs") out.append(png.substr(pos, total));
        pos += total;
    }
    out.append(png.substr(pos));
    return out;
}

Result<std::string> encode_png_fast(const Image& rgba, IccProfile icc) {
    if (rgba.layout() != PixelLayout::Rgba8)
        return std::unexpected(ZintavelError::Processing{"png_encode", "expected 8-bit RGBA"});
    std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> ctx(spng_ctx_new(SPNG_CTX_ENCODER),
                                                            &spng_ctx_free);
    if (!ctx) return std::unexpected(spng_failure(SPNG_EMEM));
    // The optimiser rewrites every row and recompresses, so this stream only
    // has to be cheap to make and to read back: stored blocks, no filtering.
    spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
    spng_set_option(ctx.get(), SPNG_IMG_COMPRESSION_LEVEL, 0);
    spng_set_option(ctx.get(), SPNG_FILTER_CHOICE, SPNG_DISABLE_FILTERING);
    spng_ihdr ihdr{};
    ihdr.width = rgba.width();
    ihdr.height = rgba.height();
    ihdr.bit_depth = 8;
    ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
    if (int err = spng_set_ihdr(ctx.get(), &ihdr)) return std::unexpected(spng_failure(err));
    if (!icc.empty()) {
        spng_iccp iccp{};
        // The profile name goes into spng's fixed-size name field. The literal is short enough to
        // fit.
        std::strcpy(iccp.profile_name, "ICC profile");
        iccp.profile_len = icc.size();
        // The const is cast away only to match spng's field type. The pointer refers to the
        // caller's span, which must stay valid while the context encodes.
        iccp.profile = reinterpret_cast<char*>(const_cast<uint8_t*>(icc.data()));
        if (int err = spng_set_iccp(ctx.get(), &iccp)) return std::unexpected(spng_failure(err));
    }
    if (int err = spng_encode_image(ctx.get(), rgba.data(), rgba.size_bytes(), SPNG_FMT_PNG,
                                    SPNG_ENCODE_FINALIZE))
        return std::unexpected(spng_failure(err));
    size_t size = 0;
    int err = 0;
    // The finished buffer belongs to the caller, so it is released with std::free.
    std::unique_ptr<void, decltype(&std::free)> buf(spng_get_png_buffer(ctx.get(), &size, &err),
                                                    &std::free);
    // The library can return a null buffer while leaving err at 0. In that case the out-of-memory
    // code is reported instead.
    if (!buf) return std::unexpected(spng_failure(err ? err : SPNG_EMEM));
    // Copying into the string can throw. That failure becomes the same out-of-memory error.
    try {
        return std::string(static_cast<const char*>(buf.get()), size);
    } catch (const std::bad_alloc&) {
        return std::unexpected(spng_failure(SPNG_EMEM));
    }
}

}  // namespace zintavel::codecs
