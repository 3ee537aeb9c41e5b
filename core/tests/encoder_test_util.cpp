/*
 * Decodes encoded images back into packed 8-bit RGBA with each format's own library
 * (libjpeg-turbo, libspng, libwebp, libavif, giflib, libtiff), plus a small hand-written BMP
 * reader, and extracts embedded ICC profiles the same way. Decoders report failure as std::nullopt
 * and profile readers as an empty vector. GIF and TIFF read from memory through small cursor
 * structs whose callbacks the libraries call; the TIFF callbacks serve decode_tiff, tiff_samples
 * and tiff_icc alike. The rest builds deterministic test pictures and scores decoded pixels
 * against an expected image read as four bytes per pixel.
 */
#include "encoder_test_util.hpp"

#include <avif/avif.h>
#include <gif_lib.h>
#include <jpeglib.h>
#include <spng.h>
#include <tiffio.h>
#include <turbojpeg.h>
#include <webp/decode.h>
#include <webp/demux.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace zintavel::testing {

// The header is read first so the buffer can be sized before decoding; for example, 8x6 gives 192
// bytes. The handle is destroyed on both the failure and success paths.
std::optional<Decoded> decode_jpeg(std::string_view bytes) {
    tjhandle tj = tjInitDecompress();
    int w, h, sub, cs;
    Decoded d;
    auto* src = reinterpret_cast<const unsigned char*>(bytes.data());
    if (tjDecompressHeader3(tj, src, bytes.size(), &w, &h, &sub, &cs) != 0) {
        tjDestroy(tj);
        return std::nullopt;
    }
    d.width = static_cast<uint32_t>(w);
    d.height = static_cast<uint32_t>(h);
    d.rgba.resize(static_cast<size_t>(w) * h * 4);
    // Pitch 0 makes TurboJPEG pack rows at width * 4 bytes, which matches the vector's layout.
    const int rc = tjDecompress2(tj, src, bytes.size(), d.rgba.data(), w, 0, h, TJPF_RGBA, 0);
    tjDestroy(tj);
    if (rc != 0) return std::nullopt;
    return d;
}

// spng reports the exact RGBA8 buffer size. SPNG_DECODE_TRNS turns a tRNS chunk (palette or
// colour-key transparency) into alpha. The unique_ptr frees the context on every return.
std::optional<Decoded> decode_png(std::string_view bytes) {
    std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> ctx(spng_ctx_new(0), &spng_ctx_free);
    spng_set_png_buffer(ctx.get(), bytes.data(), bytes.size());
    spng_ihdr ihdr;
    if (spng_get_ihdr(ctx.get(), &ihdr)) return std::nullopt;
    size_t size;
    if (spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &size)) return std::nullopt;
    Decoded d{ihdr.width, ihdr.height, std::vector<uint8_t>(size)};
    if (spng_decode_image(ctx.get(), d.rgba.data(), size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS))
        return std::nullopt;
    return d;
}

// libwebp allocates the pixels itself, so they are copied into the vector and released with
// WebPFree.
std::optional<Decoded> decode_webp(std::string_view bytes) {
    int w, h;
    uint8_t* px =
        WebPDecodeRGBA(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &w, &h);
    if (!px) return std::nullopt;
    Decoded d{static_cast<uint32_t>(w), static_cast<uint32_t>(h),
              std::vector<uint8_t>(px, px + static_cast<size_t>(w) * h * 4)};
    WebPFree(px);
    return d;
}

namespace {
using AvifImage = std::unique_ptr<avifImage, decltype(&avifImageDestroy)>;

// A failed read resets the image, so callers test for a null pointer. The decoder is destroyed on
// return, while the image is owned separately and outlives it.
AvifImage read_avif(std::string_view bytes) {
    AvifImage image(avifImageCreateEmpty(), &avifImageDestroy);
    std::unique_ptr<avifDecoder, decltype(&avifDecoderDestroy)> dec(avifDecoderCreate(),
                                                                    &avifDecoderDestroy);
    if (avifDecoderReadMemory(dec.get(), image.get(),
                              reinterpret_cast<const uint8_t*>(bytes.data()),
                              bytes.size()) != AVIF_RESULT_OK)
        image.reset();
    return image;
}
}  // namespace

