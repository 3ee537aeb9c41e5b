// WebP decoding with libwebp. The demuxer reads every container form; only
// the first frame is decoded, straight into its place on the canvas.
#include <webp/decode.h>
#include <webp/demux.h>

#include <memory>

#include "image/codecs/decoders.hpp"

namespace zintavel::codecs {

namespace {

// Lets unique_ptr free the demuxer on every return path, including each error return.
struct DemuxDeleter {
    void operator()(WebPDemuxer* d) const { WebPDemuxDelete(d); }
};

// Turns a libwebp status into the clause that follows "WebP decoding error: ".
const char* status_text(VP8StatusCode status) {
    switch (status) {
        case VP8_STATUS_OUT_OF_MEMORY:
            return "out of memory";
        case VP8_STATUS_INVALID_PARAM:
            return "invalid parameter";
        case VP8_STATUS_BITSTREAM_ERROR:
            return "bitstream error";
        case VP8_STATUS_UNSUPPORTED_FEATURE:
            return "unsupported feature";
        case VP8_STATUS_NOT_ENOUGH_DATA:
            return "not enough data";
        default:
            return "decoding failed";
    }
}

}  // namespace

Decoded decode_webp(Bytes data, size_t max_pixel_bytes) {
    const WebPData input{data.data(), data.size()};
    // The demuxer parses the container over `data` without decoding it, and fails on input that is
    // invalid or truncated.
    std::unique_ptr<WebPDemuxer, DemuxDeleter> demux(WebPDemux(&input));
    if (!demux) return std::unexpected("WebP decoding error: invalid or truncated file");
    const uint32_t canvas_w = WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_WIDTH);
    const uint32_t canvas_h = WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_HEIGHT);
    // An animated file's canvas is given alpha, because the first frame can leave parts of the
    // canvas uncovered.
    const bool animated = WebPDemuxGetI(demux.get(), WEBP_FF_FORMAT_FLAGS) & ANIMATION_FLAG;

    WebPIterator frame{};
    // Frames are numbered from 1, so this asks for the first frame.
    if (!WebPDemuxGetFrame(demux.get(), 1, &frame))
        return std::unexpected("WebP decoding error: no image frame");
    // Copy what we need: the iterator is released at once.
    const WebPIterator first = frame;
    // The copy keeps the offsets, the size and the fragment pointer; the fragment points into
    // `data`, which outlives the decode.
    WebPDemuxReleaseIterator(&frame);
    // The sums are taken in 64 bits so they cannot overflow int. Example: canvas width 100,
    // x_offset 60 and width 50 give 110, which is rejected.
    if (first.x_offset < 0 || first.y_offset < 0 || first.width <= 0 || first.height <= 0 ||
        static_cast<uint64_t>(first.x_offset) + static_cast<uint64_t>(first.width) > canvas_w ||
        static_cast<uint64_t>(first.y_offset) + static_cast<uint64_t>(first.height) > canvas_h)
        return std::unexpected("WebP decoding error: frame outside the canvas");

    const bool alpha = animated || first.has_alpha;
    const PixelLayout layout = alpha ? PixelLayout::Rgba8 : PixelLayout::Rgb8;
    // Tells allocate_output whether the frame fills the whole canvas or leaves part of it
    // uncovered.
    const bool covers =
        first.width == static_cast<int>(canvas_w) && first.height == static_cast<int>(canvas_h);
    auto img = allocate_output(canvas_w, canvas_h, layout, max_pixel_bytes, !covers);
    if (!img) return img;

    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config))
        return std::unexpected("WebP decoding error: library version mismatch");
    const size_t bpp = static_cast<size_t>(bytes_per_pixel(layout));
    config.output.colorspace = alpha ? MODE_RGBA : MODE_RGB;
    // libwebp writes straight into `img`, so no copy of the pixels follows.
    config.output.is_external_memory = 1;
    // The output starts at the frame's offset within the canvas row.
    config.output.u.RGBA.rgba =
        img->row(static_cast<uint32_t>(first.y_offset)) + static_cast<size_t>(first.x_offset) * bpp;
    config.output.u.RGBA.stride = static_cast<int>(img->stride());
    // The last row needs only the frame's width, not a full stride. Example: an RGBA canvas 100
    // wide (stride 400) and a frame 50 wide and 3 high give 400*2 + 200 = 1000 bytes.
    config.output.u.RGBA.size = img->stride() * static_cast<size_t>(first.height - 1) +
                                static_cast<size_t>(first.width) * bpp;
    VP8StatusCode status = WebPDecode(first.fragment.bytes, first.fragment.size, &config);
    // With external memory the pixels stay in `img`; this frees only what the decoder allocated
    // itself.
    WebPFreeDecBuffer(&config.output);
    if (status != VP8_STATUS_OK)
        return std::unexpected(std::string("WebP decoding error: ") + status_text(status));

    WebPChunkIterator icc{};
    // Only the first ICCP chunk is attached, and its iterator is released only when one was found.
    if (WebPDemuxGetChunk(demux.get(), "ICCP", 1, &icc)) {
        attach_icc_profile(*img, {icc.chunk.bytes, icc.chunk.size});
        WebPDemuxReleaseChunkIterator(&icc);
    }
    // Passes the total frame count, since only the first frame was decoded.
    note_first_only(*img, WebPDemuxGetI(demux.get(), WEBP_FF_FRAME_COUNT), "frame");
    return img;
}

}  // namespace zintavel::codecs
