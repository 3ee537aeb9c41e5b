// TIFF decoding with libtiff: the first page. Gray, gray+alpha, RGB and RGBA
// in 8 or 16 bits and 32-bit float keep their depth; CMYK with an embedded
// CMYK profile goes through the profile to sRGB; every other kind (palette,
// bilevel, CMYK without a profile, YCbCr, ...) goes through libtiff's RGBA
// reader. Messages from libtiff are captured per file, never printed.
#include <tiffio.h>

#include <algorithm>
#include <bit>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "image/codecs/decoders.hpp"
#include "image/codecs/tiff_memory_io.hpp"
#include "image/colour_convert.hpp"

namespace zintavel::codecs {

namespace {

struct Source {
    tiff_io::MemoryBytes bytes;
    std::string error;  // the first error libtiff reported
};

// Keeps only the first message of a decode. It is formatted into 512 bytes, so longer text is cut
// off, and prefixed with the module name when there is one, as in "module: text". Returning 1
// tells libtiff the message was handled.
int on_error(TIFF*, void* user, const char* module, const char* fmt, va_list ap) {
    auto* s = static_cast<Source*>(user);
    if (s->error.empty()) {
        char buf[512];
        std::vsnprintf(buf, sizeof buf, fmt, ap);
        s->error = module && *module ? std::string(module) + ": " + buf : std::string(buf);
    }
    return 1;
}
// Warnings are dropped. They never set the error, so a file that only warns still decodes.
int on_warning(TIFF*, void*, const char*, const char*, va_list) {
    return 1;  // handled: nothing reaches the terminal
}

// These deleters let the unique_ptrs below release the handle and the options on every early
// return.
struct TiffCloser {
    void operator()(TIFF* t) const { TIFFClose(t); }
};
struct OptionsFree {
    void operator()(TIFFOpenOptions* o) const { TIFFOpenOptionsFree(o); }
};

// A message captured from libtiff wins over the caller's fallback text, which is used only when
// libtiff reported nothing.
std::string tiff_reason(const Source& s, const char* fallback) {
    return "TIFF decoding error: " + (s.error.empty() ? std::string(fallback) : s.error);
}

// How the file's samples map onto an Image layout.
struct Plan {
    // The output layout to allocate. The fields below describe the file's side: spp and
    // sample_bytes can differ from the image's own channels and depth.
    PixelLayout layout;
    int spp;              // samples per pixel in the file
    int sample_bytes;     // 1, 2 or 4
    bool replicate_gray;  // float gray widened to RGB
    bool invert;          // min-is-white
    bool premultiplied;
    bool separate;  // one plane per sample
};

// Where read_native puts the samples: rows of pixels `pixel_bytes` wide.
struct Raster {
    // A view rather than an owner: it covers either an Image or read_cmyk's raw sample buffer.
    uint8_t* data;
    size_t stride;
    // Bytes per destination pixel. place steps its output by this many bytes per pixel.
    size_t pixel_bytes;
    uint32_t width, height;

    static Raster of(Image& img) {
        return {img.data(), img.stride(), static_cast<size_t>(bytes_per_pixel(img.layout())),
                img.width(), img.height()};
    }
    // y is widened to size_t by stride, so large images do not wrap in 32 bits.
    uint8_t* row(uint32_t y) const { return data + y * stride; }
};

// The tags that say how the first page's samples are stored.
struct SampleTags {
    std::optional<uint16_t> photo;  // no default: required
    // TIFFGetFieldDefaulted fills in libtiff's default when a tag is absent. These initial values
    // remain only if even that fails.
    uint16_t bps = 1, spp = 1, fmt = SAMPLEFORMAT_UINT, planar = PLANARCONFIG_CONTIG,
             extra_count = 0;
    uint16_t* extra = nullptr;  // libtiff's, valid while the page is read

    static SampleTags of(TIFF* tif) {
        SampleTags t;
        // Plain TIFFGetField is used here, so a file without the tag leaves photo empty.
        // native_plan and cmyk_plan then reject it.
        if (uint16_t photo = 0; TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photo)) t.photo = photo;
        TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &t.bps);
        TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &t.spp);
        TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &t.fmt);
        TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &t.planar);
        // The count and libtiff's array come back together. extra stays null when there are none.
        TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &t.extra_count, &t.extra);
        return t;
    }
};

