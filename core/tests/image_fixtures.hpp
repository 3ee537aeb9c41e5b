// Small encoded images and XMP packets made in code for metadata tests, and
// decoders that read the images back with the format libraries directly.
#pragma once

#include <libdeflate.h>
#include <spng.h>
#include <turbojpeg.h>
#include <unistd.h>
#include <webp/decode.h>
#include <webp/encode.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "metadata/exif_container.hpp"

namespace zintavel::testing {

// Packed RGB, three bytes per pixel and w * 3 per row. Channels wrap modulo 256 once x reaches 16
// (x = 17 gives 272 → 16). At the default 16 x 12, the maxima are 240, 176 and (15 + 11) * 8 =
// 208, with no wrap.
inline std::vector<uint8_t> gradient_rgb(int w, int h) {
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 3];
            p[0] = static_cast<uint8_t>(x * 16);
            p[1] = static_cast<uint8_t>(y * 16);
            p[2] = static_cast<uint8_t>((x + y) * 8);
        }
    return px;
}

// Quality 90 with 4:4:4 sampling, so chroma is not subsampled. Pitch 0 lets turbojpeg take w * 3.
// The output buffer is allocated by the library and released with tjFree after copying.
inline std::string encode_jpeg(int w, int h) {
    auto px = gradient_rgb(w, h);
    tjhandle tj = tjInitCompress();
    unsigned char* buf = nullptr;
    unsigned long size = 0;
    tjCompress2(tj, px.data(), w, 0, h, TJPF_RGB, &buf, &size, TJSAMP_444, 90, 0);
    std::string out(reinterpret_cast<char*>(buf), size);
    tjFree(buf);
    tjDestroy(tj);
    return out;
}