// Reports the stored chroma subsampling (for example 4:2:0 against 4:4:4) without converting any
// pixels.
std::optional<avifPixelFormat> avif_chroma(std::string_view bytes) {
    const AvifImage image = read_avif(bytes);
    if (!image) return std::nullopt;
    return image->yuvFormat;
}

// Whatever the stored bit depth, output is forced to 8-bit RGBA. rowBytes of width * 4 matches the
// packed vector the library writes into.
std::optional<Decoded> decode_avif(std::string_view bytes) {
    const AvifImage image = read_avif(bytes);
    if (!image) return std::nullopt;
    avifRGBImage rgb;
    avifRGBImageSetDefaults(&rgb, image.get());
    rgb.format = AVIF_RGB_FORMAT_RGBA;
    rgb.depth = 8;
    Decoded d{image->width, image->height, {}};
    d.rgba.resize(static_cast<size_t>(d.width) * d.height * 4);
    rgb.pixels = d.rgba.data();
    rgb.rowBytes = d.width * 4;
    if (avifImageYUVToRGB(image.get(), &rgb) != AVIF_RESULT_OK) return std::nullopt;
    return d;
}

namespace {
// Read cursor over the input that giflib reaches through UserData.
struct Reader {
    std::string_view bytes;
    size_t pos = 0;
};
// Copies at most what remains. With 10 bytes, pos 8 and n 4, two bytes are copied and 2 is
// returned; once pos reaches the end, each call returns 0.
int gif_read(GifFileType* gif, GifByteType* out, int n) {
    auto* r = static_cast<Reader*>(gif->UserData);
    const size_t k = std::min<size_t>(static_cast<size_t>(n), r->bytes.size() - r->pos);
    std::memcpy(out, r->bytes.data() + r->pos, k);
    r->pos += k;
    return static_cast<int>(k);
}
}  // namespace

// Only the first frame is converted, although DGifSlurp reads every frame.
std::optional<Decoded> decode_gif(std::string_view bytes) {
    Reader r{bytes};
    int err = 0;
    GifFileType* gif = DGifOpen(&r, gif_read, &err);
    if (!gif) return std::nullopt;
    if (DGifSlurp(gif) != GIF_OK || gif->ImageCount < 1) {
        DGifCloseFile(gif, &err);
        return std::nullopt;
    }
    const SavedImage& img = gif->SavedImages[0];
    // A frame's local colour map takes precedence over the global screen map.
    const ColorMapObject* map = img.ImageDesc.ColorMap ? img.ImageDesc.ColorMap : gif->SColorMap;
    GraphicsControlBlock gcb{};
    // The preset keeps every pixel opaque when no graphics control block supplies a transparent
    // index.
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    DGifSavedExtensionToGCB(gif, 0, &gcb);
    Decoded d{static_cast<uint32_t>(gif->SWidth), static_cast<uint32_t>(gif->SHeight), {}};
    d.rgba.resize(static_cast<size_t>(d.width) * d.height * 4);
    for (size_t i = 0; i < static_cast<size_t>(d.width) * d.height; ++i) {
        const int idx = img.RasterBits[i];
        const GifColorType c = map->Colors[idx];
        // Colour is still copied for the transparent index; only alpha drops to 0.
        const bool clear = idx == gcb.TransparentColor;
        d.rgba[4 * i] = c.Red;
        d.rgba[4 * i + 1] = c.Green;
        d.rgba[4 * i + 2] = c.Blue;
        d.rgba[4 * i + 3] = clear ? 0 : 255;
    }
    DGifCloseFile(gif, &err);
    return d;
}