// Takes gray or RGB with at most one extra sample as alpha, 8 or 16-bit unsigned or 32-bit float.
// For example, RGB with spp 4, one extra sample, 16 bits and UINT gives Rgba16 with sample_bytes
// 2.
std::optional<Plan> native_plan(const SampleTags& t) {
    if (!t.photo) return std::nullopt;
    const uint16_t bps = t.bps, spp = t.spp, fmt = t.fmt, planar = t.planar, photo = *t.photo;
    const uint16_t extra_count = t.extra_count;
    const uint16_t* extra = t.extra;

    const bool gray = photo == PHOTOMETRIC_MINISBLACK || photo == PHOTOMETRIC_MINISWHITE;
    if (!gray && photo != PHOTOMETRIC_RGB) return std::nullopt;
    const int colour = gray ? 1 : 3;
    // Gray with spp 3 is rejected here, as is RGB with spp 2.
    if (spp != colour && spp != colour + 1) return std::nullopt;
    const bool alpha = spp == colour + 1;
    // An alpha pixel must declare exactly one extra sample. Without that the file goes to the RGBA
    // reader.
    if (alpha && extra_count != 1) return std::nullopt;
    const bool is_float = fmt == SAMPLEFORMAT_IEEEFP;
    // A 1-bit bilevel or 4-bit file fails this test and falls back to the RGBA reader.
    if (is_float ? bps != 32 : (bps != 8 && bps != 16)) return std::nullopt;
    if (!is_float && fmt != SAMPLEFORMAT_UINT && fmt != SAMPLEFORMAT_VOID) return std::nullopt;

    Plan p{};
    p.spp = spp;
    p.sample_bytes = bps / 8;
    p.invert = photo == PHOTOMETRIC_MINISWHITE;
    // Only associated alpha is premultiplied. Unassociated or unspecified alpha is kept as
    // straight alpha.
    p.premultiplied = alpha && extra && extra[0] == EXTRASAMPLE_ASSOCALPHA;
    // A single-sample file stored as separate planes is laid out like a contiguous one, so it
    // takes the contiguous path.
    p.separate = planar == PLANARCONFIG_SEPARATE && spp > 1;
    if (is_float) {
        p.layout = alpha ? PixelLayout::RgbaF32 : PixelLayout::RgbF32;
        // Float gray gets an RGB float layout, and place copies its one sample into all three
        // colour channels.
        p.replicate_gray = gray;
    } else if (gray) {
        p.layout = bps == 8 ? (alpha ? PixelLayout::GrayAlpha8 : PixelLayout::Gray8)
                            : (alpha ? PixelLayout::GrayAlpha16 : PixelLayout::Gray16);
    } else {
        p.layout = bps == 8 ? (alpha ? PixelLayout::Rgba8 : PixelLayout::Rgb8)
                            : (alpha ? PixelLayout::Rgba16 : PixelLayout::Rgb16);
    }
    return p;
}

// Copies a decoded chunk (a strip or a tile: `w` x `h` pixels at x0, y0;
// `plane` is the sample of a separate plane, or -1 for all samples) into the image.
void place(const Plan& p, const uint8_t* src, size_t src_stride, uint32_t x0, uint32_t y0,
           uint32_t w, uint32_t h, int plane, const Raster& img) {
    // sb is the file's sample width. dst_bpp can be larger than a file pixel, as when float gray
    // is widened to RGB.
    const size_t sb = static_cast<size_t>(p.sample_bytes);
    const size_t dst_bpp = img.pixel_bytes;
    for (uint32_t y = 0; y < h; ++y) {
        const uint8_t* in = src + y * src_stride;
        uint8_t* out = img.row(y0 + y) + x0 * dst_bpp;
        // The fast path: a contiguous chunk's pixels already match the image's, so each row copies
        // as one block.
        if (plane < 0 && !p.replicate_gray) {
            std::memcpy(out, in, w * dst_bpp);
            continue;
        }
        for (uint32_t x = 0; x < w; ++x, out += dst_bpp) {
            if (plane < 0) {  // contiguous float gray
                // For example, with spp 2 and sb 4, pixel x starts at x*8. Gray fills output bytes
                // 0, 4 and 8, and alpha goes to byte 12.
                const uint8_t* px = in + x * sb * static_cast<size_t>(p.spp);
                for (size_t c = 0; c < 3; ++c)
                    std::memcpy(out + c * sb, px, sb);
                if (p.spp == 2) std::memcpy(out + 3 * sb, px + sb, sb);
                continue;
            }
            const uint8_t* s = in + x * sb;
            // Plane 0 of separate float gray is the gray sample, written to all three colour
            // channels.
            if (p.replicate_gray && plane == 0) {
                for (size_t c = 0; c < 3; ++c)
                    std::memcpy(out + c * sb, s, sb);
            } else {
                // When widening gray, the only other plane is alpha, which goes to channel 3.
                // Otherwise the plane index is the channel, so plane 2 of an Rgba16 image lands at
                // byte offset 4.
                const size_t c = p.replicate_gray ? 3 : static_cast<size_t>(plane);
                std::memcpy(out + c * sb, s, sb);
            }
        }
    }
}