// 8-bit truecolour, encoded into the context's own buffer. SPNG_ENCODE_FINALIZE completes the
// stream, and the buffer handed back is the caller's to free with std::free.
inline std::string encode_png(int w, int h) {
    auto px = gradient_rgb(w, h);
    spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
    spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr ihdr{};
    ihdr.width = static_cast<uint32_t>(w);
    ihdr.height = static_cast<uint32_t>(h);
    ihdr.bit_depth = 8;
    ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
    spng_set_ihdr(ctx, &ihdr);
    spng_encode_image(ctx, px.data(), px.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
    size_t len = 0;
    int err = 0;
    void* buf = spng_get_png_buffer(ctx, &len, &err);
    std::string out(static_cast<char*>(buf), len);
    std::free(buf);
    spng_ctx_free(ctx);
    return out;
}

// Lossless, so decoding returns exactly the gradient's bytes. The row stride is w * 3.
inline std::string encode_webp(int w, int h) {
    auto px = gradient_rgb(w, h);
    uint8_t* buf = nullptr;
    const size_t size = WebPEncodeLosslessRGB(px.data(), w, h, w * 3, &buf);
    std::string out(reinterpret_cast<char*>(buf), size);
    WebPFree(buf);
    return out;
}

// Picks the encoder for the container. An enum value outside the switch yields an empty string.
inline std::string encode(exif::Container c, int w = 16, int h = 12) {
    switch (c) {
        case exif::Container::Jpeg:
            return encode_jpeg(w, h);
        case exif::Container::Png:
            return encode_png(w, h);
        case exif::Container::WebP:
            return encode_webp(w, h);
    }
    return {};
}

// Decoded RGB pixels, or nullopt when the library rejects the file.
inline std::optional<std::vector<uint8_t>> decode(exif::Container c, const std::string& file) {
    const auto* data = reinterpret_cast<const unsigned char*>(file.data());
    switch (c) {
        case exif::Container::Jpeg: {
            tjhandle tj = tjInitDecompress();
            int w = 0, h = 0, sub = 0, cs = 0;
            std::optional<std::vector<uint8_t>> out;
            if (tjDecompressHeader3(tj, data, file.size(), &w, &h, &sub, &cs) == 0) {
                std::vector<uint8_t> px(static_cast<size_t>(w) * h * 3);
                if (tjDecompress2(tj, data, file.size(), px.data(), w, 0, h, TJPF_RGB, 0) == 0)
                    out = std::move(px);
            }
            tjDestroy(tj);
            return out;
        }
        case exif::Container::Png: {
            spng_ctx* ctx = spng_ctx_new(0);
            spng_set_png_buffer(ctx, data, file.size());
            size_t len = 0;
            std::optional<std::vector<uint8_t>> out;
            if (spng_decoded_image_size(ctx, SPNG_FMT_RGB8, &len) == 0) {
                std::vector<uint8_t> px(len);
                if (spng_decode_image(ctx, px.data(), len, SPNG_FMT_RGB8, 0) == 0)
                    out = std::move(px);
            }
            spng_ctx_free(ctx);
            return out;
        }
        case exif::Container::WebP: {
            int w = 0, h = 0;
            uint8_t* px = WebPDecodeRGB(data, file.size(), &w, &h);
            if (!px) return std::nullopt;
            std::vector<uint8_t> out(px, px + static_cast<size_t>(w) * h * 3);
            WebPFree(px);
            return out;
        }
    }
    return std::nullopt;
}

// Lower-case extension without the leading dot.
inline std::string extension_of(exif::Container c) {
    switch (c) {
        case exif::Container::Jpeg:
            return "jpg";
        case exif::Container::Png:
            return "png";
        case exif::Container::WebP:
            return "webp";
    }
    return {};
}

// Reads the whole file as raw bytes. A file that cannot be opened gives an empty string.
inline std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The temporary stream is flushed and closed at the end of the statement.
inline void spit(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

// A JPEG with raw segments inserted right after SOI.
inline std::string jpeg_with_segments(const std::string& jpeg,
                                      const std::vector<std::string>& segments) {
    // The first two bytes are the SOI marker. The inserted segments come before every segment
    // already in the file, in the order given.
    std::string out = jpeg.substr(0, 2);
    for (const auto& s : segments)
        out += s;
    out += jpeg.substr(2);
    return out;
}

inline std::string jpeg_segment(uint8_t marker, const std::string& payload) {
    // The big-endian length counts the two length bytes and the payload but not the marker. A
    // 14-byte payload gives length 16, written as 0x00 0x10.
    const size_t len = payload.size() + 2;
    std::string s = {'\xFF', static_cast<char>(marker), static_cast<char>(len >> 8),
                     static_cast<char>(len & 0xFF)};
    return s + payload;
}

// A whole PNG chunk: length, type, data and CRC.
inline std::string png_chunk(const std::string& type, const std::string& data) {
    // The length field holds the data size only, and the CRC covers type and data but skips the
    // four length bytes. Five bytes of data give 13 bytes before the CRC, 9 of them checksummed,
    // and 17 in all.
    std::string c;
    for (int s = 24; s >= 0; s -= 8)
        c.push_back(static_cast<char>((data.size() >> s) & 0xFF));
    c += type + data;
    const uint32_t crc = libdeflate_crc32(0, c.data() + 4, c.size() - 4);
    for (int s = 24; s >= 0; s -= 8)
        c.push_back(static_cast<char>((crc >> s) & 0xFF));
    return c;
}

// Text as zlib data, as zTXt and compressed iTXt chunks hold it.
inline std::string zlib_compressed(const std::string& text) {
    // Level 6. The buffer starts at the library's worst-case bound and is shrunk to the bytes
    // actually written.
    libdeflate_compressor* c = libdeflate_alloc_compressor(6);
    std::string out(libdeflate_zlib_compress_bound(c, text.size()), '\0');
    out.resize(libdeflate_zlib_compress(c, text.data(), text.size(), out.data(), out.size()));
    libdeflate_free_compressor(c);
    return out;
}

// An XMP packet as Photoshop leaves it after many saves: a creator, a city
// and `ancestors` document ancestors (some 40 bytes each), with `padding`
// spaces before its end.
inline std::string ancestors_xmp(size_t ancestors, size_t padding = 0) {
    // Each entry is an 8-byte opening tag, "xmp.did:", a seven-digit number from 1000000 upward
    // and a 9-byte closing tag: 32 bytes while i stays below 9000000. The padding spaces go just
    // before the closing processing instruction.
    std::string bag;
    for (size_t i = 0; i < ancestors; ++i)
        bag += "<rdf:li>xmp.did:" + std::to_string(1000000 + i) + "</rdf:li>";
    return R"(<?xpacket begin="" id="W5M0MpCehiHzreSzNTczkc9d"?>)"
           R"(<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF )"
           R"(xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">)"
           R"(<rdf:Description rdf:about="" xmlns:dc="http://purl.org/dc/elements/1.1/" )"
           R"(xmlns:photoshop="http://ns.adobe.com/photoshop/1.0/" photoshop:City="Munich">)"
           R"(<dc:creator><rdf:Seq><rdf:li>Jane Roe</rdf:li></rdf:Seq></dc:creator>)"
           R"(<photoshop:DocumentAncestors><rdf:Bag>)" +
           bag + R"(</rdf:Bag></photoshop:DocumentAncestors></rdf:Description></rdf:RDF>)" +
           R"(</x:xmpmeta>)" + std::string(padding, ' ') + R"(<?xpacket end="w"?>)";
}

// A fresh, empty folder under the test temporary directory.
inline std::filesystem::path fresh_dir(const std::string& name) {
    // The process id keeps parallel test processes apart. Leftovers under the same name are
    // removed first, and remove_all on a missing path is not an error.
    auto dir = std::filesystem::temp_directory_path() /
               ("zintavel-test-" + name + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

}  // namespace zintavel::testing
