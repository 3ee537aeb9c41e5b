#include "preview/compression_render.hpp"

#include "image/codecs/avif_library.hpp"

#include <algorithm>
#include <thread>

#include "image/loader.hpp"
#include "operations/resize.hpp"
#include "records/operation_settings.hpp"

namespace zintavel::gtk::preview {

namespace {

const ResizeConfig& preview_box() {
    static const ResizeConfig box(
        ResizeConfig::FitInBox{{kCompressionBox, kCompressionBox}, false});
    return box;
}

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
    const zintavel::codecs::AvifLibrary* lib = zintavel::codecs::avif_library();
    if (!lib) return nullptr;
    const zintavel::codecs::AvifLibrary& avif = *lib;
    avifDecoder* decoder = avif.avifDecoderCreate();
    if (!decoder) return nullptr;
    avifImage* image = avif.avifImageCreateEmpty();
    SharedPixels out;
    if (image &&
        avif.avifDecoderReadMemory(decoder, image, reinterpret_cast<const uint8_t*>(bytes.data()),
                                   bytes.size()) == AVIF_RESULT_OK) {
        auto px = std::make_shared<DisplayPixels>();
        px->width = static_cast<int>(image->width);
        px->height = static_cast<int>(image->height);
        px->stride = px->width * 4;
        px->data.resize(static_cast<size_t>(px->stride) * image->height);
        avifRGBImage rgb;
        avif.avifRGBImageSetDefaults(&rgb, image);
        rgb.depth = 8;
        rgb.format = AVIF_RGB_FORMAT_BGRA;  // ARGB32 on little-endian machines
        rgb.alphaPremultiplied = AVIF_TRUE;
        rgb.pixels = px->data.data();
        rgb.rowBytes = static_cast<uint32_t>(px->stride);
        if (avif.avifImageYUVToRGB(image, &rgb) == AVIF_RESULT_OK) out = std::move(px);
    }
    if (image) avif.avifImageDestroy(image);
    avif.avifDecoderDestroy(decoder);
    return out;
}

SharedPixels decode_for_display(const std::string& bytes, ImageFormat format) {
    if (format == ImageFormat::Avif) return decode_avif_for_display(bytes);
    auto decoded = ImageLoader().decode(
        {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, format, "preview");
    if (!decoded) return nullptr;
    return display_pixels(*decoded);
}

}  // namespace

SharedPixels display_pixels(const Image& image) {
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
            const auto pm = [a](uint32_t c) { return (c * a + 127) / 255; };
            d[x] = (a << 24) | (pm(s[0]) << 16) | (pm(s[1]) << 8) | pm(s[2]);
        }
    }
    return px;
}

Result<SharedCompressionSource> load_compression_source(const std::filesystem::path& path) {
    // Shrink-on-load: the decoder may scale down as far as the preview box allows.
    auto loaded = ImageLoader().load_scaled(
        path, [](Dimensions full) { return preview_box().target_for(full.width, full.height); });
    if (!loaded) return std::unexpected(loaded.error());
    auto reduced = resize_image_with_algorithm(std::move(loaded->image), preview_box(),
                                               ResizeAlgorithm::Bilinear);
    if (!reduced) return std::unexpected(reduced.error());
    auto source = std::make_shared<CompressionSource>();
    source->image = std::move(*reduced);
    // Lossless reference: what the batch writes as PNG with compression off.
    auto png = OutputEncoder().encode(source->image, ImageFormat::Png, std::nullopt);
    if (!png)
        return std::unexpected(
            ZintavelError(ZintavelError::Processing{"preview", "Failed to encode original"}));
    source->before_size = png->size();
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
    encoder.avif_threads = std::max(1u, std::thread::hardware_concurrency());
    const ImageFormat format = request.format;
    auto bytes = encoder.encode(source.image, format, request.quality);
    if (!bytes) return PreviewFailure{failure_text(request.format)};
    SharedPixels after = decode_for_display(*bytes, format);
    if (!after) return PreviewFailure{failure_text(request.format)};
    return PreviewSuccess{source.before, std::move(after),
                          preview_label(request.format, request.quality), source.before_size,
                          bytes->size()};
}

Result<SharedCompressionSource> CompressionSourceCache::get(const std::filesystem::path& path) {
    std::error_code ec;
    const auto modified = std::filesystem::last_write_time(path, ec);
    const auto size = ec ? 0 : std::filesystem::file_size(path, ec);
    {
        std::lock_guard lock(mutex_);
        for (auto it = entries_.begin(); it != entries_.end(); ++it)
            if (it->path == path && !ec && it->modified == modified && it->size == size) {
                entries_.splice(entries_.begin(), entries_, it);
                return it->source;
            }
    }
    auto loaded = load_compression_source(path);
    if (!loaded || ec) return loaded;
    std::lock_guard lock(mutex_);
    std::erase_if(entries_, [&](const Entry& e) { return e.path == path; });
    entries_.push_front({path, modified, size, *loaded});
    while (entries_.size() > capacity_)
        entries_.pop_back();
    return loaded;
}

PreviewResult generate_preview(const PreviewRequest& request, CompressionSourceCache& cache) {
    auto source = cache.get(request.path);
    if (!source) return PreviewFailure{source.error().message()};
    return render_preview(**source, request);
}

}  // namespace zintavel::gtk::preview
