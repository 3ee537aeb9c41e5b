/*
 * Reads the width and height a file's header states without decoding any pixels. JPEG, PNG, GIF,
 * BMP and WebP sizes come from fixed header fields, or for JPEG from walking its segments in a
 * byte span. TIFF and AVIF are handed to libtiff and libavif, with libtiff's messages silenced,
 * reading from memory, from a descriptor or from a path. The descriptor and path overloads read
 * the first 16 KiB, then 256 KiB when no size was found and the file went on. A stated width or
 * height of zero gives no size.
 */
#include "image/header_size.hpp"

#include <sys/stat.h>
#include <tiffio.h>

#include "image/codecs/avif_library.hpp"
#include "image/codecs/tiff_memory_io.hpp"
#include "image/jpeg_segments.hpp"
#include "storage/file_io.hpp"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zintavel {

namespace {

// Where the headers of every read format end in practice: JPEG's size comes
// after its metadata segments, which are 64 KiB at most each.
constexpr size_t kHeadBytes = size_t{256} << 10;

// Fixed-width readers for big- and little-endian fields; each caller checks the length before
// reading.
uint32_t be16(const uint8_t* p) {
    return uint32_t{p[0]} << 8 | p[1];
}
uint32_t be32(const uint8_t* p) {
    return be16(p) << 16 | be16(p + 2);
}
uint32_t le16(const uint8_t* p) {
    return uint32_t{p[1]} << 8 | p[0];
}
uint32_t le24(const uint8_t* p) {
    return le16(p) | uint32_t{p[2]} << 16;
}
uint32_t le32(const uint8_t* p) {
    return le16(p) | le16(p + 2) << 16;
}

// A zero side counts as no size, so a header stating 0 is treated like one that cannot be read.
std::optional<Dimensions> nonzero(uint32_t width, uint32_t height) {
    if (width == 0 || height == 0) return std::nullopt;
    return Dimensions{width, height};
}

// Walks segments to the first frame header, whose payload holds precision, then height, then
// width: payload 08 01 E0 02 80 gives 640×480. Reaching the scan or the end marker first means no
// size.
std::optional<Dimensions> jpeg_size(std::span<const uint8_t> b) {
    jpeg::SegmentReader walk(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
    while (const auto s = walk.next()) {
        const auto* p = reinterpret_cast<const uint8_t*>(s->payload.data());
        if (jpeg::is_frame(s->marker))
            return s->payload.size() < 5 ? std::nullopt : nonzero(be16(p + 3), be16(p + 1));
        if (s->marker == jpeg::kSos || s->marker == jpeg::kEoi) return std::nullopt;
    }
    return std::nullopt;
}

// The 8-byte signature is followed by the IHDR chunk, whose type sits at 12 and whose width and
// height sit at 16 and 20.
std::optional<Dimensions> png_size(std::span<const uint8_t> b) {
    static constexpr std::array<uint8_t, 8> kSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (b.size() < 24 || !std::equal(kSignature.begin(), kSignature.end(), b.begin()) ||
        std::string_view(reinterpret_cast<const char*>(&b[12]), 4) != "IHDR")
        return std::nullopt;
    return nonzero(be32(&b[16]), be32(&b[20]));
}

// Only the three-byte "GIF" tag is checked, not the version; the screen width and height follow at
// 6 and 8.
std::optional<Dimensions> gif_size(std::span<const uint8_t> b) {
    if (b.size() < 10 || std::string_view(reinterpret_cast<const char*>(b.data()), 3) != "GIF")
        return std::nullopt;
    return nonzero(le16(&b[6]), le16(&b[8]));
}

std::optional<Dimensions> bmp_size(std::span<const uint8_t> b) {
    // Only info headers of 40 bytes or more are read, with 32-bit width and height at 18 and 22.
    if (b.size() < 26 || b[0] != 'B' || b[1] != 'M' || le32(&b[14]) < 40) return std::nullopt;
    const auto height = static_cast<int32_t>(le32(&b[22]));
    // A negative height marks rows stored top-down. The magnitude is taken in unsigned arithmetic,
    // so INT32_MIN gives 2147483648 without signed overflow.
    const uint32_t rows = height < 0 ? 0u - static_cast<uint32_t>(height) : uint32_t(height);
    return nonzero(le32(&b[18]), rows);
}

std::optional<Dimensions> webp_size(std::span<const uint8_t> b) {
    if (b.size() < 30 || std::string_view(reinterpret_cast<const char*>(b.data()), 4) != "RIFF" ||
        std::string_view(reinterpret_cast<const char*>(&b[8]), 4) != "WEBP")
        return std::nullopt;
    const std::string_view chunk(reinterpret_cast<const char*>(&b[12]), 4);
    // VP8X stores width minus one and height minus one as 24-bit fields.
    if (chunk == "VP8X") return nonzero(le24(&b[24]) + 1, le24(&b[27]) + 1);
    if (chunk == "VP8L" && b[20] == 0x2F) {
        // After the 0x2F signature byte, lossless packs two 14-bit sides minus one: bits
        // 0x0077C27F gives 639+1 by 479+1, so 640×480.
        const uint32_t bits = le32(&b[21]);
        return nonzero((bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1);
    }
    // Lossy data follows the start code 9D 01 2A; the top two bits of each 16-bit side are scale
    // bits and are masked off.
    if (chunk == "VP8 " && b[23] == 0x9D && b[24] == 0x01 && b[25] == 0x2A)
        return nonzero(le16(&b[26]) & 0x3FFF, le16(&b[28]) & 0x3FFF);
    return std::nullopt;
}

// TIFF's first directory may lie anywhere in the file: libtiff reads it
// without touching the pixels.
int quiet(TIFF*, void*, const char*, const char*, va_list) {
    // Swallows libtiff's errors and warnings, so a header that cannot be read only yields nullopt.
    return 1;
}

// `open` opens the TIFF with the options given.
template <typename Open>
std::optional<Dimensions> tiff_size(Open&& open) {
    // The options are freed on every return path. The allocation cap bounds what libtiff may take
    // for a directory.
    std::unique_ptr<TIFFOpenOptions, decltype(&TIFFOpenOptionsFree)> opts(TIFFOpenOptionsAlloc(),
                                                                          &TIFFOpenOptionsFree);
    if (!opts) return std::nullopt;
    TIFFOpenOptionsSetErrorHandlerExtR(opts.get(), quiet, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(opts.get(), quiet, nullptr);
    TIFFOpenOptionsSetMaxSingleMemAlloc(opts.get(), codecs::tiff_io::kMaxDirectoryAlloc);
    TIFF* tif = open(opts.get());
    if (!tif) return std::nullopt;
    uint32_t width = 0, height = 0;
    // A missing tag leaves its zero in place, and nonzero then turns that into no size.
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    TIFFClose(tif);
    return nonzero(width, height);
}

// AVIF's size is in a box of its own; libavif reads the boxes it needs, not
// the picture. `set_io` gives the decoder its input.
template <typename SetIo>
std::optional<Dimensions> avif_size(SetIo&& set_io) {
    // When libavif is not available, no format size is attempted.
    const codecs::AvifLibrary* lib = codecs::avif_library();
    if (!lib) return std::nullopt;
    const codecs::AvifLibrary& avif = *lib;
    std::unique_ptr<avifDecoder, decltype(&::avifDecoderDestroy)> dec(avif.avifDecoderCreate(),
                                                                      avif.avifDecoderDestroy);
    // Parsing reads the boxes and fills dec->image. A failed create, input or parse gives nothing,
    // and the decoder is destroyed on every path.
    if (!dec || set_io(avif, dec.get()) != AVIF_RESULT_OK ||
        avif.avifDecoderParse(dec.get()) != AVIF_RESULT_OK)
        return std::nullopt;
    return nonzero(dec->image->width, dec->image->height);
}

}  // namespace

std::optional<Dimensions> header_dimensions(std::span<const uint8_t> bytes, ImageFormat format) {
    switch (format) {
        case ImageFormat::Jpeg:
            return jpeg_size(bytes);
        case ImageFormat::Png:
            return png_size(bytes);
        case ImageFormat::Gif:
            return gif_size(bytes);
        case ImageFormat::Bmp:
            return bmp_size(bytes);
        case ImageFormat::WebP:
            return webp_size(bytes);
        case ImageFormat::Tiff: {
            // The wrapper must outlive the TIFF handle, which tiff_size closes before returning.
            codecs::tiff_io::MemoryBytes file{bytes};
            return tiff_size([&](TIFFOpenOptions* opts) {
                return codecs::tiff_io::open("memory", "rm", file, opts);
            });
        }
        case ImageFormat::Avif:
            return avif_size([&](const codecs::AvifLibrary& avif, avifDecoder* dec) {
                return avif.avifDecoderSetIOMemory(dec, bytes.data(), bytes.size());
            });
    }
    // Reached only for a format value outside the listed cases.
    return std::nullopt;
}

namespace {

// libavif's input read by position from an open file; the bytes of each
// read are kept until the next.
struct FdIo {
    // io.data points back at this struct, so fd_read can find the descriptor and the buffer.
    avifIO io{};
    int fd = -1;
    std::vector<uint8_t> piece;
};

avifResult fd_read(avifIO* io, uint32_t flags, uint64_t offset, size_t size, avifROData* out) {
    auto* self = static_cast<FdIo*>(io->data);
    // Only plain reads (flags 0) are served. The request is clipped to the size hint: with a hint
    // of 1000, offset 900 and size 4096, 100 bytes are read.
    if (flags != 0 || offset > io->sizeHint) return AVIF_RESULT_IO_ERROR;
    size = static_cast<size_t>(std::min<uint64_t>(size, io->sizeHint - offset));
    // Boxes that give the size are small; nothing larger is read for them.
    if (size > kHeadBytes * 64) return AVIF_RESULT_IO_ERROR;
    // The buffer is reused, so the data from one read stays valid only until the next. The size
    // returned may fall short of the request.
    self->piece.resize(size);
    out->data = self->piece.data();
    out->size = storage::read_at(self->fd, offset, self->piece.data(), size);
    return AVIF_RESULT_OK;
}

// Nothing to free: the FdIo lives on the caller's stack and outlives the decoder.
void fd_keep(avifIO*) {}

}  // namespace

std::optional<Dimensions> header_dimensions(int fd, ImageFormat format) {
    struct stat st {};
    // The file size bounds the TIFF reads and serves as libavif's size hint.
    if (::fstat(fd, &st) != 0) return std::nullopt;
    const auto file_size = static_cast<uint64_t>(st.st_size);
    if (format == ImageFormat::Tiff) {
        codecs::tiff_io::FileBytes file{fd, file_size};
        return tiff_size(
            [&](TIFFOpenOptions* opts) { return codecs::tiff_io::open("file", "r", file, opts); });
    }
    if (format == ImageFormat::Avif) {
        FdIo reader;
        reader.io.destroy = fd_keep;
        reader.io.read = fd_read;
        reader.io.sizeHint = file_size;
        reader.io.data = &reader;
        reader.fd = fd;
        return avif_size([&](const codecs::AvifLibrary& avif, avifDecoder* dec) {
            avif.avifDecoderSetIO(dec, &reader.io);
            return AVIF_RESULT_OK;
        });
    }
    std::string head;
    // The second pass rereads from offset 0 with the larger limit.
    for (size_t want : {size_t{16} << 10, kHeadBytes}) {
        head.resize(want);
        // Shrinks to the count actually read.
        head.resize(storage::read_at(fd, 0, head.data(), want));
        const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(head.data()),
                                             head.size());
        if (auto size = header_dimensions(bytes, format)) return size;
        // A short read means the file has ended, so a larger read would find nothing more.
        if (head.size() < want) break;
    }
    return std::nullopt;
}

std::optional<Dimensions> header_dimensions(const std::filesystem::path& path) {
    const auto ext = file_extension(path);
    // An unknown or missing extension gives no size.
    const auto format = ext ? ImageFormat::from_extension(*ext) : std::nullopt;
    if (!format) return std::nullopt;
    // Their headers may lie anywhere in the file: the libraries read what
    // they need of it.
    if (*format == ImageFormat::Tiff)
        return tiff_size(
            [&](TIFFOpenOptions* opts) { return TIFFOpenExt(path.c_str(), "r", opts); });
    if (*format == ImageFormat::Avif)
        return avif_size([&](const codecs::AvifLibrary& avif, avifDecoder* dec) {
            return avif.avifDecoderSetIOFile(dec, path.c_str());
        });
    // Most headers sit in the first few KiB: read more only when the size
    // was not found there and the file goes on (large metadata before it).
    for (size_t want : {size_t{16} << 10, kHeadBytes}) {
        const auto head = storage::read_file_head(path, want);
        // A failed read gives no size instead of trying further.
        if (!head) return std::nullopt;
        const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(head->data()),
                                             head->size());
        if (auto size = header_dimensions(bytes, *format)) return size;
        if (head->size() < want) break;
    }
    return std::nullopt;
}

}  // namespace zintavel
