// The compression preview's work, off the main thread and without widgets:
// an image reduced to at most 800 x 800 (decoded once with shrink-on-load and
// kept per image), its lossless PNG size, and the same pixels encoded by the
// batch's own encoder at the requested format and quality, decoded again for
// display as premultiplied ARGB32 rows (cairo's image format).
#pragma once

#include <cstdint>
#include <filesystem>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include "base/error.hpp"
#include "image/encoder.hpp"
#include "image/image.hpp"
#include "state/display/split_view.hpp"

namespace zintavel::gtk::preview {

inline constexpr uint32_t kCompressionBox = 800;

// Premultiplied ARGB32 in native byte order, ready for a cairo image surface.
struct DisplayPixels {
    int width = 0;
    int height = 0;
    int stride = 0;
    std::vector<uint8_t> data;
};
using SharedPixels = std::shared_ptr<const DisplayPixels>;

// One image at preview size, with what never changes between requests.
struct CompressionSource {
    Image image;
    SharedPixels before;       // the reduced image for display
    uint64_t before_size = 0;  // bytes of its lossless PNG
};
using SharedCompressionSource = std::shared_ptr<const CompressionSource>;

Result<SharedCompressionSource> load_compression_source(const std::filesystem::path& path);

struct PreviewRequest {
    std::filesystem::path path;
    ImageFormat format = ImageFormat::Jpeg;
    uint8_t quality = 85;
    // The batch's encoder settings that change the bytes.
    bool progressive_jpeg = false;
    uint8_t avif_speed = 6;
    uint32_t output_dpi = 0;
};

struct PreviewSuccess {
    SharedPixels before;
    SharedPixels after;
    std::string label;
    uint64_t before_size = 0;
    uint64_t after_size = 0;
};
struct PreviewFailure {
    std::string message;
};
using PreviewResult = std::variant<PreviewSuccess, PreviewFailure>;

// Encodes `source` as the request asks and decodes the bytes for display.
PreviewResult render_preview(const CompressionSource& source, const PreviewRequest& request);

// The last few sources, so a new quality only re-encodes. Thread-safe.
class CompressionSourceCache {
  public:
    explicit CompressionSourceCache(size_t capacity = 3) : capacity_(capacity) {}
    Result<SharedCompressionSource> get(const std::filesystem::path& path);

  private:
    struct Entry {
        std::filesystem::path path;
        std::filesystem::file_time_type modified;
        uintmax_t size = 0;
        SharedCompressionSource source;
    };
    std::mutex mutex_;
    std::list<Entry> entries_;  // most recent first
    size_t capacity_;
};

// The whole job of one preview: the source (from the cache), then the render.
PreviewResult generate_preview(const PreviewRequest& request, CompressionSourceCache& cache);

// Display pixels from any image (converted to 8-bit RGBA first).
SharedPixels display_pixels(const Image& image);

}  // namespace zintavel::gtk::preview