// An 8-bit CMYK file: four inks, then any extra samples, the first of them
// taken as alpha when the file marks it so.
std::optional<Plan> cmyk_plan(TIFF* tif, const SampleTags& t) {
    // An empty photo never compares equal, so a file without the tag is not treated as CMYK.
    if (t.photo != PHOTOMETRIC_SEPARATED) return std::nullopt;
    const uint16_t bps = t.bps, spp = t.spp, fmt = t.fmt, planar = t.planar;
    const uint16_t extra_count = t.extra_count;
    const uint16_t* extra = t.extra;
    uint16_t inkset = INKSET_CMYK;
    TIFFGetFieldDefaulted(tif, TIFFTAG_INKSET, &inkset);
    // The ink set starts as CMYK, so a file that omits the tag still qualifies.
    if (inkset != INKSET_CMYK || spp < 4 || bps != 8) return std::nullopt;
    if (fmt != SAMPLEFORMAT_UINT && fmt != SAMPLEFORMAT_VOID) return std::nullopt;
    // Extra samples not marked as alpha are still read into the raw buffer but are never copied to
    // the output.
    const bool alpha = spp > 4 && extra_count > 0 && extra &&
                       (extra[0] == EXTRASAMPLE_ASSOCALPHA || extra[0] == EXTRASAMPLE_UNASSALPHA);
    Plan p{};
    // The layout is the converted sRGB output. spp keeps the file's full count, so read_native
    // reads every stored sample.
    p.layout = alpha ? PixelLayout::Rgba8 : PixelLayout::Rgb8;
    p.spp = spp;
    p.sample_bytes = 1;
    p.premultiplied = alpha && extra[0] == EXTRASAMPLE_ASSOCALPHA;
    // spp is at least 4 here, so no single-sample check is needed.
    p.separate = planar == PLANARCONFIG_SEPARATE;
    return p;
}

// Undoes premultiplication before inverting, so min-is-white inversion acts on straight colour.
// Alpha is never inverted. A pixel with alpha 0 or full alpha keeps its colour. For 8 bits, colour
// 64 over alpha 128 gives 64*255/128 = 127.5, which is truncated to 127. Inverting 30 gives 225.
template <typename T>
void fix_samples(Image& img, bool invert, bool premultiplied, float full) {
    const int n = img.channels();
    // The last channel is alpha when the layout has one. Only the channels before it are colour.
    const int colour = has_alpha(img.layout()) ? n - 1 : n;
    for (uint32_t y = 0; y < img.height(); ++y) {
        T* px = img.row_as<T>(y);
        for (uint32_t x = 0; x < img.width(); ++x, px += n) {
            if (premultiplied) {
                const float a = static_cast<float>(px[n - 1]);
                if (a > 0 && a < full)
                    for (int c = 0; c < colour; ++c)
                        px[c] =
                            static_cast<T>(std::min(full, static_cast<float>(px[c]) * full / a));
            }
            if (invert)
                for (int c = 0; c < colour; ++c)
                    px[c] = static_cast<T>(full - static_cast<float>(px[c]));
        }
    }
}

