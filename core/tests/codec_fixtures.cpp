/*
 * Builds encoded images in memory for codec tests: a deterministic pixel pattern, a minimal ICC
 * header, and JPEG, PNG, AVIF, GIF, WebP and TIFF files made through their usual libraries. Some
 * PNG and BMP files are instead assembled byte by byte, using libdeflate for compression and CRCs.
 * Library-backed encoders set up a context, write the image, copy the library-owned output into
 * Bytes and release the library buffer; most failed calls throw through require. The PNG encoders
 * share png_encoder for setup and finish_png, which encodes and frees the context. TIFF writers go
 * through a temporary file, and the BMP packers produce pixel rows for build_bmp to wrap in
 * headers.
 */
#include "codec_fixtures.hpp"

#include <avif/avif.h>
#include <gif_lib.h>
#include <libdeflate.h>
#include <spng.h>
#include <tiffio.h>
#include <unistd.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

// clang-format off
#include <jpeglib.h>
// clang-format on

namespace zintavel::fixtures {

namespace {

// Turns a failed library call into a std::runtime_error carrying what, so a fixture stops at the
// first step that failed instead of returning a broken file.
void require(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(what);
}

}  // namespace

// Fills a new image with values that change with x, y and channel, so swapped channels, flipped
// rows or shifted columns show up as mismatches. The casts wrap the sums: at 8 bits, x=1, y=1, c=2
// gives 37+91+106 = 234. Float values stay in [0, 1] because the sum is taken mod 100 and divided
// by 99.
Image pattern(uint32_t width, uint32_t height, PixelLayout layout) {
    auto img = Image::allocate(width, height, layout);
    require(img.has_value(), "allocate");
    const int n = channel_count(layout);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            for (int c = 0; c < n; ++c) {
                // The index counts samples of the row's own type, so the same value works for the
                // byte, uint16_t and float views below.
                const size_t at = static_cast<size_t>(x) * n + static_cast<size_t>(c);
                switch (bytes_per_channel(layout)) {
                    case 1:
                        img->row(y)[at] = static_cast<uint8_t>(x * 37 + y * 91 + c * 53);
                        break;
                    case 2:
                        img->row_as<uint16_t>(y)[at] =
                            static_cast<uint16_t>(x * 4099 + y * 9091 + c * 12345);
                        break;
                    // Any width other than 1 or 2 bytes per channel is written as float.
                    default:
                        img->row_as<float>(y)[at] =
                            static_cast<float>((x * 7 + y * 13 + c * 5) % 100) / 99.0f;
                }
            }
        }
    }
    return std::move(*img);
}

// Builds a 128-byte ICC header with no tag table: the big-endian size in bytes 0-3 (only the low
// byte is non-zero), device class "mntr" at 12, the given colour space at 16, "XYZ " as connection
// space at 20 and "acsp" at 36. Every other field stays zero, and space must point at four bytes.
Bytes fake_icc(const char space[4]) {
    Bytes icc(128, 0);
    icc[3] = 128;  // profile size
    std::memcpy(&icc[12], "mntr", 4);
    std::memcpy(&icc[16], space, 4);
    std::memcpy(&icc[20], "XYZ ", 4);
    std::memcpy(&icc[36], "acsp", 4);
    return icc;
}