namespace {
// Cursor for the libtiff client callbacks; pos is 64-bit to match toff_t offsets.
struct TiffMem {
    std::string_view bytes;
    uint64_t pos = 0;
};
// Returns 0 once pos is at or past the end, which the seek below may allow.
tmsize_t t_read(thandle_t h, void* buf, tmsize_t n) {
    auto* m = static_cast<TiffMem*>(h);
    if (m->pos >= m->bytes.size()) return 0;
    const size_t k = std::min<uint64_t>(static_cast<uint64_t>(n), m->bytes.size() - m->pos);
    std::memcpy(buf, m->bytes.data() + m->pos, k);
    m->pos += k;
    return static_cast<tmsize_t>(k);
}
// Any write fails, because the files are opened with mode "r".
tmsize_t t_write(thandle_t, void*, tmsize_t) {
    return -1;
}
// The base is 0 for SEEK_SET, pos for SEEK_CUR, or the size for SEEK_END. For example, a 100-byte
// input with SEEK_END and offset 0 gives 100.
toff_t t_seek(thandle_t h, toff_t off, int whence) {
    auto* m = static_cast<TiffMem*>(h);
    m->pos = (whence == SEEK_CUR ? m->pos : whence == SEEK_END ? m->bytes.size() : 0) + off;
    return m->pos;
}
int t_close(thandle_t) {
    return 0;
}
toff_t t_size(thandle_t h) {
    return static_cast<TiffMem*>(h)->bytes.size();
}
// Returning 0 tells libtiff that nothing is mapped, so all reads go through t_read.
int t_map(thandle_t, void**, toff_t*) {
    return 0;
}
void t_unmap(thandle_t, void*, toff_t) {}
}  // namespace

// Accepts only 8- or 16-bit samples and 1 to 4 samples per pixel; anything else returns nullopt.
std::optional<Decoded> decode_tiff(std::string_view bytes) {
    TiffMem m{bytes};
    TIFF* tif =
        TIFFClientOpen("mem", "r", &m, t_read, t_write, t_seek, t_close, t_size, t_map, t_unmap);
    if (!tif) return std::nullopt;
    // Scanlines rather than the RGBA interface, which premultiplies alpha.
    uint32_t w = 0, h = 0;
    uint16_t bits = 0, spp = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
    if ((bits != 8 && bits != 16) || spp < 1 || spp > 4) {
        TIFFClose(tif);
        return std::nullopt;
    }
    Decoded d{w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h * 4)};
    // One scanline holds all interleaved samples of a row at the file's sample width.
    std::vector<uint8_t> line(static_cast<size_t>(TIFFScanlineSize(tif)));
    for (uint32_t y = 0; y < h; ++y) {
        // Sample argument 0: reads the first plane, where interleaved data lives.
        if (TIFFReadScanline(tif, line.data(), y, 0) < 0) {
            TIFFClose(tif);
            return std::nullopt;
        }
        for (uint32_t x = 0; x < w; ++x) {
            uint8_t s8[4] = {0, 0, 0, 0};
            for (int c = 0; c < spp; ++c) {
                const size_t i = static_cast<size_t>(x) * spp + static_cast<size_t>(c);
                if (bits == 8) {
                    s8[c] = line[i];
                } else {
                    uint16_t v;
                    std::memcpy(&v, line.data() + 2 * i, 2);
                    // Scales 16 to 8 bits with rounding: 65535 gives 255 and 32768 gives 128. The
                    // memcpy avoids an unaligned 16-bit read, and the value is in host order as
                    // libtiff delivers it.
                    s8[c] = static_cast<uint8_t>((v * 255u + 32767u) / 65535u);
                }
            }
            uint8_t* o = d.rgba.data() + (static_cast<size_t>(y) * w + x) * 4;
            // 1 sample is gray, 2 is gray plus alpha, 3 is RGB and 4 is RGBA. A missing alpha
            // becomes 255.
            const bool gray = spp <= 2;
            o[0] = s8[0];
            o[1] = gray ? s8[0] : s8[1];
            o[2] = gray ? s8[0] : s8[2];
            o[3] = spp == 2 ? s8[1] : spp == 4 ? s8[3] : 255;
        }
    }
    TIFFClose(tif);
    return d;
}

// Reads only tags of the first directory, with no pixels. extra falls back to 0 when the
// ExtraSamples tag is absent.
std::optional<TiffSamples> tiff_samples(std::string_view bytes) {
    TiffMem m{bytes};
    TIFF* tif =
        TIFFClientOpen("mem", "r", &m, t_read, t_write, t_seek, t_close, t_size, t_map, t_unmap);
    if (!tif) return std::nullopt;
    TiffSamples s;
    uint16_t* kinds = nullptr;
    TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &s.per_pixel);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &s.photometric);
    if (!TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &s.extra, &kinds)) s.extra = 0;
    TIFFClose(tif);
    return s;
}

