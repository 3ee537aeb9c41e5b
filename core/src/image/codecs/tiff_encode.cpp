// TIFF through libtiff, written into memory; deflate with a predictor. A
// TIFF's metadata goes in as it is written: text tags, XMP, IPTC and the
// EXIF block.
#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "base/byte_order.hpp"
#include "image/codecs/codecs.hpp"
#include "image/codecs/tiff_memory_io.hpp"

namespace zintavel::codecs {

namespace {

struct MemFile {
    tiff_io::GrowingBytes file;
    std::string error;  // first error the library reported
};

int on_error(TIFF*, void* user, const char*, const char* fmt, va_list ap) {
    auto* f = static_cast<MemFile*>(user);
    if (f->error.empty()) {
        char buf[512];
        std::vsnprintf(buf, sizeof buf, fmt, ap);
        f->error = buf;
    }
    return 1;
}

// Warnings would otherwise go to the terminal; an encode has no use for them.
int on_warning(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

ZintavelError failure(const MemFile& f, const char* fallback) {
    return ZintavelError::Processing{"encode", f.error.empty() ? fallback : f.error};
}

bool is_text_tag(uint16_t number) {
    switch (number) {
        case TIFFTAG_IMAGEDESCRIPTION:
        case TIFFTAG_MAKE:
        case TIFFTAG_MODEL:
        case TIFFTAG_SOFTWARE:
        case TIFFTAG_DATETIME:
        case TIFFTAG_ARTIST:
        case TIFFTAG_COPYRIGHT:
            return true;
        default:
            return false;
    }
}

// What an EXIF block's main directory gives the file's own: the offsets of
// its Exif and GPS directories (0 for none) and its resolution.
struct BlockLinks {
    uint32_t exif = 0, gps = 0;
    double x_resolution = 0, y_resolution = 0;
    uint16_t resolution_unit = RESUNIT_INCH;
};

// Nullopt when the block's header or main directory is unusable.
std::optional<BlockLinks> read_block_links(std::string_view b) {
    if (b.size() < 8) return std::nullopt;
    const bool little = b.starts_with(std::string_view("II*\0", 4));
    if (!little && !b.starts_with(std::string_view("MM\0*", 4))) return std::nullopt;
    const ByteOrder order = little ? ByteOrder::Little : ByteOrder::Big;
    const auto u16 = [&](size_t at) { return load_u16(b, at, order); };
    const auto u32 = [&](size_t at) { return load_u32(b, at, order); };
    const uint32_t dir = u32(4);
    if (dir < 8 || dir > b.size() || b.size() - dir < 2) return std::nullopt;
    const uint16_t n = u16(dir);
    if ((b.size() - dir - 2) / 12 < n) return std::nullopt;
    BlockLinks links;
    for (uint16_t i = 0; i < n; ++i) {
        const size_t e = dir + 2 + 12 * size_t{i};
        const uint16_t tag = u16(e), type = u16(e + 2);
        const uint32_t count = u32(e + 4), value = u32(e + 8);
        if (count != 1) continue;
        const bool offset_type = type == TIFF_LONG || type == TIFF_IFD;
        if (tag == TIFFTAG_EXIFIFD && offset_type && value >= 8 && value < b.size())
            links.exif = value;
        if (tag == TIFFTAG_GPSIFD && offset_type && value >= 8 && value < b.size())
            links.gps = value;
        if (tag == TIFFTAG_RESOLUTIONUNIT && type == TIFF_SHORT) links.resolution_unit = u16(e + 8);
        if ((tag == TIFFTAG_XRESOLUTION || tag == TIFFTAG_YRESOLUTION) && type == TIFF_RATIONAL &&
            value >= 8 && value <= b.size() && b.size() - value >= 8 && u32(value + 4) != 0) {
            const double v = static_cast<double>(u32(value)) / u32(value + 4);
            (tag == TIFFTAG_XRESOLUTION ? links.x_resolution : links.y_resolution) = v;
        }
    }
    return links;
}

// A row's pixels of `step` bytes each with only their first `Bytes` kept.
template <size_t Bytes>
void pack_fixed(const uint8_t* in, uint8_t* out, size_t pixels, size_t step) {
    for (size_t x = 0; x < pixels; ++x, in += step, out += Bytes)
        std::memcpy(out, in, Bytes);
}

// The same for any count of bytes kept.
void pack_pixels(const uint8_t* in, uint8_t* out, size_t pixels, size_t step, size_t bytes) {
    switch (bytes) {
        case 1:
            return pack_fixed<1>(in, out, pixels, step);
        case 2:
            return pack_fixed<2>(in, out, pixels, step);
        case 3:
            return pack_fixed<3>(in, out, pixels, step);
        case 6:
            return pack_fixed<6>(in, out, pixels, step);
        default:
            for (size_t x = 0; x < pixels; ++x, in += step, out += bytes)
                std::memcpy(out, in, bytes);
    }
}

}  // namespace

Result<std::string> encode_tiff(const Image& image, IccProfile icc,
                                const EmbeddedMetadata& metadata, uint32_t dpi, int channels) {
    MemFile file;
    // The writer appends the strips and its directory after what the file
    // holds and then writes its own header over the block's.
    const auto links = read_block_links(metadata.exif);
    if (links) file.file.data = metadata.exif;
    std::unique_ptr<TIFFOpenOptions, decltype(&TIFFOpenOptionsFree)> opts(TIFFOpenOptionsAlloc(),
                                                                          &TIFFOpenOptionsFree);
    if (!opts) return std::unexpected(failure(file, "out of memory"));
    TIFFOpenOptionsSetErrorHandlerExtR(opts.get(), on_error, &file);
    TIFFOpenOptionsSetWarningHandlerExtR(opts.get(), on_warning, &file);
    std::unique_ptr<TIFF, decltype(&TIFFClose)> tif(
        // Written in the byte order of the EXIF block it will carry.
        tiff_io::open("memory", metadata.exif.starts_with("MM") ? "wb" : "wl", file.file,
                      opts.get()),
        &TIFFClose);
    if (!tif) return std::unexpected(failure(file, "cannot create the TIFF writer"));

    const PixelLayout l = image.layout();
    const int spp = channels > 0 && channels < image.channels() ? channels : image.channels();
    // Gray samples either way when only the first of RGBA's is written.
    const bool gray = is_gray(l) || spp == 1;
    const bool alpha = spp == 2 || spp == 4;
    const bool is_float = bytes_per_channel(l) == 4;
    TIFFSetField(tif.get(), TIFFTAG_IMAGEWIDTH, image.width());
    TIFFSetField(tif.get(), TIFFTAG_IMAGELENGTH, image.height());
    TIFFSetField(tif.get(), TIFFTAG_SAMPLESPERPIXEL, spp);
    TIFFSetField(tif.get(), TIFFTAG_BITSPERSAMPLE, bytes_per_channel(l) * 8);
    TIFFSetField(tif.get(), TIFFTAG_SAMPLEFORMAT,
                 is_float ? SAMPLEFORMAT_IEEEFP : SAMPLEFORMAT_UINT);
    TIFFSetField(tif.get(), TIFFTAG_PHOTOMETRIC, gray ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
    TIFFSetField(tif.get(), TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif.get(), TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    if (alpha) {
        const uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(tif.get(), TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    TIFFSetField(tif.get(), TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    TIFFSetField(tif.get(), TIFFTAG_PREDICTOR,
                 is_float ? PREDICTOR_FLOATINGPOINT : PREDICTOR_HORIZONTAL);
    if (!icc.empty())
        TIFFSetField(tif.get(), TIFFTAG_ICCPROFILE, static_cast<uint32_t>(icc.size()), icc.data());
    // Readers of baseline TIFF require a resolution.
    const bool stated = links && links->x_resolution > 0 && links->y_resolution > 0 &&
                        links->resolution_unit >= RESUNIT_NONE &&
                        links->resolution_unit <= RESUNIT_CENTIMETER;
    // libtiff holds a resolution as a float (exact only below 2^24) and
    // writes one from 2^32 as n/0, which readers take as 0: densities are
    // held to 65535, as JPEG's are.
    const auto held = [](double v) { return std::min(v, 65535.0); };
    const double fallback = dpi != 0 ? dpi : 72.0;
    TIFFSetField(tif.get(), TIFFTAG_XRESOLUTION, held(stated ? links->x_resolution : fallback));
    TIFFSetField(tif.get(), TIFFTAG_YRESOLUTION, held(stated ? links->y_resolution : fallback));
    TIFFSetField(tif.get(), TIFFTAG_RESOLUTIONUNIT,
                 stated ? links->resolution_unit : uint16_t{RESUNIT_INCH});
    if (links && links->exif != 0) TIFFSetField(tif.get(), TIFFTAG_EXIFIFD, uint64_t{links->exif});
    if (links && links->gps != 0) TIFFSetField(tif.get(), TIFFTAG_GPSIFD, uint64_t{links->gps});
    // Text tags of the structure's own kinds only: the image's tags above
    // stay as written.
    for (const auto& [number, text] : metadata.text_tags)
        if (is_text_tag(number)) TIFFSetField(tif.get(), number, text.c_str());
    if (!metadata.xmp.empty())
        TIFFSetField(tif.get(), TIFFTAG_XMLPACKET, static_cast<uint32_t>(metadata.xmp.size()),
                     metadata.xmp.data());
    if (!metadata.iptc.empty())
        TIFFSetField(tif.get(), TIFFTAG_PHOTOSHOP, static_cast<uint32_t>(metadata.iptc.size()),
                     metadata.iptc.data());
    const size_t pixel_bytes = static_cast<size_t>(spp) * bytes_per_channel(l);
    const size_t stride = pixel_bytes * image.width();
    const bool packed = spp != image.channels();
    const uint32_t rows_per_strip = static_cast<uint32_t>(
        std::clamp<size_t>((size_t{1} << 20) / std::max<size_t>(stride, 1), 1, image.height()));
    TIFFSetField(tif.get(), TIFFTAG_ROWSPERSTRIP, rows_per_strip);
    if (!file.error.empty()) return std::unexpected(failure(file, ""));

    // The predictor rewrites the buffer it is given, so each strip is copied
    // (with the samples not written left out).
    std::vector<uint8_t> strip;
    try {
        strip.resize(stride * rows_per_strip);
    } catch (const std::bad_alloc&) {
        return std::unexpected(failure(file, "out of memory"));
    }
    const size_t step = static_cast<size_t>(bytes_per_pixel(l));
    uint32_t index = 0;
    for (uint32_t y = 0; y < image.height(); y += rows_per_strip, ++index) {
        const uint32_t rows = std::min(rows_per_strip, image.height() - y);
        const size_t bytes = stride * rows;
        if (packed) {
            for (uint32_t r = 0; r < rows; ++r)
                pack_pixels(image.row(y + r), strip.data() + stride * r, image.width(), step,
                            pixel_bytes);
        } else {
            std::memcpy(strip.data(), image.row(y), bytes);
        }
        if (TIFFWriteEncodedStrip(tif.get(), index, strip.data(), static_cast<tmsize_t>(bytes)) < 0)
            return std::unexpected(failure(file, "cannot write a strip"));
    }
    if (!TIFFWriteDirectory(tif.get()))
        return std::unexpected(failure(file, "cannot write the directory"));
    tif.reset();
    if (!file.error.empty()) return std::unexpected(failure(file, ""));
    return std::move(file.file.data);
}

}  // namespace zintavel::codecs
