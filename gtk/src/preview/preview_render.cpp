/*
 * Turns image files into preview pictures for the Resize, Adjustments and Watermark pages.
 * load_preview_source decodes each file once at reduced size, makes it upright by its EXIF
 * orientation, and fits it into the preview box. PreviewSourceCache shares these sources between
 * workers, keyed by path, size and modification time, and drops the least recently used entry. The
 * render_* functions then apply the job's turn, resize, adjustments or watermark to a shared
 * source without changing it, and finish in RGBA8. to_screen_order reorders those pixels in place
 * for upload.
 */
#include "preview/preview_render.hpp"

#include <algorithm>
#include <system_error>

#include "engine/orientation_step.hpp"
#include "image/loader.hpp"
#include "operations/adjustments.hpp"
#include "operations/resize.hpp"
#include "operations/watermark.hpp"
#include "state/forms/resize_form.hpp"

namespace zintavel::gtk::preview {

namespace {

// An empty optional, as returned by clone or to_rgba8, is reported as an out-of-memory processing
// error.
Result<Image> checked(std::optional<Image> image, const char* operation) {
    if (image) return std::move(*image);
    return std::unexpected(ZintavelError::Processing{operation, "Out of memory"});
}

// Errors pass through unchanged, and an image already in RGBA8 is not converted.
Result<Image> to_display(Result<Image> image) {
    if (!image) return image;
    if (image->layout() == PixelLayout::Rgba8) return image;
    return checked(image->to_rgba8(), "preview");
}

// The job's part of the orientation step: the sources are upright already.
OrientationStep job_step(Rotation rotation, Flip flip) {
    // No EXIF step here, since the sources were made upright at load time. Only the job's rotation
    // and flip apply.
    return OrientationStep::of(std::nullopt, rotation, flip);
}

// Fits an image decoded from a file of size `full` (already turned as the
// image is) into the preview box; the target comes from the stored size, as
// in a batch, so a reduced decode ends at the same size.
Result<Image> fit_to_box(const Image& image, Dimensions full) {
    // The target comes from the full stored size, not from the image's own size. This way a
    // reduced decode and a full decode fit to the same dimensions.
    const Dimensions target = preview_fit().target_for(full.width, full.height);
    return resize_image_with_algorithm(image, ResizeConfig::Exact{target},
                                       ResizeAlgorithm::Bilinear);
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
        // For example, a fit of 800×600 from a 4000×3000 file asks the loader for at least
        // 1600×1200. min keeps the request within the full size when the fit is already the full
        // size.
        const Dimensions fit = preview_fit().target_for(full.width, full.height);
        return Dimensions{std::min(fit.width * 2, full.width),
                          std::min(fit.height * 2, full.height)};
    };
    auto decoded = ImageLoader().load_scaled(path, min_size);
    if (!decoded) return std::unexpected(decoded.error());
    // Upright, as the batch turns every photo before anything else.
    const OrientationStep upright = OrientationStep::for_file(path);
    auto reduced = upright.apply(std::move(decoded->image));
    if (!reduced) return std::unexpected(reduced.error());
    auto source = std::make_shared<PreviewSource>();
    // The stored size gets the same EXIF turn as the pixels, so a file stored sideways reports its
    // upright sides.
    source->full = upright.shown(decoded->full);
    source->reduced = std::move(*reduced);
    auto fitted = fit_to_box(source->reduced, source->full);
    if (!fitted) return std::unexpected(fitted.error());
    source->fitted = std::move(*fitted);
    source->path = path;
    return std::shared_ptr<const PreviewSource>(std::move(source));
}

Result<std::shared_ptr<const PreviewSource>> PreviewSourceCache::get(
    const std::filesystem::path& path) {
    // If either stat call fails, `ec` stays set. Such a file is neither taken from nor stored in
    // the cache.
    std::error_code ec;
    const uintmax_t size = std::filesystem::file_size(path, ec);
    const auto mtime =
        ec ? std::filesystem::file_time_type{} : std::filesystem::last_write_time(path, ec);
    {
        std::lock_guard lock(mutex_);
        auto it = std::find_if(entries_.begin(), entries_.end(),
                               [&](const Entry& e) { return e.path == path; });
        if (it != entries_.end()) {
            // A hit moves the entry to the back, so the front is always the least recently used.
            if (!ec && it->size == size && it->mtime == mtime) {
                Entry hit = std::move(*it);
                entries_.erase(it);
                entries_.push_back(std::move(hit));
                return entries_.back().source;
            }
            // A changed or unreadable file makes its old entry stale.
            entries_.erase(it);
        }
    }
    // Decoded outside the lock, so other workers can use the cache meanwhile.
    auto loaded = load_preview_source(path);
    if (!loaded) return loaded;
    if (!ec) {
        std::lock_guard lock(mutex_);
        // Another page's worker may have decoded the same file meanwhile.
        std::erase_if(entries_, [&](const Entry& e) { return e.path == path; });
        // At capacity, the front entry is evicted, which is the least recently used.
        if (entries_.size() >= capacity_) entries_.erase(entries_.begin());
        entries_.push_back({path, size, mtime, *loaded});
    }
    return loaded;
}

Dimensions shown_size(const PreviewSource& source, preview_settings::JobTurn turn) {
    return job_step(turn.rotation, turn.flip).shown(source.full);
}

Result<Image> render_resize(const PreviewSource& source, Dimensions size, ResizeAlgorithm algorithm,
                            preview_settings::JobTurn turn) {
    // Made small first, then turned: the same picture as turning the whole
    // reduced image and resizing it, at a fraction of the work.
    const OrientationStep step = job_step(turn.rotation, turn.flip);
    // `size` is wanted after the turn. For example, 600×800 with a quarter turn is resized to
    // 800×600 first, and turning that gives 600×800.
    const Dimensions before = step.swaps_sides() ? Dimensions{size.height, size.width} : size;
    auto resized =
        resize_image_with_algorithm(source.reduced, ResizeConfig::Exact{before}, algorithm);
    if (!resized) return resized;
    return to_display(step.apply(std::move(*resized)));
}

Result<Image> PreviewSource::turned(Rotation rotation, Flip flip) const {
    // The source is shared and const, so the turn works on a clone of the reduced image.
    auto copy = checked(reduced.clone(), "preview");
    if (!copy) return copy;
    return job_step(rotation, flip).apply(std::move(*copy));
}

Result<Image> PreviewSource::turned_fitted(Rotation rotation, Flip flip) const {
    const OrientationStep step = job_step(rotation, flip);
    if (step.is_identity()) return checked(fitted.clone(), "preview");
    {
        // turned_ remembers a single rotation and flip at a time. It is locked because several
        // workers can render from the same source.
        std::lock_guard lock(turned_mutex_);
        if (turned_ && turned_->rotation == rotation && turned_->flip == flip)
            return checked(turned_->fitted.clone(), "preview");
    }
    // Turned before the fit, as in a batch.
    auto turned = this->turned(rotation, flip);
    if (!turned) return turned;
    // The fit target comes from the turned full size, so a turned preview has the same size a
    // batch would give it.
    auto result = fit_to_box(*turned, step.shown(full));
    if (!result) return result;
    auto kept = result->clone();
    // If keeping a copy fails, the result is still returned; only the remembered copy is skipped.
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
    // When no adjustment is active, the image skips apply_adjustments and only goes through
    // to_display.
    if (settings.adjustments.is_active())
        image = apply_adjustments(std::move(*image), settings.adjustments);
    return to_display(std::move(image));
}

Result<Image> render_watermark(const PreviewSource& source,
                               const std::optional<WatermarkConfig>& watermark,
                               const std::optional<ResizeConfig>& resize,
                               preview_settings::JobTurn turn) {
    auto image = source.turned_fitted(turn.rotation, turn.flip);
    if (image && watermark) {
        const Dimensions shown = shown_size(source, turn);
        // The output size is the batch's resize target for the turned full size, or that size
        // itself when there is no resize. The watermark is scaled to it.
        const Dimensions output = resize ? resize->target_for(shown.width, shown.height) : shown;
        image = operations::apply_watermark_scaled(std::move(*image), *watermark, output,
                                                   operations::system_fonts());
    }
    return to_display(std::move(image));
}

Result<Image> render_watermark_preview(const PreviewSource& source,
                                       const preview_settings::WatermarkSettings& settings) {
    return render_watermark(source, settings.watermark, settings.resize, settings.turn);
}

void to_screen_order(Image& rgba) {
    // Other layouts are left untouched.
    if (rgba.layout() != PixelLayout::Rgba8) return;
    const uint32_t w = rgba.width();
    for (uint32_t y = 0; y < rgba.height(); ++y) {
        uint8_t* p = rgba.row(y);
        for (uint32_t x = 0; x < w; ++x, p += 4) {
            const uint32_t a = p[3];
            const uint8_t r = p[0];
            // Opaque pixels only swap red and blue. Otherwise red and blue swap as each color byte
            // is multiplied by alpha.
            if (a == 255) {
                p[0] = p[2];
                p[2] = r;
                continue;
            }
            // Rounded c * a / 255.
            auto times_alpha = [a](uint32_t c) {
                const uint32_t t = c * a + 128;
                // For example, c=200 and a=100 give t=20128 and a result of 78, which is
                // 200·100/255 ≈ 78.4 rounded.
                return static_cast<uint8_t>((t + (t >> 8)) >> 8);
            };
            p[0] = times_alpha(p[2]);
            p[1] = times_alpha(p[1]);
            p[2] = times_alpha(r);
        }
    }
}

}  // namespace zintavel::gtk::preview