// Compresses into a buffer that libjpeg allocates through jpeg_mem_dest. Errors go to libjpeg's
// standard error manager, whose default handling ends the process rather than throwing.
Bytes encode_jpeg(const Image& img, const JpegOptions& opt) {
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = img.width();
    c.image_height = img.height();
    // With cmyk, every row is read as four bytes per pixel whatever the image's own channel count,
    // so the image must hold four 8-bit channels.
    c.input_components = opt.cmyk ? 4 : img.channels();
    c.in_color_space = opt.cmyk ? JCS_CMYK : img.channels() == 1 ? JCS_GRAYSCALE : JCS_RGB;
    // jpeg_set_defaults reads in_color_space, so the colour space and component count are set
    // first; the YCCK override, quality and progression come after because the defaults would
    // reset them.
    jpeg_set_defaults(&c);
    if (opt.cmyk && opt.ycck) jpeg_set_colorspace(&c, JCS_YCCK);
    if (opt.cmyk) c.write_Adobe_marker = TRUE;
    jpeg_set_quality(&c, opt.quality, TRUE);
    if (opt.progressive) jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    // libjpeg accepts extra markers only between jpeg_start_compress and the first scanline; long
    // profiles are split over several APP2 markers.
    if (!opt.icc.empty())
        jpeg_write_icc_profile(&c, opt.icc.data(), static_cast<unsigned>(opt.icc.size()));
    while (c.next_scanline < c.image_height) {
        // libjpeg takes non-const rows but only reads them; next_scanline advances by one per
        // call.
        JSAMPROW row = const_cast<uint8_t*>(img.row(c.next_scanline));
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    // The buffer holds the file only after jpeg_finish_compress; it is copied before the
    // compressor is destroyed and then released with free, as jpeg_mem_dest requires.
    Bytes bytes(out, out + size);
    jpeg_destroy_compress(&c);
    std::free(out);
    return bytes;
}

namespace {

// Encodes the whole image from data in one call and returns the PNG from libspng's buffer. It
// frees ctx itself, so callers hand over the context from png_encoder and must not free it; len is
// the full size of the raw rows in the IHDR layout.
Bytes finish_png(spng_ctx* ctx, const void* data, size_t len) {
    int e = spng_encode_image(ctx, data, len, SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
    require(e == 0, spng_strerror(e));
    size_t size = 0;
    // spng_get_png_buffer gives the buffer to the caller, hence the free after copying.
    void* buf = spng_get_png_buffer(ctx, &size, &e);
    require(buf != nullptr, "spng buffer");
    Bytes out(static_cast<uint8_t*>(buf), static_cast<uint8_t*>(buf) + size);
    std::free(buf);
    spng_ctx_free(ctx);
    return out;
}

// Creates an encoder that writes to memory and sets IHDR to the given colour type and bit depth,
// leaving compression, filter and interlace at zero. A type/depth pair that libspng rejects
// throws.
spng_ctx* png_encoder(uint32_t w, uint32_t h, uint8_t type, uint8_t depth) {
    spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
    spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr ihdr{};
    ihdr.width = w;
    ihdr.height = h;
    ihdr.color_type = type;
    ihdr.bit_depth = depth;
    require(spng_set_ihdr(ctx, &ihdr) == 0, "ihdr");
    return ctx;
}

// The PNG colour type of each channel count.
constexpr uint8_t kTypes[] = {SPNG_COLOR_TYPE_GRAYSCALE, SPNG_COLOR_TYPE_GRAYSCALE_ALPHA,
                              SPNG_COLOR_TYPE_TRUECOLOR, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA};

// Adds an iCCP chunk named "test"; an empty span adds none. The cast is needed only because
// spng_iccp holds a non-const pointer.
void set_icc(spng_ctx* ctx, std::span<const uint8_t> icc) {
    if (icc.empty()) return;
    spng_iccp iccp{};
    std::strcpy(iccp.profile_name, "test");
    iccp.profile_len = icc.size();
    iccp.profile = reinterpret_cast<char*>(const_cast<uint8_t*>(icc.data()));
    require(spng_set_iccp(ctx, &iccp) == 0, "iccp");
}

}  // namespace

// Encodes an 8- or 16-bit image with libspng, taking the colour type from the channel count
// through kTypes (1 grey up to 4 RGBA). A non-empty trns_key adds a tRNS colour key: one value for
// grey or three for RGB.
Bytes encode_png(const Image& img, std::span<const uint8_t> icc,
                 std::span<const uint16_t> trns_key) {
    const bool deep = bytes_per_channel(img.layout()) == 2;
    spng_ctx* ctx =
        png_encoder(img.width(), img.height(), kTypes[img.channels() - 1], deep ? 16 : 8);
    set_icc(ctx, icc);
    if (!trns_key.empty()) {
        spng_trns trns{};
        // Setting gray and red from the first value lets one path serve both key lengths; green
        // and blue are filled only for three-value keys.
        trns.gray = trns_key[0];
        trns.red = trns_key[0];
        if (trns_key.size() == 3) {
            trns.green = trns_key[1];
            trns.blue = trns_key[2];
        }
        require(spng_set_trns(ctx, &trns) == 0, "trns");
    }
    // libspng takes 16-bit samples in host order and writes them big-endian.
    Bytes raw(img.data(), img.data() + img.size_bytes());
    return finish_png(ctx, raw.data(), raw.size());
}

// Writes an 8-bit PNG with any mix of sRGB, gAMA and cHRM chunks plus an optional iCCP. gamma is
// the chunk's integer value, gamma times 100000. The eight chromaticity integers fill
// spng_chrm_int in field order: white point x, y, then red, green and blue x, y.
Bytes encode_png_with_colour(const Image& img, const PngColourChunks& colour,
                             std::span<const uint8_t> icc) {
    require(bytes_per_channel(img.layout()) == 1, "8-bit layouts only");
    spng_ctx* ctx = png_encoder(img.width(), img.height(), kTypes[img.channels() - 1], 8);
    if (colour.srgb_intent) require(spng_set_srgb(ctx, *colour.srgb_intent) == 0, "srgb");
    if (colour.gamma) require(spng_set_gama_int(ctx, *colour.gamma) == 0, "gama");
    if (const auto& c = colour.chromaticities) {
        spng_chrm_int chrm{(*c)[0], (*c)[1], (*c)[2], (*c)[3], (*c)[4], (*c)[5], (*c)[6], (*c)[7]};
        require(spng_set_chrm_int(ctx, &chrm) == 0, "chrm");
    }
    set_icc(ctx, icc);
    return finish_png(ctx, img.data(), img.size_bytes());
}

namespace {

// Appends the low bytes of v, most significant first: v = 0x0102 with bytes = 2 gives 01 02, and
// with bytes = 1 gives only 02.
void put_be(Bytes& b, uint32_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i)
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Appends one PNG chunk: a 4-byte length of data alone, the type and data, then a CRC-32 over type
// and data but not the length. body exists so the CRC covers exactly those bytes.
void put_chunk(Bytes& out, const char type[4], const Bytes& data) {
    put_be(out, static_cast<uint32_t>(data.size()), 4);
    Bytes body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    put_be(out, libdeflate_crc32(0, body.data(), body.size()), 4);
}

}  // namespace

// Assembles a PNG without an encoder, so interlacing, sample depth and tRNS keys are exactly as
// given. samples hold width*height*channels values in row order, each written as depth/8
// big-endian bytes, so depth is 8 or 16 here. Every scanline uses filter type None.
Bytes build_png(const HandPng& png) {
    const int n = png.channels;
    // A size mismatch would make the reads below run past samples, so it throws first.
    require(png.samples.size() == static_cast<size_t>(png.width) * png.height * n, "samples");
    Bytes ihdr;
    put_be(ihdr, png.width, 4);
    put_be(ihdr, png.height, 4);
    ihdr.push_back(static_cast<uint8_t>(png.depth));
    ihdr.push_back(kTypes[n - 1]);
    // Compression and filter method 0, then the interlace flag, where 1 is Adam7.
    ihdr.push_back(0);
    ihdr.push_back(0);
    ihdr.push_back(png.interlaced ? 1 : 0);
    // Adam7 passes as (x0, y0, dx, dy); one pass covering all for plain rows.
    struct Pass {
        uint32_t x0, y0, dx, dy;
    };
    static constexpr Pass kAdam7[] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                      {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    static constexpr Pass kPlain[] = {{0, 0, 1, 1}};
    Bytes raw;
    const std::span<const Pass> passes =
        png.interlaced ? std::span<const Pass>(kAdam7) : std::span<const Pass>(kPlain);
    // Each pass is a reduced image: every dx-th pixel from x0 on every dy-th row from y0.
    for (const Pass& p : passes) {
        // A pass with no pixels has no scanlines at all, not even a filter byte. For a 3x1
        // interlaced image only passes 1, 4 and 6 remain, holding x = 0, 2 and 1 in that order.
        if (p.x0 >= png.width || p.y0 >= png.height) continue;
        for (uint32_t y = p.y0; y < png.height; y += p.dy) {
            raw.push_back(0);  // filter None
            for (uint32_t x = p.x0; x < png.width; x += p.dx)
                for (int c = 0; c < n; ++c)
                    put_be(raw, png.samples[(static_cast<size_t>(y) * png.width + x) * n + c],
                           png.depth / 8);
        }
    }
    // IDAT holds a zlib stream, so the zlib form of libdeflate is used at level 6. The buffer is
    // sized to the worst-case bound and then cut to the bytes written.
    auto* comp = libdeflate_alloc_compressor(6);
    Bytes idat(libdeflate_zlib_compress_bound(comp, raw.size()));
    idat.resize(libdeflate_zlib_compress(comp, raw.data(), raw.size(), idat.data(), idat.size()));
    libdeflate_free_compressor(comp);
    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    put_chunk(out, "IHDR", ihdr);
    // tRNS must come between IHDR and IDAT; each key value takes two big-endian bytes whatever the
    // bit depth.
    if (!png.trns_key.empty()) {
        Bytes t;
        for (uint16_t k : png.trns_key)
            put_be(t, k, 2);
        put_chunk(out, "tRNS", t);
    }
    put_chunk(out, "IDAT", idat);
    put_chunk(out, "IEND", {});
    return out;
}

// Encodes losslessly with libavif. RGB or RGBA pixels are converted to full-range YUV 4:4:4, or
// 4:0:0 when mono, at opt.depth bits, with optional irot, imir and clap properties.
Bytes encode_avif(const Image& img, const AvifOptions& opt) {
    avifImage* a = avifImageCreate(img.width(), img.height(), static_cast<uint32_t>(opt.depth),
                                   opt.mono ? AVIF_PIXEL_FORMAT_YUV400 : AVIF_PIXEL_FORMAT_YUV444);
    require(a != nullptr, "avif image");
    a->yuvRange = AVIF_RANGE_FULL;
    avifRGBImage rgb;
    avifRGBImageSetDefaults(&rgb, a);
    rgb.format = has_alpha(img.layout()) ? AVIF_RGB_FORMAT_RGBA : AVIF_RGB_FORMAT_RGB;
    // The source depth follows the layout: 8 bits for one byte per channel, 16 for two.
    rgb.depth = static_cast<uint32_t>(bytes_per_channel(img.layout()) * 8);
    rgb.pixels = const_cast<uint8_t*>(img.data());
    rgb.rowBytes = static_cast<uint32_t>(img.stride());
    require(avifImageRGBToYUV(a, &rgb) == AVIF_RESULT_OK, "avif rgb to yuv");
    // irot.angle counts anticlockwise quarter turns, so opt.irot is 1, 2 or 3, and 0 leaves
    // rotation off.
    if (opt.irot != 0) {
        a->transformFlags |= AVIF_TRANSFORM_IROT;
        a->irot.angle = static_cast<uint8_t>(opt.irot);
    }
    // A negative imir_mode leaves mirroring off; otherwise it is the mirror axis value.
    if (opt.imir_mode >= 0) {
        a->transformFlags |= AVIF_TRANSFORM_IMIR;
        a->imir.mode = static_cast<uint8_t>(opt.imir_mode);
    }
    // A crop width of zero means no crop; crop is x, y, width, height. libavif turns it into clap
    // fractions and fails if the rectangle cannot be expressed for this size and subsampling.
    if (opt.crop[2] != 0) {
        const avifCropRect rect{opt.crop[0], opt.crop[1], opt.crop[2], opt.crop[3]};
        avifDiagnostics diag;
        require(avifCleanApertureBoxConvertCropRect(&a->clap, &rect, img.width(), img.height(),
                                                    a->yuvFormat, &diag),
                "avif clean aperture");
        a->transformFlags |= AVIF_TRANSFORM_CLAP;
    }
    avifEncoder* enc = avifEncoderCreate();
    // Lossless quantizers for colour and alpha, with the fastest speed setting.
    enc->minQuantizer = enc->maxQuantizer = AVIF_QUANTIZER_LOSSLESS;
    enc->minQuantizerAlpha = enc->maxQuantizerAlpha = AVIF_QUANTIZER_LOSSLESS;
    enc->speed = 10;
    avifRWData out = AVIF_DATA_EMPTY;
    const avifResult r = avifEncoderWrite(enc, a, &out);
    // Encoder and image are released before the result is checked, so they are not left behind
    // when the write fails; the output is copied and then freed through libavif.
    avifEncoderDestroy(enc);
    avifImageDestroy(a);
    require(r == AVIF_RESULT_OK, avifResultToString(r));
    Bytes bytes(out.data, out.data + out.size);
    avifRWDataFree(&out);
    return bytes;
}

namespace {

// Packs one sample per pixel at depth bits, most significant bit first, each row padded to a whole
// byte. With depth 2 and w = 3 the stride is 1 byte, and x = 2 starts at bit 4, shifted left by
// 8-2-4 = 2. A sample wider than depth bits spills into its neighbour.
Bytes pack_bits(uint32_t w, uint32_t h, std::span<const uint8_t> samples, int depth) {
    const size_t stride = (static_cast<size_t>(w) * depth + 7) / 8;
    Bytes packed(stride * h, 0);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const size_t bit = static_cast<size_t>(x) * depth;
            packed[y * stride + bit / 8] |=
                static_cast<uint8_t>(samples[y * w + x] << (8 - depth - bit % 8));
        }
    return packed;
}

}  // namespace

// Writes a palette PNG. palette_rgb holds RGB triples, one PLTE entry each, and alpha, when given,
// holds one tRNS value for each leading palette entry. indices are packed at bit_depth, so each
// must fit in that many bits.
Bytes encode_png_indexed(uint32_t w, uint32_t h, std::span<const uint8_t> indices,
                         std::span<const uint8_t> palette_rgb, std::span<const uint8_t> alpha,
                         int bit_depth) {
    spng_ctx* ctx = png_encoder(w, h, SPNG_COLOR_TYPE_INDEXED, static_cast<uint8_t>(bit_depth));
    spng_plte plte{};
    plte.n_entries = static_cast<uint32_t>(palette_rgb.size() / 3);
    for (uint32_t i = 0; i < plte.n_entries; ++i)
        plte.entries[i] = {palette_rgb[3 * i], palette_rgb[3 * i + 1], palette_rgb[3 * i + 2], 0};
    require(spng_set_plte(ctx, &plte) == 0, "plte");
    if (!alpha.empty()) {
        spng_trns trns{};
        trns.n_type3_entries = static_cast<uint32_t>(alpha.size());
        std::memcpy(trns.type3_alpha, alpha.data(), alpha.size());
        require(spng_set_trns(ctx, &trns) == 0, "trns");
    }
    Bytes packed = pack_bits(w, h, indices, bit_depth);
    return finish_png(ctx, packed.data(), packed.size());
}

// Writes a greyscale PNG at 1, 2, 4 or 8 bits, packing samples the same way as palette indices.
Bytes encode_png_gray_bits(uint32_t w, uint32_t h, std::span<const uint8_t> samples, int depth) {
    spng_ctx* ctx = png_encoder(w, h, SPNG_COLOR_TYPE_GRAYSCALE, static_cast<uint8_t>(depth));
    Bytes packed = pack_bits(w, h, samples, depth);
    return finish_png(ctx, packed.data(), packed.size());
}

namespace {

// giflib's write callback: UserData is the Bytes given to EGifOpen, and returning n reports every
// byte as written.
int gif_write(GifFileType* gif, const GifByteType* data, int n) {
    auto* out = static_cast<Bytes*>(gif->UserData);
    out->insert(out->end(), data, data + n);
    return n;
}

}  // namespace

namespace {
// Declared here so the two public wrappers can call it before its definition.
Bytes encode_gif_frames(int sw, int sh, std::span<const uint8_t> palette_rgb,
                        std::span<const GifFrame> frames, bool loop);
}  // namespace

// A single still frame with no loop extension.
Bytes encode_gif(int sw, int sh, std::span<const uint8_t> palette_rgb, const GifFrame& frame) {
    return encode_gif_frames(sw, sh, palette_rgb, std::span<const GifFrame>(&frame, 1), false);
}

// All frames share the global palette, and the output loops forever.
Bytes encode_gif_animated(int sw, int sh, std::span<const uint8_t> palette_rgb,
                          std::span<const GifFrame> frames) {
    return encode_gif_frames(sw, sh, palette_rgb, frames, true);
}

namespace {

Bytes encode_gif_frames(int sw, int sh, std::span<const uint8_t> palette_rgb,
                        std::span<const GifFrame> frames, bool loop) {
    Bytes out;
    int err = 0;
    GifFileType* gif = EGifOpen(&out, gif_write, &err);
    require(gif != nullptr, "gif open");
    // The NETSCAPE loop block is an extension, which needs the GIF89a header.
    if (loop) EGifSetGifVersion(gif, true);
    const int colours = static_cast<int>(palette_rgb.size() / 3);
    // The global colour table is rounded up to a power of two of at least 2: 5 colours give 8, 1
    // gives 2. Entries past the given colours keep what GifMakeMapObject put there.
    int size = 2;  // giflib wants a power of two
    while (size < colours)
        size *= 2;
    ColorMapObject* map = GifMakeMapObject(size, nullptr);
    require(map != nullptr, "colour map");
    for (int i = 0; i < colours; ++i)
        map->Colors[i] = {palette_rgb[3 * i], palette_rgb[3 * i + 1], palette_rgb[3 * i + 2]};
    // Colour resolution 8 and background index 0.
    require(EGifPutScreenDesc(gif, sw, sh, 8, 0, map) == GIF_OK, "screen");
    // NETSCAPE2.0 application extension; its data block is sub-block id 1 followed by a
    // little-endian loop count of 0, which repeats forever.
    if (loop) {
        const GifByteType id[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
        const GifByteType forever[] = {1, 0, 0};
        require(EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
                    EGifPutExtensionBlock(gif, sizeof id, id) == GIF_OK &&
                    EGifPutExtensionBlock(gif, sizeof forever, forever) == GIF_OK &&
                    EGifPutExtensionTrailer(gif) == GIF_OK,
                "loop");
    }
    for (const GifFrame& frame : frames) {
        // A graphics control extension is written only for frames with a transparent index, ahead
        // of the image descriptor it applies to.
        if (frame.transparent >= 0) {
            GraphicsControlBlock gcb{};
            gcb.TransparentColor = frame.transparent;
            GifByteType ext[4];
            const size_t len = EGifGCBToExtension(&gcb, ext);
            EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(len), ext);
        }
        // No local colour map, so the frame uses the global palette; left and top place it on the
        // screen.
        require(EGifPutImageDesc(gif, frame.left, frame.top, frame.width, frame.height,
                                 frame.interlace, nullptr) == GIF_OK,
                "image desc");
        // Interlaced frames are written in pass order.
        std::vector<int> order;
        // GIF's four interlace passes start at rows 0, 4, 2, 1 and step 8, 8, 4, 2, while
        // frame.indices stays top to bottom. For height 5 the rows go out as 0, 4, 2, 1, 3.
        if (frame.interlace) {
            const int start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
            for (int p = 0; p < 4; ++p)
                for (int y = start[p]; y < frame.height; y += step[p])
                    order.push_back(y);
        } else {
            for (int y = 0; y < frame.height; ++y)
                order.push_back(y);
        }
        for (int y : order) {
            auto* line =
                const_cast<GifPixelType*>(&frame.indices[static_cast<size_t>(y * frame.width)]);
            require(EGifPutLine(gif, line, frame.width) == GIF_OK, "line");
        }
    }
    // Closing writes the trailer and frees gif; the colour map is freed separately afterwards.
    EGifCloseFile(gif, &err);
    GifFreeMapObject(map);
    return out;
}

}  // namespace

// Encodes with libwebp's simple API. Rgba8 images are read as RGBA and every other layout as three
// bytes per pixel, so the image must be 8-bit RGB or RGBA. quality matters only for lossy output.
Bytes encode_webp(const Image& img, bool lossless, float quality) {
    uint8_t* out = nullptr;
    const int w = static_cast<int>(img.width()), h = static_cast<int>(img.height());
    const int stride = static_cast<int>(img.stride());
    const bool alpha = img.layout() == PixelLayout::Rgba8;
    size_t size = lossless ? (alpha ? WebPEncodeLosslessRGBA(img.data(), w, h, stride, &out)
                                    : WebPEncodeLosslessRGB(img.data(), w, h, stride, &out))
                           : (alpha ? WebPEncodeRGBA(img.data(), w, h, stride, quality, &out)
                                    : WebPEncodeRGB(img.data(), w, h, stride, quality, &out));
    // The simple encoders return 0 on failure.
    require(size > 0, "webp encode");
    Bytes bytes(out, out + size);
    WebPFree(out);
    return bytes;
}

// Builds a two-frame animation on the canvas: first at (x, y), then second at the origin, each
// lossless and shown 100 ms with no disposal or blending.
Bytes encode_webp_animated(uint32_t canvas_w, uint32_t canvas_h, const Image& first, int x, int y,
                           const Image& second) {
    Bytes a = encode_webp(first, true), b = encode_webp(second, true);
    WebPMux* mux = WebPMuxNew();
    require(WebPMuxSetCanvasSize(mux, static_cast<int>(canvas_w), static_cast<int>(canvas_h)) ==
                WEBP_MUX_OK,
            "canvas");
    // Background colour with all bits set, and loop count 0, which repeats forever.
    WebPMuxAnimParams params{0xFFFFFFFF, 0};
    WebPMuxSetAnimationParams(mux, &params);
    WebPMuxFrameInfo f1{};
    f1.bitstream = {a.data(), a.size()};
    f1.x_offset = x;
    f1.y_offset = y;
    f1.duration = 100;
    f1.id = WEBP_CHUNK_ANMF;
    f1.dispose_method = WEBP_MUX_DISPOSE_NONE;
    f1.blend_method = WEBP_MUX_NO_BLEND;
    // The last argument, 1, makes the mux keep its own copy of the bitstream.
    require(WebPMuxPushFrame(mux, &f1, 1) == WEBP_MUX_OK, "frame 1");
    // The second frame starts from the first frame's settings and changes only its data and
    // offsets.
    WebPMuxFrameInfo f2 = f1;
    f2.bitstream = {b.data(), b.size()};
    f2.x_offset = 0;
    f2.y_offset = 0;
    require(WebPMuxPushFrame(mux, &f2, 1) == WEBP_MUX_OK, "frame 2");
    WebPData assembled{};
    require(WebPMuxAssemble(mux, &assembled) == WEBP_MUX_OK, "assemble");
    Bytes out(assembled.bytes, assembled.bytes + assembled.size);
    // WebPMuxAssemble gives assembled to the caller, so it is cleared after copying; the mux is
    // deleted last.
    WebPDataClear(&assembled);
    WebPMuxDelete(mux);
    return out;
}

namespace {

// libtiff writes to files; the fixture goes through a temporary one.
template <typename Fill>
Bytes via_tiff_file(Fill fill) {
    // mkstemp creates a unique file, and its descriptor is closed at once because TIFFOpen opens
    // the file again by name. TIFFClose writes the last directory; only then is the file read back
    // whole and removed.
    char name[] = "/tmp/zintavel-fixture-XXXXXX";
    const int fd = mkstemp(name);
    require(fd >= 0, "mkstemp");
    close(fd);
    TIFF* tif = TIFFOpen(name, "w");
    require(tif != nullptr, "tiff open");
    fill(tif);
    TIFFClose(tif);
    std::ifstream in(name, std::ios::binary);
    Bytes out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(name);
    return out;
}

}  // namespace

// Writes img as one or more identical TIFF pages. The options choose the sample format and
// photometric type, CMYK with an optional separate alpha plane, chunky or planar storage, 3-row
// strips or 16x16 tiles, compression, associated or unassociated alpha and an ICC profile.
Bytes encode_tiff(const Image& img, const TiffOptions& opt) {
    return via_tiff_file([&](TIFF* tif) {
        for (uint32_t page = 0; page < opt.pages; ++page) {
            // TIFFWriteDirectory closes the previous page, so the fields below start a new one;
            // TIFFClose closes the last.
            if (page > 0) require(TIFFWriteDirectory(tif) == 1, "tiff page");
            if (!opt.make.empty()) TIFFSetField(tif, TIFFTAG_MAKE, opt.make.c_str());
            if (!opt.artist.empty()) TIFFSetField(tif, TIFFTAG_ARTIST, opt.artist.c_str());
            if (!opt.xmp.empty())
                TIFFSetField(tif, TIFFTAG_XMLPACKET, static_cast<uint32_t>(opt.xmp.size()),
                             opt.xmp.data());
            const uint32_t w = img.width(), h = img.height();
            const int bpc = bytes_per_channel(img.layout());
            const bool is_float = bpc == 4;
            const int channels = img.channels();
            // Alpha for CMYK comes only from cmyk_alpha, one byte per pixel; otherwise it follows
            // the layout.
            const int alpha =
                (opt.cmyk ? !opt.cmyk_alpha.empty() : has_alpha(img.layout())) ? 1 : 0;
            // Samples per pixel: grey plus alpha for float_gray, four inks plus alpha for cmyk,
            // else the image's own channel count. CMYK with a non-empty cmyk_alpha gives 5.
            const int spp = opt.float_gray ? 1 + alpha : opt.cmyk ? 4 + alpha : channels;
            const bool gray = opt.float_gray || is_gray(img.layout());
            TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
            TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
            TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bpc * 8);
            TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, spp);
            TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT,
                         is_float ? SAMPLEFORMAT_IEEEFP : SAMPLEFORMAT_UINT);
            TIFFSetField(tif, TIFFTAG_PHOTOMETRIC,
                         opt.cmyk ? PHOTOMETRIC_SEPARATED
                         : gray
                             ? (opt.min_is_white ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK)
                             : PHOTOMETRIC_RGB);
            if (opt.cmyk) TIFFSetField(tif, TIFFTAG_INKSET, INKSET_CMYK);
            TIFFSetField(tif, TIFFTAG_PLANARCONFIG,
                         opt.separate ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
            TIFFSetField(tif, TIFFTAG_COMPRESSION, opt.compression);
            if (alpha) {
                uint16_t extra =
                    opt.associated_alpha ? EXTRASAMPLE_ASSOCALPHA : EXTRASAMPLE_UNASSALPHA;
                TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
            }
            if (!opt.icc.empty())
                TIFFSetField(tif, TIFFTAG_ICCPROFILE, static_cast<uint32_t>(opt.icc.size()),
                             opt.icc.data());
            const size_t sb = static_cast<size_t>(bpc);
            // Sample s of pixel (x, y) as the file stores it.
            const auto sample = [&](uint32_t x, uint32_t y, int s) -> const uint8_t* {
                // The CMYK alpha is the fifth sample, read as one byte from the separate plane, so
                // cmyk_alpha goes with 8-bit images.
                if (opt.cmyk && s == 4) return &opt.cmyk_alpha[static_cast<size_t>(y) * w + x];
                // For float_gray the second sample comes from channel 3: an RGBA float image gives
                // its first channel as grey and its fourth as alpha.
                const int c = opt.float_gray && s == 1 ? 3 : s;
                return img.row(y) +
                       (static_cast<size_t>(x) * channels + static_cast<size_t>(c)) * sb;
            };
            // Planar storage writes each sample as its own plane, so a chunk holds sb bytes per
            // pixel; chunky storage packs all spp samples of a pixel together.
            const int planes = opt.separate ? spp : 1;
            const size_t per_pixel = opt.separate ? sb : sb * static_cast<size_t>(spp);
            const uint32_t tw = 16, th = 16;
            if (opt.tiled) {
                TIFFSetField(tif, TIFFTAG_TILEWIDTH, tw);
                TIFFSetField(tif, TIFFTAG_TILELENGTH, th);
            } else {
                TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 3u);
            }
            // One chunk covers cw x ch pixels: the full width by 3 rows for strips, or 16 by 16
            // for tiles.
            const uint32_t cw = opt.tiled ? tw : w, ch = opt.tiled ? th : 3;
            Bytes chunk(cw * ch * per_pixel, 0);
            for (int p = 0; p < planes; ++p)
                for (uint32_t y0 = 0; y0 < h; y0 += ch)
                    for (uint32_t x0 = 0; x0 < w; x0 += cw) {
                        // Zeroing each chunk writes zeros for the parts of an edge tile outside
                        // the image.
                        std::fill(chunk.begin(), chunk.end(), 0);
                        // The last strip may be short: with h = 7 the strips start at rows 0, 3
                        // and 6, and the last holds 1 row.
                        const uint32_t rows = std::min(ch, h - y0);
                        for (uint32_t y = 0; y < rows; ++y)
                            for (uint32_t x = 0; x < std::min(cw, w - x0); ++x) {
                                uint8_t* d = &chunk[(y * cw + x) * per_pixel];
                                if (opt.separate) {
                                    std::memcpy(d, sample(x0 + x, y0 + y, p), sb);
                                } else {
                                    for (int s = 0; s < spp; ++s)
                                        std::memcpy(d + static_cast<size_t>(s) * sb,
                                                    sample(x0 + x, y0 + y, s), sb);
                                }
                            }
                        const auto sp = static_cast<uint16_t>(p);
                        // Tiles are always written full size, padding included; strips carry only
                        // the rows they hold. p selects the plane in planar storage and is 0
                        // otherwise.
                        if (opt.tiled)
                            TIFFWriteEncodedTile(tif, TIFFComputeTile(tif, x0, y0, 0, sp),
                                                 chunk.data(), static_cast<tmsize_t>(chunk.size()));
                        else
                            TIFFWriteEncodedStrip(tif, TIFFComputeStrip(tif, y0, sp), chunk.data(),
                                                  static_cast<tmsize_t>(rows * cw * per_pixel));
                    }
        }
    });
}

