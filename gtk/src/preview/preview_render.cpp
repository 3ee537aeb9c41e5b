#include "preview/preview_render.hpp"

#include <algorithm>
#include <system_error>

#include "image/loader.hpp"
#include "metadata/orientation.hpp"
#include "operations/adjustments.hpp"
#include "operations/resize.hpp"
#include "operations/watermark.hpp"
#include "state/forms/resize_form.hpp"

namespace zintavel::gtk::preview {

namespace {

Result<Image> checked(std::optional<Image> image, const char* operation) {
    if (image) return std::move(*image);
    return std::unexpected(ZintavelError::Processing{operation, "Out of memory"});
}

Result<Image> to_display(Result<Image> image) {
    if (!image) return image;
    if (image->layout() == PixelLayout::Rgba8) return image;
    return checked(image->to_rgba8(), "preview");
}

// The orientation a rotation setting asks for, as the batch applies it.
Result<Image> orient(const Image& image, Rotation rotation, Flip flip,
                     std::optional<uint16_t> exif_orientation) {
    std::optional<Image> turned;
    switch (rotation) {
        case Rotation::Cw90:
            turned = image.rotate90();
            break;
        case Rotation::Cw180:
            turned = image.rotate180();
            break;
        case Rotation::Cw270:
            turned = image.rotate270();
            break;
        case Rotation::AutoOrient:
            turned = exif_orientation ? exif::apply_orientation(image, *exif_orientation)
                                      : image.clone();
            break;
        case Rotation::None:
            turned = image.clone();
            break;
    }
    auto result = checked(std::move(turned), "rotate");
    if (!result || flip == Flip::None) return result;
    return checked(flip == Flip::Horizontal ? result->flip_horizontal() : result->flip_vertical(),
                   "flip");
}

// Fits an image decoded from a file of size `full` (already turned as the
// image is) into the preview box; the target comes from the stored size, as
// in a batch, so a reduced decode ends at the same size.
Result<Image> fit_to_box(const Image& image, Dimensions full) {
    const Dimensions target = preview_fit().target_for(full.width, full.height);
    return resize_image_with_algorithm(image, ResizeConfig::Exact{target},
                                       ResizeAlgorithm::Bilinear);
}

bool swaps_sides(Rotation rotation, const PreviewSource& source) {
    if (rotation == Rotation::Cw90 || rotation == Rotation::Cw270) return true;
    if (rotation != Rotation::AutoOrient) return false;
    const auto value = source.orientation();
    return value && exif::orientation_steps(*value).clockwise_degrees % 180 == 90;
}

}  // namespace

ResizeConfig preview_fit() {
    return ResizeConfig::FitInBox{{resize_form::kPreviewBox, resize_form::kPreviewBox}, true};
}

Result<std::shared_ptr<const PreviewSource>> load_preview_source(
    const std::filesystem::path& path) {
    // Shrink-on-load keeps twice the preview box, as a batch keeps twice its
    // target, so the resampling filter sees the detail it needs.
    const ImageLoader::MinSize min_size = [](Dimensions full) {
        const Dimensions fit = preview_fit().target_for(full.width, full.height);
        return Dimensions{std::min(fit.width * 2, full.width),
                          std::min(fit.height * 2, full.height)};
    };
    auto decoded = ImageLoader().load_scaled(path, min_size);
    if (!decoded) return std::unexpected(decoded.error());
    auto source = std::make_shared<PreviewSource>();
    source->full = decoded->full;
    source->reduced = std::move(decoded->image);
    auto fitted = fit_to_box(source->reduced, source->full);
    if (!fitted) return std::unexpected(fitted.error());
    source->fitted = std::move(*fitted);
    source->path = path;
    return std::shared_ptr<const PreviewSource>(std::move(source));
}

std::optional<uint16_t> PreviewSource::orientation() const {
    std::call_once(orientation_once_, [this] { orientation_ = exif::read_orientation(path); });
    return orientation_;
}

Result<std::shared_ptr<const PreviewSource>> PreviewSourceCache::get(
    const std::filesystem::path& path) {
    std::error_code ec;
    const uintmax_t size = std::filesystem::file_size(path, ec);
    const auto mtime =
        ec ? std::filesystem::file_time_type{} : std::filesystem::last_write_time(path, ec);
    {
        std::lock_guard lock(mutex_);
        auto it = std::find_if(entries_.begin(), entries_.end(),
                               [&](const Entry& e) { return e.path == path; });
        if (it != entries_.end()) {
            if (!ec && it->size == size && it->mtime == mtime) {
                Entry hit = std::move(*it);
                entries_.erase(it);
                entries_.push_back(std::move(hit));
                return entries_.back().source;
            }
            entries_.erase(it);
        }
    }
    auto loaded = load_preview_source(path);
    if (!loaded) return loaded;
    if (!ec) {
        std::lock_guard lock(mutex_);
        // Another page's worker may have decoded the same file meanwhile.
        std::erase_if(entries_, [&](const Entry& e) { return e.path == path; });
        if (entries_.size() >= capacity_) entries_.erase(entries_.begin());
        entries_.push_back({path, size, mtime, *loaded});
    }
    return loaded;
}

Result<Image> render_resize(const PreviewSource& source, Dimensions size,
                            ResizeAlgorithm algorithm) {
    return to_display(
        resize_image_with_algorithm(source.reduced, ResizeConfig::Exact{size}, algorithm));
}

Result<Image> PreviewSource::turned_fitted(Rotation rotation, Flip flip) const {
    if (rotation == Rotation::None && flip == Flip::None) return checked(fitted.clone(), "preview");
    {
        std::lock_guard lock(turned_mutex_);
        if (turned_ && turned_->rotation == rotation && turned_->flip == flip)
            return checked(turned_->fitted.clone(), "preview");
    }
    // Turned before the fit, as in a batch.
    const std::optional<uint16_t> exif_orientation =
        rotation == Rotation::AutoOrient ? orientation() : std::nullopt;
    auto turned = orient(reduced, rotation, flip, exif_orientation);
    if (!turned) return turned;
    const Dimensions sides =
        swaps_sides(rotation, *this) ? Dimensions{full.height, full.width} : full;
    auto result = fit_to_box(*turned, sides);
    if (!result) return result;
    auto kept = result->clone();
    if (kept) {
        std::lock_guard lock(turned_mutex_);
        turned_ = Turned{rotation, flip, std::move(*kept)};
    }
    return result;
}

Result<Image> render_adjustments(const PreviewSource& source,
                                 const preview_settings::AdjustmentsSettings& settings) {
    Result<Image> image = source.turned_fitted(settings.rotation, settings.flip);
    if (!image) return image;
    if (settings.adjustments.is_active())
        image = apply_adjustments(std::move(*image), settings.adjustments);
    return to_display(std::move(image));
}

Result<Image> render_watermark(const PreviewSource& source,
                               const std::optional<WatermarkConfig>& watermark,
                               const std::optional<ResizeConfig>& resize) {
    auto image = checked(source.fitted.clone(), "preview");
    if (image && watermark) {
        const Dimensions output =
            resize ? resize->target_for(source.full.width, source.full.height) : source.full;
        image = operations::apply_watermark_scaled(std::move(*image), *watermark, output,
                                                   operations::system_fonts());
    }
    return to_display(std::move(image));
}

Result<Image> render_watermark_preview(const PreviewSource& source,
                                       const preview_settings::WatermarkSettings& settings) {
    return render_watermark(source, settings.watermark, settings.resize);
}

void to_screen_order(Image& rgba) {
    if (rgba.layout() != PixelLayout::Rgba8) return;
    const uint32_t w = rgba.width();
    for (uint32_t y = 0; y < rgba.height(); ++y) {
        uint8_t* p = rgba.row(y);
        for (uint32_t x = 0; x < w; ++x, p += 4) {
            const uint32_t a = p[3];
            const uint8_t r = p[0];
            if (a == 255) {
                p[0] = p[2];
                p[2] = r;
                continue;
            }
            // Rounded c * a / 255.
            auto times_alpha = [a](uint32_t c) {
                const uint32_t t = c * a + 128;
                return static_cast<uint8_t>((t + (t >> 8)) >> 8);
            };
            p[0] = times_alpha(p[2]);
            p[1] = times_alpha(p[1]);
            p[2] = times_alpha(r);
        }
    }
}

}  // namespace zintavel::gtk::preview