std::optional<std::string> read_native(TIFF* tif, const Plan& p, const Raster& img, Source& src) {
    const uint32_t width = img.width, height = img.height;
    const size_t sb = static_cast<size_t>(p.sample_bytes);
    // One sample per pixel for a separate plane, otherwise spp samples.
    const size_t pixel_bytes = p.separate ? sb : sb * static_cast<size_t>(p.spp);
    const int planes = p.separate ? p.spp : 1;
    const bool tiled = TIFFIsTiled(tif);
    // Strips span the full width. A file without a tile length leaves ch at 0, which is reported
    // as an invalid size.
    uint32_t cw = width, ch = 0;
    if (tiled) {
        TIFFGetField(tif, TIFFTAG_TILEWIDTH, &cw);
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &ch);
    } else {
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &ch);
        // The count is clamped to [1, height], so a value larger than the image reads as one
        // strip. A height of 0 gives 0 and the error below.
        ch = std::min(std::max<uint32_t>(ch, 1), height);
    }
    if (cw == 0 || ch == 0) return tiff_reason(src, "invalid tile size");
    const uint64_t chunk_stride = static_cast<uint64_t>(cw) * pixel_bytes;
    const uint64_t chunk_size = chunk_stride * ch;
    const uint64_t expected = tiled ? TIFFTileSize64(tif) : TIFFStripSize64(tif);
    // The chunk geometry must equal libtiff's own size. For example, a 100-pixel-wide RGB8 strip
    // of 16 rows must be 4800 bytes, or samples would be misplaced.
    if (expected != chunk_size) return tiff_reason(src, "unexpected strip or tile size");
    // Whole rows of a contiguous image decode straight into the image.
    const bool direct = !tiled && !p.separate && !p.replicate_gray;
    std::unique_ptr<uint8_t[]> buf;
    if (!direct) {
        // One buffer is reused for every chunk. nothrow turns a failed allocation into an error
        // message.
        buf.reset(new (std::nothrow) uint8_t[chunk_size]);
        if (!buf) return "Out of memory";
    }
    // Planes are the outermost loop, so each pass fills one channel of every pixel.
    for (int plane = 0; plane < planes; ++plane) {
        for (uint32_t y0 = 0; y0 < height; y0 += ch) {
            // The last chunks are cropped. Tiles stay padded to cw in the file, so place is given
            // chunk_stride as the source stride but copies only cols pixels.
            const uint32_t rows = std::min(ch, height - y0);
            for (uint32_t x0 = 0; x0 < width; x0 += cw) {
                const uint32_t cols = std::min(cw, width - x0);
                const auto sample = static_cast<uint16_t>(plane);
                if (tiled) {
                    const uint32_t tile = TIFFComputeTile(tif, x0, y0, 0, sample);
                    if (TIFFReadEncodedTile(tif, tile, buf.get(),
                                            static_cast<tmsize_t>(chunk_size)) < 0)
                        return tiff_reason(src, "cannot read a tile");
                } else {
                    const uint32_t strip = TIFFComputeStrip(tif, y0, sample);
                    void* out = direct ? static_cast<void*>(img.row(y0)) : buf.get();
                    // Only the rows present are requested. With a height of 100 and 16 rows per
                    // strip, the last strip asks for 4 rows. A short read fails.
                    const uint64_t want = chunk_stride * rows;
                    if (TIFFReadEncodedStrip(tif, strip, out, static_cast<tmsize_t>(want)) !=
                        static_cast<tmsize_t>(want))
                        return tiff_reason(src, "cannot read a strip");
                    if (direct) continue;
                }
                place(p, buf.get(), chunk_stride, x0, y0, cols, rows, p.separate ? plane : -1, img);
            }
        }
    }
    return std::nullopt;
}

// Reads the samples the plan maps straight onto an image layout.
std::optional<std::string> read_image(TIFF* tif, const Plan& p, Image& img, Source& src) {
    if (auto err = read_native(tif, p, Raster::of(img), src)) return err;
    // A second pass runs only when needed. The default branch handles 4-byte float samples, where
    // full is 1.0.
    if (p.invert || p.premultiplied) {
        switch (p.sample_bytes) {
            case 1:
                fix_samples<uint8_t>(img, p.invert, p.premultiplied, 255.0f);
                break;
            case 2:
                fix_samples<uint16_t>(img, p.invert, p.premultiplied, 65535.0f);
                break;
            default:
                fix_samples<float>(img, p.invert, p.premultiplied, 1.0f);
        }
    }
    return std::nullopt;
}

