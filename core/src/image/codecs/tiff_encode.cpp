// TIFF through libtiff, written into memory; deflate with a predictor.
#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "image/codecs/codecs.hpp"

namespace zintavel::codecs {

namespace {

struct MemFile {
    std::string data;
    uint64_t pos = 0;
    std::string error;  // first error the library reported
};

tmsize_t mem_read(thandle_t h, void* buf, tmsize_t n) {
    auto* f = static_cast<MemFile*>(h);
    if (f->pos >= f->data.size()) return 0;
    const size_t k = std::min<uint64_t>(static_cast<uint64_t>(n), f->data.size() - f->pos);
    std::memcpy(buf, f->data.data() + f->pos, k);
    f->pos += k;
    return static_cast<tmsize_t>(k);
}

tmsize_t mem_write(thandle_t h, void* buf, tmsize_t n) {
    auto* f = static_cast<MemFile*>(h);
    try {
        const uint64_t end = f->pos + static_cast<uint64_t>(n);
        if (end > f->data.size()) f->data.resize(end);
        std::memcpy(f->data.data() + f->pos, buf, static_cast<size_t>(n));
        f->pos = end;
        return n;
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

toff_t mem_seek(thandle_t h, toff_t off, int whence) {
    auto* f = static_cast<MemFile*>(h);
    uint64_t base = whence == SEEK_CUR ? f->pos : whence == SEEK_END ? f->data.size() : 0;
    f->pos = base + off;
    return f->pos;
}

int mem_close(thandle_t) {
    return 0;
}
toff_t mem_size(thandle_t h) {
    return static_cast<MemFile*>(h)->data.size();
}
int mem_map(thandle_t, void**, toff_t*) {
    return 0;
}
void mem_unmap(thandle_t, void*, toff_t) {}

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

}  // namespace

Result<std::string> encode_tiff(const Image& image, IccProfile icc,
                                const EmbeddedMetadata& metadata) {
    MemFile file;
    std::unique_ptr<TIFFOpenOptions, decltype(&TIFFOpenOptionsFree)> opts(TIFFOpenOptionsAlloc(),
                                                                          &TIFFOpenOptionsFree);
    if (!opts) return std::unexpected(failure(file, "out of memory"));
    TIFFOpenOptionsSetErrorHandlerExtR(opts.get(), on_error, &file);
    TIFFOpenOptionsSetWarningHandlerExtR(opts.get(), on_warning, &file);
    std::unique_ptr<TIFF, decltype(&TIFFClose)> tif(
        // Written in the byte order of the EXIF block it will carry.
        TIFFClientOpenExt("memory", metadata.exif.starts_with("MM") ? "wb" : "wl", &file, mem_read,
                          mem_write, mem_seek, mem_close, mem_size, mem_map, mem_unmap, opts.get()),
        &TIFFClose);
    if (!tif) return std::unexpected(failure(file, "cannot create the TIFF writer"));

    const PixelLayout l = image.layout();
    const int spp = image.channels();
    const bool is_float = bytes_per_channel(l) == 4;
    TIFFSetField(tif.get(), TIFFTAG_IMAGEWIDTH, image.width());
    TIFFSetField(tif.get(), TIFFTAG_IMAGELENGTH, image.height());
    TIFFSetField(tif.get(), TIFFTAG_SAMPLESPERPIXEL, spp);
    TIFFSetField(tif.get(), TIFFTAG_BITSPERSAMPLE, bytes_per_channel(l) * 8);
    TIFFSetField(tif.get(), TIFFTAG_SAMPLEFORMAT,
                 is_float ? SAMPLEFORMAT_IEEEFP : SAMPLEFORMAT_UINT);
    TIFFSetField(tif.get(), TIFFTAG_PHOTOMETRIC,
                 is_gray(l) ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
    TIFFSetField(tif.get(), TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif.get(), TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    if (has_alpha(l)) {
        const uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(tif.get(), TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    TIFFSetField(tif.get(), TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    TIFFSetField(tif.get(), TIFFTAG_PREDICTOR,
                 is_float ? PREDICTOR_FLOATINGPOINT : PREDICTOR_HORIZONTAL);
    if (!icc.empty())
        TIFFSetField(tif.get(), TIFFTAG_ICCPROFILE, static_cast<uint32_t>(icc.size()), icc.data());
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
    const size_t stride = image.stride();
    const uint32_t rows_per_strip = static_cast<uint32_t>(
        std::clamp<size_t>((size_t{1} << 20) / std::max<size_t>(stride, 1), 1, image.height()));
    TIFFSetField(tif.get(), TIFFTAG_ROWSPERSTRIP, rows_per_strip);
    if (!file.error.empty()) return std::unexpected(failure(file, ""));

    // The predictor rewrites the buffer it is given, so each strip is copied.
    std::vector<uint8_t> strip;
    try {
        strip.resize(stride * rows_per_strip);
    } catch (const std::bad_alloc&) {
        return std::unexpected(failure(file, "out of memory"));
    }
    uint32_t index = 0;
    for (uint32_t y = 0; y < image.height(); y += rows_per_strip, ++index) {
        const uint32_t rows = std::min(rows_per_strip, image.height() - y);
        const size_t bytes = stride * rows;
        std::memcpy(strip.data(), image.row(y), bytes);
        if (TIFFWriteEncodedStrip(tif.get(), index, strip.data(), static_cast<tmsize_t>(bytes)) < 0)
            return std::unexpected(failure(file, "cannot write a strip"));
    }
    if (!TIFFWriteDirectory(tif.get()))
        return std::unexpected(failure(file, "cannot write the directory"));
    tif.reset();
    if (!file.error.empty()) return std::unexpected(failure(file, ""));
    return std::move(file.data);
}

}  // namespace zintavel::codecs
