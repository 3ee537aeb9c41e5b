// Lossy WebP through libwebp; a colour profile goes in through the muxer.
#include <webp/encode.h>
#include <webp/mux.h>

#include <memory>

#include "image/codecs/codecs.hpp"

namespace zintavel::codecs {

namespace {

// Turns libwebp's encoder error codes into the text of a Processing error.
const char* encoding_error_text(WebPEncodingError e) {
    switch (e) {
        case VP8_ENC_ERROR_OUT_OF_MEMORY:
            return "out of memory";
        case VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY:
            return "out of memory while flushing the bitstream";
        case VP8_ENC_ERROR_NULL_PARAMETER:
            return "missing parameter";
        case VP8_ENC_ERROR_INVALID_CONFIGURATION:
            return "invalid configuration";
        case VP8_ENC_ERROR_BAD_DIMENSION:
            return "image dimensions exceed the WebP limit of 16383 pixels";
        case VP8_ENC_ERROR_PARTITION0_OVERFLOW:
            return "partition 0 is too big";
        case VP8_ENC_ERROR_PARTITION_OVERFLOW:
            return "partition is too big";
        case VP8_ENC_ERROR_BAD_WRITE:
            return "picture writer failed";
        case VP8_ENC_ERROR_FILE_TOO_BIG:
            return "file is bigger than 4 GiB";
        case VP8_ENC_ERROR_USER_ABORT:
            return "encoding aborted";
        default:
            return "encoding failed";
    }
}

// Every failure in this file carries the operation name "webp_encode".
ZintavelError failure(std::string text) {
    return ZintavelError::Processing{"webp_encode", std::move(text)};
}

// The constructor initialises the picture and the memory writer and the destructor frees both, so
// every early return in encode_webp releases them.
struct Picture {
    WebPPicture pic;
    WebPMemoryWriter writer;
    Picture() {
        WebPPictureInit(&pic);
        WebPMemoryWriterInit(&writer);
    }
    ~Picture() {
        WebPPictureFree(&pic);
        WebPMemoryWriterClear(&writer);
    }
};

// Wraps an encoded WebP in a container together with an ICCP chunk.
Result<std::string> with_profile(const WebPMemoryWriter& w, IccProfile icc) {
    std::unique_ptr<WebPMux, decltype(&WebPMuxDelete)> mux(WebPMuxNew(), &WebPMuxDelete);
    if (!mux) return std::unexpected(failure("out of memory"));
    const WebPData image{w.mem, w.size};
    const WebPData profile{icc.data(), icc.size()};
    // copy_data 0 makes the mux refer to the writer's memory and the profile without copying them;
    // both stay alive until WebPMuxAssemble has finished.
    if (WebPMuxSetImage(mux.get(), &image, 0) != WEBP_MUX_OK ||
        WebPMuxSetChunk(mux.get(), "ICCP", &profile, 0) != WEBP_MUX_OK)
        return std::unexpected(failure("cannot add the colour profile"));
    WebPData out;
    WebPDataInit(&out);
    if (WebPMuxAssemble(mux.get(), &out) != WEBP_MUX_OK)
        return std::unexpected(failure("cannot assemble the file"));
    // The assembled bytes belong to libwebp, so they are copied into a string before WebPDataClear
    // frees them.
    std::string bytes(reinterpret_cast<const char*>(out.bytes), out.size);
    WebPDataClear(&out);
    return bytes;
}

}  // namespace

// Lossy WebP at settings.quality, with the profile added only when settings.icc is not empty.
Result<std::string> encode_webp(const Image& image, const WebpSettings& settings) {
    try {
        std::optional<Image> converted;
        const Image* src = &image;
        // Layouts other than 8-bit RGB and RGBA, such as gray or 16-bit, are widened to RGBA8; an
        // empty result means memory ran out.
        if (image.layout() != PixelLayout::Rgb8 && image.layout() != PixelLayout::Rgba8) {
            converted = image.to_rgba8();
            if (!converted) return std::unexpected(failure("out of memory"));
            src = &*converted;
        }
        WebPConfig config;
        if (!WebPConfigInit(&config)) return std::unexpected(failure("library version mismatch"));
        config.lossless = 0;
        // Compresses the alpha plane too, where the picture has one.
        config.alpha_compression = 1;
        config.quality = settings.quality;
        // Rejects values outside libwebp's ranges, such as a quality above 100.
        if (!WebPValidateConfig(&config))
            return std::unexpected(
                failure(encoding_error_text(VP8_ENC_ERROR_INVALID_CONFIGURATION)));

        Picture p;
        // Checked before the int casts below; a width or height over WEBP_MAX_DIMENSION fails with
        // the dimension message.
        if (src->width() > WEBP_MAX_DIMENSION || src->height() > WEBP_MAX_DIMENSION)
            return std::unexpected(failure(encoding_error_text(VP8_ENC_ERROR_BAD_DIMENSION)));
        p.pic.width = static_cast<int>(src->width());
        p.pic.height = static_cast<int>(src->height());
        const int stride = static_cast<int>(src->stride());
        const int ok = src->layout() == PixelLayout::Rgb8
                           ? WebPPictureImportRGB(&p.pic, src->data(), stride)
                           : WebPPictureImportRGBA(&p.pic, src->data(), stride);
        if (!ok) return std::unexpected(failure(encoding_error_text(p.pic.error_code)));
        // WebPMemoryWrite collects the encoded bytes into p.writer through custom_ptr.
        p.pic.writer = WebPMemoryWrite;
        p.pic.custom_ptr = &p.writer;
        if (!WebPEncode(&config, &p.pic))
            return std::unexpected(failure(encoding_error_text(p.pic.error_code)));
        // Called while `p` is still alive, because the mux refers to p.writer's memory.
        if (!settings.icc.empty()) return with_profile(p.writer, settings.icc);
        // The string is built before `p` goes out of scope and its destructor clears the writer.
        return std::string(reinterpret_cast<const char*>(p.writer.mem), p.writer.size);
    } catch (const std::bad_alloc&) {
        // Catches bad_alloc thrown by the copies and conversions above, not by libwebp, which
        // reports through error codes.
        return std::unexpected(failure("out of memory"));
    }
}

}  // namespace zintavel::codecs
