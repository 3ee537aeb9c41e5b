/*
 * Builds the compression preview for one image. `load_compression_source` runs the batch's own
 * read, orientation and pixel steps once, then keeps a copy reduced to the preview box and stacked
 * full-width bands of the full-scale picture. `CompressionSourceCache` keeps the last few such
 * sources, keyed by path, file time, size and steps. `render_preview` encodes the reduced copy at
 * the request's format and quality and decodes it back into premultiplied ARGB32. When the copy is
 * smaller than the output, it also encodes the bands and scales their size to estimate the written
 * file. `generate_preview` chains the cache and the render, turning errors into a `PreviewFailure`
 * message.
 */
#include "preview/compression_render.hpp"

#include "image/codecs/avif_library.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

#include "engine/image_task.hpp"
#include "engine/orientation_step.hpp"
#include "engine/source_read.hpp"
#include "image/loader.hpp"
#include "metadata/orientation.hpp"
#include "operations/resize.hpp"

namespace zintavel::gtk::preview {

namespace {

// A function-local static, built on first use and shared by every later call.
const ResizeConfig& preview_box() {
    static const ResizeConfig box(
        ResizeConfig::FitInBox{{kCompressionBox, kCompressionBox}, false});
    return box;
}

// Any format other than PNG, WebP or AVIF gets the JPEG text.
const char* failure_text(ImageFormat format) {
    switch (format) {
        case ImageFormat::Png:
            return "PNG compression failed";
        case ImageFormat::WebP:
            return "WebP preview failed";
        case ImageFormat::Avif:
            return "AVIF preview failed";
        default:
            break;
    }
    return "JPEG compression failed";
}

// The engine reads no AVIF; libavif decodes straight into cairo's layout.
SharedPixels decode_avif_for_display(const std::string& bytes) {
    // When `avif_library` gives null, the function returns null, which `render_preview` reports as
    // the format's failure text.
    const zintavel::codecs::AvifLibrary* lib = zintavel::codecs::avif_library();
    if (!lib) return nullptr;
    const zintavel::codecs::AvifLibrary& avif = *lib;
    avifDecoder* decoder = avif.avifDecoderCreate();
    if (!decoder) return nullptr;
    avifImage* image = avif.avifImageCreateEmpty();
    SharedPixels out;
    // The image and decoder are destroyed on every path below; `out` stays null unless both the
    // read and the RGB conversion succeed.
    if (image &&
        avif.avifDecoderReadMemory(decoder, image, reinterpret_cast<const uint8_t*>(bytes.data()),
                                   bytes.size()) == AVIF_RESULT_OK) {
        auto px = std::make_shared<DisplayPixels>();
        px->width = static_cast<int>(image->width);
        px->height = static_cast<int>(image->height);
        // Rows are packed at four bytes per pixel with no padding, and `rowBytes` tells the
        // conversion the same stride.
        px->stride = px->width * 4;
        px->data.resize(static_cast<size_t>(px->stride) * image->height);
        avifRGBImage rgb;
        avif.avifRGBImageSetDefaults(&rgb, image);
        rgb.depth = 8;
        rgb.format = AVIF_RGB_FORMAT_BGRA;  // ARGB32 on little-endian machines
        // Premultiplied alpha matches `DisplayPixels`, so AVIF output shares the layout that
        // `display_pixels` produces.
        rgb.alphaPremultiplied = AVIF_TRUE;
        rgb.pixels = px->data.data();
        rgb.rowBytes = static_cast<uint32_t>(px->stride);
        if (avif.avifImageYUVToRGB(image, &rgb) == AVIF_RESULT_OK) out = std::move(px);
    }
    if (image) avif.avifImageDestroy(image);
    avif.avifDecoderDestroy(decoder);
    return out;
}

// The height of one band in rows; `sample_bands` only splits a picture that is at least two bands
// tall.
constexpr uint32_t kBandRows = 32;

// The rows of `bands` stacked into one image, without the colour profile.
Result<Image> stack_bands(const Image& picture, const std::vector<RowBand>& bands) {
    // The bands must lie inside `picture`; `sample_bands` keeps each top at most height - 32. Each
    // row is copied as `picture.stride()` bytes.
    uint32_t rows = 0;
    for (const RowBand& b : bands)
        rows += b.count;
    // The stacked image carries no colour profile, which is why `render_preview` adds
    // `profile_bytes` back separately.
    auto out = Image::allocate(picture.width(), rows, picture.layout());
    if (!out)
        return std::unexpected(
            ZintavelError(ZintavelError::Processing{"preview", "out of memory"}));
    uint32_t y = 0;
    for (const RowBand& b : bands)
        for (uint32_t r = 0; r < b.count; ++r, ++y)
            std::memcpy(out->row(y), picture.row(b.top + r), picture.stride());
    return std::move(*out);
}

// Widened to 64 bits before multiplying, so the product of two 32-bit sides cannot wrap.
uint64_t pixels_of(const Image& image) {
    return uint64_t{image.width()} * image.height();
}

SharedPixels decode_for_display(const std::string& bytes, ImageFormat format) {
    // AVIF is decoded by the AVIF library directly; every other format goes through the engine's
    // loader and `display_pixels`.
    if (format == ImageFormat::Avif) return decode_avif_for_display(bytes);
    auto decoded = ImageLoader().decode(
        {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, format, "preview");
    if (!decoded) return nullptr;
    return display_pixels(*decoded);
}

}  // namespace

SharedPixels display_pixels(const Image& image) {
    // A failed conversion to 8-bit RGBA returns null, which callers treat as a failure.
    std::optional<Image> rgba = image.to_rgba8();
    if (!rgba) return nullptr;
    auto px = std::make_shared<DisplayPixels>();
    px->width = static_cast<int>(rgba->width());
    px->height = static_cast<int>(rgba->height());
    px->stride = px->width * 4;
    px->data.resize(static_cast<size_t>(px->stride) * rgba->height());
    for (uint32_t y = 0; y < rgba->height(); ++y) {
        const uint8_t* s = rgba->row(y);
        auto* d =
            reinterpret_cast<uint32_t*>(px->data.data() + static_cast<size_t>(y) * px->stride);
        for (uint32_t x = 0; x < rgba->width(); ++x, s += 4) {
            const uint32_t a = s[3];
            // Rounds to nearest: colour 255 at alpha 128 gives (32640 + 127) / 255 = 128.
            const auto pm = [a](uint32_t c) { return (c * a + 127) / 255; };
            // Packs alpha, red, green and blue from the high byte to the low one into a native
            // uint32. That is cairo's ARGB32 in memory on either byte order.
            d[x] = (a << 24) | (pm(s[0]) << 16) | (pm(s[1]) << 8) | pm(s[2]);
        }
    }
    return px;
}

PixelSteps pixel_steps_of(const ProcessingJob& job) {
    return {job.rotation, job.flip, job.resize, job.resize_algorithm, job.adjustments};
}

std::vector<RowBand> sample_bands(uint32_t width, uint32_t height, uint64_t budget) {
    if (width == 0 || height == 0) return {};
    const uint64_t per_band = uint64_t{width} * kBandRows;
    // A picture within the budget, or under 64 rows tall, is sampled whole as one band.
    if (uint64_t{width} * height <= budget || height < 2 * kBandRows) return {{0, height}};
    // For example, 4000 x 3000 with the default budget 1572864 has per_band 128000, so count =
    // clamp(12, 1, 93) = 12 bands.
    const uint64_t count = std::clamp<uint64_t>(budget / per_band, 1, height / kBandRows);
    std::vector<RowBand> bands;
    for (uint64_t i = 0; i < count; ++i) {
        // The centre of the i-th of `count` equal slices; for i = 0 above, 3000 / 24 = 125.
        const uint64_t centre = (2 * i + 1) * height / (2 * count);
        const uint64_t top = std::min<uint64_t>(centre > kBandRows / 2 ? centre - kBandRows / 2 : 0,
                                                height - kBandRows);
        // Rounding down to a multiple of 16 cannot push a band past the bottom, since top was
        // already at most height - 32. For the centre 125, top 109 becomes 96.
        bands.push_back({static_cast<uint32_t>(top & ~uint64_t{15}), kBandRows});
    }
    return bands;
}

uint64_t estimated_file_bytes(uint64_t sample_bytes, uint64_t sample_pixels, uint64_t output_pixels,
                              uint64_t fixed_bytes) {
    // With nothing sampled, or a sample at least as large as the output, the sample's bytes are
    // taken as they are.
    if (sample_pixels == 0 || sample_pixels >= output_pixels) return sample_bytes + fixed_bytes;
    // Bytes scale with pixel count: 200000 bytes for 1536000 sampled pixels of a 12000000-pixel
    // picture give 1562500, then the fixed bytes are added.
    const double scaled = static_cast<double>(sample_bytes) * static_cast<double>(output_pixels) /
                          static_cast<double>(sample_pixels);
    return static_cast<uint64_t>(std::llround(scaled)) + fixed_bytes;
}

Result<SharedCompressionSource> load_compression_source(const std::filesystem::path& path,
                                                        const PixelSteps& steps) {
    // The picture the batch encodes, made by the batch's own steps.
    ProcessingJob job;
    job.rotation = steps.rotation;
    job.flip = steps.flip;
    job.resize = steps.resize;
    job.resize_algorithm = steps.algorithm;
    job.adjustments = steps.adjustments;
    // Read once, as the batch reads it: the orientation and the pixels come
    // from the same bytes.
    const ImageSource image = ImageSource::from_path(path);
    auto file = read_source(path);
    if (!file) return std::unexpected(file.error());
    const uint64_t file_bytes = file->size;
    // The EXIF orientation is only read when the source's format is known; otherwise it is treated
    // as absent.
    const auto exif_turn = image.original_format
                               ? exif::read_orientation(file->text(), *image.original_format)
                               : std::nullopt;
    // The EXIF turn is combined with the requested rotation and flip, so the pixels come out as a
    // batch would write them.
    auto picture = output_pixels(job, image, std::move(*file), ImageLoader(),
                                 OrientationStep::of(exif_turn, steps.rotation, steps.flip));
    if (!picture) return std::unexpected(picture.error());
    auto source = std::make_shared<CompressionSource>();
    source->before_size = file_bytes;
    // The sizes come from the full-scale picture before it is moved into the resize below.
    source->output_pixels = pixels_of(*picture);
    source->profile_bytes = picture->icc_profile().size();
    auto sample = stack_bands(*picture, sample_bands(picture->width(), picture->height()));
    if (!sample) return std::unexpected(sample.error());
    source->sample = std::move(*sample);
    // The reduction always uses bilinear; the steps' algorithm has already shaped the full-scale
    // picture, whose bands feed the size estimate.
    auto reduced =
        resize_image_with_algorithm(std::move(*picture), preview_box(), ResizeAlgorithm::Bilinear);
    if (!reduced) return std::unexpected(reduced.error());
    source->image = std::move(*reduced);
    source->before = display_pixels(source->image);
    if (!source->before)
        return std::unexpected(
            ZintavelError(ZintavelError::Processing{"preview", "out of memory"}));
    return SharedCompressionSource(std::move(source));
}

PreviewResult render_preview(const CompressionSource& source, const PreviewRequest& request) {
    OutputEncoder encoder;
    encoder.progressive_jpeg = request.progressive_jpeg;
    encoder.avif_speed = request.avif_speed;
    encoder.output_dpi = request.output_dpi;
    // `hardware_concurrency` may report 0, hence the floor of one thread.
    encoder.avif_threads = std::max(1u, std::thread::hardware_concurrency());
    const ImageFormat format = request.format;
    auto bytes = encoder.encode(source.image, format, request.quality);
    if (!bytes) return PreviewFailure{failure_text(request.format)};
    SharedPixels after = decode_for_display(*bytes, format);
    if (!after) return PreviewFailure{failure_text(request.format)};
    // A picture that fits the preview box is shown whole: its bytes are the file's.
    uint64_t written = bytes->size();
    // When the reduction changed the pixel count, the reduced file's size is not the real one, so
    // the bands are encoded and their size is scaled.
    if (pixels_of(source.image) != source.output_pixels) {
        auto sampled = encoder.encode(source.sample, format, request.quality);
        if (!sampled) return PreviewFailure{failure_text(request.format)};
        written = estimated_file_bytes(sampled->size(), pixels_of(source.sample),
                                       source.output_pixels, source.profile_bytes);
    }
    return PreviewSuccess{source.before, std::move(after),
                          preview_label(request.format, request.quality), source.before_size,
                          written};
}

Result<SharedCompressionSource> CompressionSourceCache::get(const std::filesystem::path& path,
                                                            const PixelSteps& steps) {
    // A failed stat leaves `ec` set and size 0. That skips both the lookup and the store below, so
    // such a file is loaded afresh each time.
    std::error_code ec;
    const auto modified = std::filesystem::last_write_time(path, ec);
    const auto size = ec ? 0 : std::filesystem::file_size(path, ec);
    {
        std::lock_guard lock(mutex_);
        // A hit needs path, modification time, size and steps all equal. It is moved to the front,
        // so the least recently used entry sits at the back.
        for (auto it = entries_.begin(); it != entries_.end(); ++it)
            if (it->path == path && !ec && it->modified == modified && it->size == size &&
                it->steps == steps) {
                entries_.splice(entries_.begin(), entries_, it);
                return it->source;
            }
    }
    // Loading runs without the lock held, so other threads can use the cache meanwhile.
    auto loaded = load_compression_source(path, steps);
    if (!loaded || ec) return loaded;
    std::lock_guard lock(mutex_);
    // Drops any older entry for the same path and steps, which must differ in time or size, before
    // the fresh one goes in front.
    std::erase_if(entries_, [&](const Entry& e) { return e.path == path && e.steps == steps; });
    entries_.push_front({path, modified, size, steps, *loaded});
    // Evicts from the back, the least recently used, down to the capacity.
    while (entries_.size() > capacity_)
        entries_.pop_back();
    return loaded;
}

PreviewResult generate_preview(const PreviewRequest& request, CompressionSourceCache& cache) {
    auto source = cache.get(request.path, request.steps);
    if (!source) return PreviewFailure{source.error().message()};
    return render_preview(**source, request);
}

}  // namespace zintavel::gtk::preview