// Writes an 8-bit palette TIFF as a single strip holding all rows; indices are written as given,
// so they hold w*h bytes in row order.
Bytes encode_tiff_palette(uint32_t w, uint32_t h, std::span<const uint8_t> indices,
                          std::span<const uint8_t> palette_rgb) {
    return via_tiff_file([&](TIFF* tif) {
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, h);
        // The colour map has 256 16-bit entries per channel, and unused entries stay 0.
        // Multiplying by 257 maps 0-255 onto 0-65535, so 128 becomes 32896.
        std::vector<uint16_t> r(256, 0), g(256, 0), b(256, 0);
        for (size_t i = 0; i < palette_rgb.size() / 3; ++i) {
            r[i] = static_cast<uint16_t>(palette_rgb[3 * i] * 257);
            g[i] = static_cast<uint16_t>(palette_rgb[3 * i + 1] * 257);
            b[i] = static_cast<uint16_t>(palette_rgb[3 * i + 2] * 257);
        }
        TIFFSetField(tif, TIFFTAG_COLORMAP, r.data(), g.data(), b.data());
        TIFFWriteEncodedStrip(tif, 0, const_cast<uint8_t*>(indices.data()),
                              static_cast<tmsize_t>(indices.size()));
    });
}

namespace {

// Unlike put_be, put16 and put32 overwrite little-endian values at a fixed offset, so b must
// already reach at + 2 or at + 4.
void put16(Bytes& b, size_t at, uint32_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void put32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

// A whole file: file header, DIB header, masks, palette, pixels, profile.
Bytes build_bmp(int32_t w, int32_t h, const BmpSpec& s, const Bytes& pixels) {
    // dib is the DIB header size; 12 selects the core header with 16-bit fields and 3-byte palette
    // entries. Masks get their own bytes after the header only when it is 40 long; longer headers
    // hold them inside. With dib 40, three masks and two palette entries, the palette is at
    // 14+40+12 = 66 and the pixels at 74.
    const bool core = s.dib == 12;
    const size_t masks_after = s.dib == 40 ? s.masks.size() * 4 : 0;
    const size_t entry = core ? 3 : 4;
    const size_t palette_at = 14 + s.dib + masks_after;
    const size_t pixels_at = palette_at + s.palette.size() * entry;
    // Room for the INFO fields even when the header claims to be shorter.
    Bytes b(core ? pixels_at : std::max<size_t>(pixels_at, 14 + 40 + masks_after), 0);
    b[0] = 'B';
    b[1] = 'M';
    // Offset of the pixel data from the file start; the file size at offset 2 is filled in last.
    put32(b, 10, static_cast<uint32_t>(pixels_at));
    put32(b, 14, s.dib);
    // Core header: width, height, planes and bit count, each 16 bits.
    if (core) {
        put16(b, 18, static_cast<uint32_t>(w));
        put16(b, 20, static_cast<uint32_t>(h));
        put16(b, 22, 1);
        put16(b, 24, s.bits);
    } else {
        put32(b, 18, static_cast<uint32_t>(w));
        // A negative height marks rows stored top row first.
        put32(b, 22, static_cast<uint32_t>(s.top_down ? -h : h));
        put16(b, 26, 1);
        put16(b, 28, s.bits);
        put32(b, 30, s.compression);
        put32(b, 46, s.colours_used);
        // Masks land at offset 54 either way: right after a 40-byte header, or in the mask fields
        // of a longer one.
        for (size_t i = 0; i < s.masks.size(); ++i)
            put32(b, 54 + 4 * i, s.masks[i]);
    }
    // Palette entries are stored blue, green, red, with a fourth zero byte unless the header is
    // core.
    for (size_t i = 0; i < s.palette.size(); ++i) {
        uint8_t* e = &b[palette_at + i * entry];
        e[0] = s.palette[i][2];
        e[1] = s.palette[i][1];
        e[2] = s.palette[i][0];
    }
    b.insert(b.end(), pixels.begin(), pixels.end());
    // These offsets are fields of a 124-byte header counted from the DIB start, so an ICC profile
    // needs s.dib of 124. They hold the colour space type, then the profile's offset from the DIB
    // start and its size; the profile goes after the pixels.
    if (!s.icc.empty()) {
        put32(b, 14 + 56, 0x4D424544);  // embedded profile
        put32(b, 14 + 112, static_cast<uint32_t>(b.size() - 14));
        put32(b, 14 + 116, static_cast<uint32_t>(s.icc.size()));
        b.insert(b.end(), s.icc.begin(), s.icc.end());
    }
    // Written last, once pixels and profile are in.
    put32(b, 2, static_cast<uint32_t>(b.size()));
    return b;
}

namespace {

// BMP rows are padded to a multiple of 4 bytes: w = 3 at 24 bits needs 9 bytes and gets 12, and w
// = 5 at 1 bit gets 4.
size_t row_bytes(int32_t w, int bits) {
    return (static_cast<size_t>(w) * static_cast<size_t>(bits) + 31) / 32 * 4;
}

}  // namespace

// Packs palette indices (top row first) into stored rows.
Bytes pack_indices(const std::vector<uint8_t>& idx, int32_t w, int32_t h, int bits, bool top_down) {
    // Unless top_down, input row y goes to stored row h - 1 - y, the bottom-up order. Indices are
    // packed most significant bit first, so each must fit in bits, at most 8.
    const size_t stride = row_bytes(w, bits);
    Bytes out(stride * static_cast<size_t>(h), 0);
    for (int32_t y = 0; y < h; ++y) {
        const size_t row = static_cast<size_t>(top_down ? y : h - 1 - y) * stride;
        for (int32_t x = 0; x < w; ++x) {
            const size_t bit = static_cast<size_t>(x) * static_cast<size_t>(bits);
            out[row + bit / 8] |= static_cast<uint8_t>(idx[static_cast<size_t>(y * w + x)]
                                                       << (8 - bits - static_cast<int>(bit % 8)));
        }
    }
    return out;
}

// Packs an image's pixels through bit-field masks (or as BGR for 24 bits).
Bytes pack_direct(const Image& img, int bits, const std::vector<uint32_t>& masks, bool top_down) {
    // The image is read as 8 bits per channel, n bytes per pixel.
    const int32_t w = static_cast<int32_t>(img.width()), h = static_cast<int32_t>(img.height());
    const size_t stride = row_bytes(w, bits);
    Bytes out(stride * static_cast<size_t>(h), 0);
    const int n = img.channels();
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* row = &out[static_cast<size_t>(top_down ? y : h - 1 - y) * stride];
        for (int32_t x = 0; x < w; ++x) {
            const uint8_t* p = img.row(static_cast<uint32_t>(y)) + x * n;
            // 24-bit rows store blue, green, red; any fourth channel is dropped.
            if (bits == 24) {
                row[x * 3] = p[2];
                row[x * 3 + 1] = p[1];
                row[x * 3 + 2] = p[0];
                continue;
            }
            // Each channel is scaled to its mask's width and shifted to the mask's lowest set bit.
            // For mask 0xF800 the shift is 11 and max 31: 255 becomes 31 << 11, and 128 becomes
            // 128*31/255 = 15 << 11.
            uint32_t v = 0;
            for (int c = 0; c < n && static_cast<size_t>(c) < masks.size(); ++c) {
                const uint32_t m = masks[static_cast<size_t>(c)];
                // __builtin_ctz of zero is undefined, so a channel with a zero mask is skipped.
                if (!m) continue;
                const int shift = __builtin_ctz(m);
                const uint32_t max = m >> shift;
                v |= (p[c] * max / 255) << shift;
            }
            // The value is stored little-endian over bits/8 bytes: 2 for 16-bit pixels, 4 for
            // 32-bit.
            for (int i = 0; i < bits / 8; ++i)
                row[x * bits / 8 + i] = static_cast<uint8_t>(v >> (8 * i));
        }
    }
    return out;
}

}  // namespace zintavel::fixtures