namespace {
// Little-endian: the highest byte is shifted in first. For example, bytes 36 00 00 00 give 54.
uint32_t le32(std::string_view b, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<uint8_t>(b[at + i]);
    return v;
}
}  // namespace

// Just the three layouts our writer produces.
std::optional<Decoded> decode_bmp(std::string_view b) {
    // The file-size field at offset 2 must equal the real length, and 54 is the size of the file
    // header plus a 40-byte info header.
    if (b.size() < 54 || b.substr(0, 2) != "BM" || le32(b, 2) != b.size()) return std::nullopt;
    const uint32_t off = le32(b, 10), hsize = le32(b, 14);
    // A positive height means rows are stored bottom-up; zero or negative sizes are rejected just
    // below.
    const auto w = static_cast<int32_t>(le32(b, 18)), h = static_cast<int32_t>(le32(b, 22));
    const int bits = static_cast<uint8_t>(b[28]) | (static_cast<uint8_t>(b[29]) << 8);
    if (w <= 0 || h <= 0) return std::nullopt;
    // Rows are padded to a multiple of 4 bytes. For example, width 5 at 24 bits is 15 bytes, and
    // (15 + 3) & ~3 gives 16.
    const size_t row = (static_cast<size_t>(w) * bits / 8 + 3) & ~size_t{3};
    // Refuses pixel data that would run past the end of the input.
    if (off + row * h > b.size()) return std::nullopt;
    Decoded d{static_cast<uint32_t>(w), static_cast<uint32_t>(h), {}};
    d.rgba.resize(static_cast<size_t>(w) * h * 4);
    // The palette starts after the 14-byte file header and the info header of hsize bytes.
    const size_t palette = 14 + hsize;
    for (int y = 0; y < h; ++y) {
        // Output row y comes from stored row h - 1 - y, flipping the bottom-up order.
        const auto* in = reinterpret_cast<const uint8_t*>(b.data() + off + row * (h - 1 - y));
        uint8_t* o = d.rgba.data() + static_cast<size_t>(y) * w * 4;
        for (int x = 0; x < w; ++x, o += 4) {
            if (bits == 8) {
                // An 8-bit pixel indexes 4-byte palette entries stored blue, green, red, reserved.
                const auto* p = reinterpret_cast<const uint8_t*>(b.data() + palette + 4 * in[x]);
                o[0] = p[2], o[1] = p[1], o[2] = p[0], o[3] = 255;
            } else {
                const uint8_t* p = in + x * (bits / 8);
                // 24- and 32-bit pixels are stored blue first; only 32-bit pixels carry alpha.
                o[0] = p[2], o[1] = p[1], o[2] = p[0], o[3] = bits == 32 ? p[3] : 255;
            }
        }
    }
    return d;
}