// CMYK inks through their profile to sRGB, the first extra sample kept as
// alpha where it is one. Nullopt, before any sample is read, when the
// library cannot use the profile: the RGBA reader's plain formula then stands.
std::optional<Decoded> read_cmyk(TIFF* tif, const Plan& p, uint32_t width, uint32_t height,
                                 Bytes profile, size_t max_pixel_bytes, Source& src) {
    // When the profile cannot be used, nullopt is returned before anything is allocated or read,
    // and the caller's fallback applies.
    const auto to_srgb = CmykToSrgb::create(profile, p.spp - 4, false, p.layout);
    if (!to_srgb) return std::nullopt;
    auto out = allocate_output(width, height, p.layout, max_pixel_bytes);
    // An allocation failure is returned as an error, not nullopt, so it does not fall back.
    if (!out) return out;
    // The file's samples as stored, the inks and every extra sample.
    const auto spp = static_cast<size_t>(p.spp);
    // Every stored sample is held under the same ceiling. For example, 1000x1000 pixels with 5
    // samples need 5,000,000 bytes. The limit is reported in MiB via >>20.
    const uint64_t raw_size = uint64_t{width} * height * spp;
    if (raw_size > max_pixel_bytes)
        return std::unexpected("Image of " + std::to_string(width) + "x" + std::to_string(height) +
                               " pixels of " + std::to_string(spp) +
                               " samples exceeds the memory limit of " +
                               std::to_string(max_pixel_bytes >> 20) + " MiB");
    std::unique_ptr<uint8_t[]> raw(new (std::nothrow) uint8_t[raw_size]);
    if (!raw) return std::unexpected("Out of memory for the CMYK samples");
    // Pixels are spp bytes in stored order with stride width*spp. This equals the strip stride, so
    // contiguous strips decode directly. Separate planes are interleaved by place.
    const Raster samples{raw.get(), width * spp, spp, width, height};
    if (auto err = read_native(tif, p, samples, src)) return std::unexpected(std::move(*err));
    const bool alpha = has_alpha(p.layout);
    // Unpremultiplies the four inks against sample 4, rounding to nearest. For example, ink 100
    // with alpha 200 gives (25500+100)/200 = 128.
    if (p.premultiplied)
        for (size_t i = 0; i < raw_size; i += spp)
            if (const unsigned a = raw[i + 4]; a > 0 && a < 255)
                for (size_t c = i; c < i + 4; ++c)
                    raw[c] = static_cast<uint8_t>(std::min(255u, (raw[c] * 255u + a / 2) / a));
    to_srgb->convert(raw.get(), samples.stride, *out);
    // Alpha is copied from raw sample 4 into output channel 3, stepping spp bytes in and 4 bytes
    // out.
    if (alpha)
        for (uint32_t y = 0; y < height; ++y) {
            const uint8_t* in = samples.row(y) + 4;
            uint8_t* o = out->row(y) + 3;
            for (uint32_t x = 0; x < width; ++x, in += spp, o += 4)
                *o = *in;
        }
    return out;
}

