/*
 * Reads and replaces a WebP file's metadata chunks through libwebp's mux API. open_mux parses the
 * caller's bytes with copy_data 0, so the mux refers to them and they must outlive it. webp_chunk
 * copies a chunk out before the mux is freed. webp_with_chunks deletes and sets chunks, then
 * assembles a whole new file.
 */
#include "metadata/webp_chunks.hpp"

#include <webp/mux.h>

#include <memory>

namespace zintavel::exif {

namespace {

struct MuxDeleter {
    void operator()(WebPMux* m) const { WebPMuxDelete(m); }
};
using MuxPtr = std::unique_ptr<WebPMux, MuxDeleter>;

MuxPtr open_mux(std::string_view d) {
    WebPData data{reinterpret_cast<const uint8_t*>(d.data()), d.size()};
    return MuxPtr(WebPMuxCreate(&data, 0));
}

// An absent value leaves the chunk alone. Otherwise any existing chunk is deleted, with none found
// counting as success. An empty value stops there, and anything else is set with copy_data 1, so
// the mux holds its own copy.
bool mux_replace(WebPMux* mux, const char* fourcc, const std::optional<std::string>& value) {
    if (!value) return true;
    const auto del = WebPMuxDeleteChunk(mux, fourcc);
    if (del != WEBP_MUX_OK && del != WEBP_MUX_NOT_FOUND) return false;
    if (value->empty()) return true;
    WebPData data{reinterpret_cast<const uint8_t*>(value->data()), value->size()};
    return WebPMuxSetChunk(mux, fourcc, &data, 1) == WEBP_MUX_OK;
}

}  // namespace

std::expected<std::optional<std::string>, std::string> webp_chunk(std::string_view file,
                                                                  const char* fourcc) {
    MuxPtr mux = open_mux(file);
    if (!mux) return std::unexpected("not a valid WebP file");
    // The chunk points into the caller's file data, so it is copied before the function returns.
    WebPData chunk;
    if (WebPMuxGetChunk(mux.get(), fourcc, &chunk) != WEBP_MUX_OK) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(chunk.bytes), chunk.size);
}

std::expected<std::string, std::string> webp_with_chunks(std::string_view file,
                                                         const std::optional<std::string>& exif,
                                                         const std::optional<std::string>& xmp) {
    MuxPtr mux = open_mux(file);
    if (!mux) return std::unexpected("not a valid WebP file");
    if (!mux_replace(mux.get(), "EXIF", exif) || !mux_replace(mux.get(), "XMP ", xmp))
        return std::unexpected("cannot update WebP metadata chunks");
    WebPData out;
    WebPDataInit(&out);
    // The assembled file belongs to the caller of WebPMuxAssemble; it is copied into a string,
    // then freed with WebPDataClear.
    if (WebPMuxAssemble(mux.get(), &out) != WEBP_MUX_OK)
        return std::unexpected("cannot assemble WebP file");
    std::string bytes(reinterpret_cast<const char*>(out.bytes), out.size);
    WebPDataClear(&out);
    return bytes;
}

}  // namespace zintavel::exif