namespace {

// APP2 markers must be saved before jpeg_read_header, or jpeg_read_icc_profile finds no profile
// chunks to assemble.
std::vector<uint8_t> jpeg_icc(std::string_view bytes) {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    jpeg_save_markers(&cinfo, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(&cinfo, TRUE);
    JOCTET* icc = nullptr;
    unsigned int len = 0;
    std::vector<uint8_t> out;
    if (jpeg_read_icc_profile(&cinfo, &icc, &len)) out.assign(icc, icc + len);
    // The profile buffer comes from malloc inside libjpeg, so free releases it; icc stays null
    // when there is none.
    std::free(icc);
    jpeg_destroy_decompress(&cinfo);
    return out;
}

// Returns empty when parsing fails or no iCCP chunk exists. The profile is copied before the
// context is freed.
std::vector<uint8_t> png_icc(std::string_view bytes) {
    std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> ctx(spng_ctx_new(0), &spng_ctx_free);
    spng_set_png_buffer(ctx.get(), bytes.data(), bytes.size());
    spng_iccp iccp;
    if (spng_get_iccp(ctx.get(), &iccp) != 0) return {};
    return std::vector<uint8_t>(iccp.profile, iccp.profile + iccp.profile_len);
}

// Chunk number 1 is the first ICCP chunk. Its bytes are copied before the iterator and demuxer are
// released.
std::vector<uint8_t> webp_icc(std::string_view bytes) {
    WebPData data{reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()};
    WebPDemuxer* dmux = WebPDemux(&data);
    if (!dmux) return {};
    std::vector<uint8_t> out;
    WebPChunkIterator it;
    if (WebPDemuxGetChunk(dmux, "ICCP", 1, &it)) {
        out.assign(it.chunk.bytes, it.chunk.bytes + it.chunk.size);
        WebPDemuxReleaseChunkIterator(&it);
    }
    WebPDemuxDelete(dmux);
    return out;
}

// Parses the container without decoding pixels; an image without a profile has size 0 and yields
// an empty vector.
std::vector<uint8_t> avif_icc(std::string_view bytes) {
    std::unique_ptr<avifDecoder, decltype(&avifDecoderDestroy)> dec(avifDecoderCreate(),
                                                                    &avifDecoderDestroy);
    if (avifDecoderSetIOMemory(dec.get(), reinterpret_cast<const uint8_t*>(bytes.data()),
                               bytes.size()) != AVIF_RESULT_OK ||
        avifDecoderParse(dec.get()) != AVIF_RESULT_OK)
        return {};
    const avifRWData& icc = dec->image->icc;
    return std::vector<uint8_t>(icc.data, icc.data + icc.size);
}

// The profile memory belongs to the TIFF handle, so it is copied before TIFFClose.
std::vector<uint8_t> tiff_icc(std::string_view bytes) {
    TiffMem m{bytes};
    TIFF* tif =
        TIFFClientOpen("mem", "r", &m, t_read, t_write, t_seek, t_close, t_size, t_map, t_unmap);
    if (!tif) return {};
    uint32_t len = 0;
    void* data = nullptr;
    std::vector<uint8_t> out;
    if (TIFFGetField(tif, TIFFTAG_ICCPROFILE, &len, &data))
        out.assign(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + len);
    TIFFClose(tif);
    return out;
}

}  // namespace

// Names must match exactly, case included; any other name yields an empty profile.
std::vector<uint8_t> read_icc(std::string_view format, std::string_view bytes) {
    if (format == "Jpeg") return jpeg_icc(bytes);
    if (format == "Png") return png_icc(bytes);
    if (format == "WebP") return webp_icc(bytes);
    if (format == "Avif") return avif_icc(bytes);
    if (format == "Tiff") return tiff_icc(bytes);
    return {};  // GIF and BMP files hold no profile
}

// 300 bytes of a repeating pattern (i * 7 + 3, wrapping mod 256), then an ICC-style header:
// big-endian size 0x012C at offset 0, the colour space at 16 and the "acsp" signature at 36.
std::vector<uint8_t> fake_icc(const char space[4]) {
    std::vector<uint8_t> icc(300);
    for (size_t i = 0; i < icc.size(); ++i)
        icc[i] = static_cast<uint8_t>(i * 7 + 3);
    icc[0] = 0, icc[1] = 0, icc[2] = 0x01, icc[3] = 0x2C;  // size 300
    std::memcpy(icc.data() + 16, space, 4);
    std::memcpy(icc.data() + 36, "acsp", 4);
    return icc;
}

namespace {
// Linear congruential step on the caller's state. The low 8 bits are dropped because an LCG's low
// bits repeat with short periods.
uint32_t lcg(uint32_t& s) {
    s = s * 1664525u + 1013904223u;
    return s >> 8;
}
}  // namespace

// The fixed seed makes every call with the same size produce identical pixels.
Image photo_like(uint32_t width, uint32_t height, PixelLayout layout) {
    auto img = *Image::allocate(width, height, PixelLayout::Rgb8);
    uint32_t seed = 12345;
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* row = img.row(y);
        for (uint32_t x = 0; x < width; ++x) {
            const double fx = static_cast<double>(x) / width, fy = static_cast<double>(y) / height;
            double r = 120 + 80 * std::sin(fx * 7 + fy * 3) + 30 * std::cos(fy * 11);
            double g = 110 + 70 * std::sin(fy * 5 - fx * 2) + 20 * std::sin(fx * 17);
            double b = 100 + 60 * std::cos(fx * 4 + fy * 6);
            // Darkens 37x53 blocks along every fifth diagonal band of blocks.
            if ((x / 37 + y / 53) % 5 == 0) r *= 0.6, g *= 0.7;  // hard edges
            // Per-pixel noise is in -4..4, shared by all three channels.
            const double noise = static_cast<double>(lcg(seed) % 9) - 4;
            row[3 * x] = static_cast<uint8_t>(std::clamp(r + noise, 0.0, 255.0));
            row[3 * x + 1] = static_cast<uint8_t>(std::clamp(g + noise, 0.0, 255.0));
            row[3 * x + 2] = static_cast<uint8_t>(std::clamp(b + noise, 0.0, 255.0));
        }
    }
    if (layout == PixelLayout::Rgb8) return img;
    // Other layouts come from converting the RGB8 result.
    return *img.convert(layout);
}