// libtiff's RGBA reader, for every kind the native path does not take.
Decoded read_rgba(TIFF* tif, uint32_t width, uint32_t height, size_t max_pixel_bytes, Source& src) {
    char emsg[1024] = "";
    // libtiff writes into emsg why its reader cannot handle this file.
    if (!TIFFRGBAImageOK(tif, emsg))
        return std::unexpected(std::string("TIFF decoding error: ") + emsg);
    // photo stays 0 when the tag is absent, which is not gray, so the output is RGB.
    uint16_t spp = 1, extra_count = 0, photo = 0, orientation = ORIENTATION_TOPLEFT;
    uint16_t* extra = nullptr;
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extra_count, &extra);
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photo);
    auto img = allocate_output(width, height, PixelLayout::Rgba8, max_pixel_bytes);
    if (!img) return img;
    // Asking for the file's own orientation keeps rows in stored order, as
    // the native path does.
    if (!TIFFReadRGBAImageOriented(tif, width, height, reinterpret_cast<uint32_t*>(img->data()),
                                   orientation, 1))
        return std::unexpected(tiff_reason(src, "cannot read the image"));
    // The reader packs each pixel as a 32-bit value with red in the low byte. Swapping on
    // big-endian hosts gives the byte order R, G, B, A that Rgba8 expects.
    if constexpr (std::endian::native == std::endian::big) {
        auto* p = reinterpret_cast<uint32_t*>(img->data());
        for (size_t i = 0; i < img->size_bytes() / 4; ++i)
            p[i] = std::byteswap(p[i]);
    }
    // Any extra sample at all is taken as alpha.
    const bool alpha = extra_count > 0;
    // The reader premultiplies alpha; the image holds it straight.
    if (alpha) fix_samples<uint8_t>(*img, false, true, 255.0f);
    // Gray files are reduced from the reader's RGBA to a gray layout.
    const bool gray = photo == PHOTOMETRIC_MINISBLACK || photo == PHOTOMETRIC_MINISWHITE;
    const PixelLayout want = gray ? (alpha ? PixelLayout::GrayAlpha8 : PixelLayout::Gray8)
                                  : (alpha ? PixelLayout::Rgba8 : PixelLayout::Rgb8);
    if (want == PixelLayout::Rgba8) return img;
    auto out = img->convert(want);
    if (!out) return std::unexpected("Out of memory");
    return std::move(*out);
}

}  // namespace

Decoded decode_tiff(Bytes data, size_t max_pixel_bytes) {
    // src is declared before tif, so it outlives the handle whose handlers point at it and whose
    // reads use its bytes.
    Source src{{data}, {}};
    std::unique_ptr<TIFFOpenOptions, OptionsFree> opts(TIFFOpenOptionsAlloc());
    if (!opts) return std::unexpected("Out of memory");
    TIFFOpenOptionsSetErrorHandlerExtR(opts.get(), on_error, &src);
    TIFFOpenOptionsSetWarningHandlerExtR(opts.get(), on_warning, &src);
    // No single buffer of libtiff's may outgrow the image ceiling.
    TIFFOpenOptionsSetMaxSingleMemAlloc(opts.get(),
                                        static_cast<tmsize_t>(max_pixel_bytes + (size_t{1} << 20)));
    // In libtiff's mode string, 'r' opens for reading and 'm' turns off memory mapping.
    std::unique_ptr<TIFF, TiffCloser> tif(tiff_io::open("tiff", "rm", src.bytes, opts.get()));
    if (!tif) return std::unexpected(tiff_reason(src, "not a TIFF file"));

    // Both stay 0 when a tag is missing.
    uint32_t width = 0, height = 0;
    TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &height);

    uint32_t icc_size = 0;
    void* icc = nullptr;
    Bytes profile;
    // The profile points into libtiff's memory, which stays valid while tif is open. Every use
    // below happens before it closes.
    if (TIFFGetField(tif.get(), TIFFTAG_ICCPROFILE, &icc_size, &icc) && icc)
        profile = {static_cast<const uint8_t*>(icc), icc_size};

    const SampleTags tags = SampleTags::of(tif.get());
    Decoded img = [&]() -> Decoded {
        // A CMYK file with a profile takes the profile path. Nullopt from read_cmyk falls through
        // to native_plan, which rejects CMYK, and so the RGBA reader is used. An error from
        // read_cmyk is returned as is.
        if (auto cmyk = cmyk_plan(tif.get(), tags); cmyk && !profile.empty())
            if (auto done =
                    read_cmyk(tif.get(), *cmyk, width, height, profile, max_pixel_bytes, src))
                return std::move(*done);
        auto plan = native_plan(tags);
        if (!plan) return read_rgba(tif.get(), width, height, max_pixel_bytes, src);
        auto out = allocate_output(width, height, plan->layout, max_pixel_bytes);
        if (!out) return out;
        if (auto err = read_image(tif.get(), *plan, *out, src))
            return std::unexpected(std::move(*err));
        return out;
    }();
    // Attached only where it describes the samples: never a CMYK one.
    if (img && !profile.empty()) attach_icc_profile(*img, profile);
    // TIFFNumberOfDirectories counts the file's pages, of which only the first was decoded.
    if (img) note_first_only(*img, TIFFNumberOfDirectories(tif.get()), "page");
    return img;
}

}  // namespace zintavel::codecs
