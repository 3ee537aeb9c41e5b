// The compression preview's work, off the main thread and without widgets:
// the picture a batch encodes for an image (made once by the engine's own
// steps and kept per image), reduced to at most 800 x 800 for display and
// encoded by the batch's encoder at the requested format and quality,
// decoded again as premultiplied ARGB32 rows (cairo's image format). The
// written file's size is estimated from bands of the full-scale picture
// encoded the same way.
#pragma once

#include <cstdint>
#include <filesystem>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/error.hpp"
#include "image/encoder.hpp"
#include "image/image.hpp"
#include "records/job.hpp"
#include "records/operation_settings.hpp"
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

// What a batch does to the pixels before encoding them, which decides the
// size of the file it writes.
struct PixelSteps {
    std::optional<Rotation> rotation;
    std::optional<Flip> flip;
    std::optional<ResizeConfig> resize;
    ResizeAlgorithm algorithm = ResizeAlgorithm::Lanczos3;
    std::optional<AdjustmentsConfig> adjustments;
    friend bool operator==(const PixelSteps&, const PixelSteps&) = default;
};
PixelSteps pixel_steps_of(const ProcessingJob& job);

// The full-scale picture is estimated from at most this many of its pixels.
inline constexpr uint64_t kSamplePixels = uint64_t{1536} * 1024;

// Rows [top, top + count) of a picture.
struct RowBand {
    uint32_t top = 0;
    uint32_t count = 0;
    friend bool operator==(const RowBand&, const RowBand&) = default;
};
// Full-width bands spread evenly down a width x height picture, together at
// most `budget` pixels (one band at least); the whole picture when it fits.
// Band edges fall on 16-row block rows, as the lossy encoders' blocks do.
std::vector<RowBand> sample_bands(uint32_t width, uint32_t height, uint64_t budget = kSamplePixels);

// The written file's bytes estimated from `sample_bytes` encoded for
// `sample_pixels` of a picture of `output_pixels`, plus what does not grow
// with the picture (its colour profile).
uint64_t estimated_file_bytes(uint64_t sample_bytes, uint64_t sample_pixels, uint64_t output_pixels,
                              uint64_t fixed_bytes);

// One image as the batch encodes it, with what never changes between requests.
struct CompressionSource {
    Image image;               // reduced to the preview box
    SharedPixels before;       // the reduced image for display
    uint64_t before_size = 0;  // bytes of the source file
    Image sample;              // bands of the full-scale picture, without colour profile
    uint64_t output_pixels = 0;
    uint64_t profile_bytes = 0;  // its colour profile, which the file carries once
};
using SharedCompressionSource = std::shared_ptr<const CompressionSource>;

Result<SharedCompressionSource> load_compression_source(const std::filesystem::path& path,
                                                        const PixelSteps& steps = {});

struct PreviewRequest {
    std::filesystem::path path;
    ImageFormat format = ImageFormat::Jpeg;
    uint8_t quality = 85;
    // The batch's encoder settings that change the bytes.
    bool progressive_jpeg = false;
    uint8_t avif_speed = 6;
    uint32_t output_dpi = 0;
    PixelSteps steps = {};
};

struct PreviewSuccess {
    SharedPixels before;
    SharedPixels after;
    std::string label;
    uint64_t before_size = 0;  // the source file
    uint64_t after_size = 0;   // the file a batch writes, estimated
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
    Result<SharedCompressionSource> get(const std::filesystem::path& path,
                                        const PixelSteps& steps = {});

  private:
    struct Entry {
        std::filesystem::path path;
        std::filesystem::file_time_type modified;
        uintmax_t size = 0;
        PixelSteps steps;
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