// Channels stay in 30..210, 20..180 and 80..200, so no clamping is needed before the casts.
Image soft_gradients(uint32_t width, uint32_t height) {
    Image img = *Image::allocate(width, height, PixelLayout::Rgb8);
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* row = img.row(y);
        for (uint32_t x = 0; x < width; ++x) {
            row[3 * x] = static_cast<uint8_t>(120 + 90 * std::sin(x / 180.0 + y / 240.0));
            row[3 * x + 1] = static_cast<uint8_t>(100 + 80 * std::cos(x / 300.0));
            row[3 * x + 2] = static_cast<uint8_t>(140 + 60 * std::sin(y / 150.0));
        }
    }
    return img;
}

// Each 4x4 cell takes index (x/4 + 7*(y/4)) mod colours. For example, k = 2 gives (74, 233, 151).
// Channel values wrap mod 256 for larger k.
Image flat_colours(uint32_t width, uint32_t height, int colours, PixelLayout layout) {
    auto img = *Image::allocate(width, height, PixelLayout::Rgba8);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const int k = static_cast<int>((x / 4 + y / 4 * 7) % static_cast<uint32_t>(colours));
            uint8_t* p = img.row(y) + 4 * x;
            p[0] = static_cast<uint8_t>(k * 37);
            p[1] = static_cast<uint8_t>(255 - k * 11);
            p[2] = static_cast<uint8_t>(k * 73 + 5);
            p[3] = 255;
        }
    if (layout == PixelLayout::Rgba8) return img;
    return *img.convert(layout);
}

// Reads pixels as 4 bytes each. For width 9, columns 0-2 are cleared, columns 3-5 get alpha 128
// and the rest are unchanged.
void punch_alpha(Image& img) {
    for (uint32_t y = 0; y < img.height(); ++y)
        for (uint32_t x = 0; x < img.width(); ++x) {
            uint8_t* p = img.row(y) + 4 * x;
            if (x < img.width() / 3) {
                p[0] = p[1] = p[2] = p[3] = 0;
            } else if (x < 2 * img.width() / 3) {
                p[3] = 128;
            }
        }
}

// Walks want's size and indexes got by its own width. A fully transparent expected pixel
// contributes only its alpha, so hidden colour is ignored. An empty image returns 0.
double mean_abs_diff(const Image& want, const Decoded& got, bool with_alpha) {
    double sum = 0;
    size_t n = 0;
    for (uint32_t y = 0; y < want.height(); ++y)
        for (uint32_t x = 0; x < want.width(); ++x) {
            const uint8_t* a = want.row(y) + 4 * x;
            const uint8_t* b = got.rgba.data() + (static_cast<size_t>(y) * got.width + x) * 4;
            const bool clear = with_alpha && a[3] == 0;
            for (int c = clear ? 3 : 0; c < (with_alpha ? 4 : 3); ++c, ++n)
                sum += std::abs(int{a[c]} - int{b[c]});
        }
    return n ? sum / static_cast<double>(n) : 0;
}

// Identical RGB returns 99 instead of infinity. For example, an MSE of 1 gives 10 * log10(65025),
// about 48.13 dB.
double psnr_rgb(const Image& want, const Decoded& got) {
    double se = 0;
    size_t n = 0;
    for (uint32_t y = 0; y < want.height(); ++y)
        for (uint32_t x = 0; x < want.width(); ++x)
            for (int c = 0; c < 3; ++c, ++n) {
                const double d =
                    static_cast<double>(want.row(y)[4 * x + c]) -
                    got.rgba[(static_cast<size_t>(y) * got.width + x) * 4 + static_cast<size_t>(c)];
                se += d * d;
            }
    const double mse = se / static_cast<double>(n);
    return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

}  // namespace zintavel::testing
