// What the previews draw, without a display: each page's source decoded once
// per image at reduced scale and kept, then per refresh only the page's
// operation, through the same engine functions a batch uses. Results are
// 8-bit RGBA, ready to be shown without decoding.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "base/error.hpp"
#include "base/types.hpp"
#include "image/image.hpp"
#include "records/operation_settings.hpp"
#include "state/job/preview_settings.hpp"

namespace zintavel::gtk::preview {

// One image as the previews start from it: set upright by the batch's
// orientation step, as a batch sees it before the job turns it.
struct PreviewSource {
    std::filesystem::path path;
    Image reduced;    // decoded at reduced scale, never below twice the preview box
    Image fitted;     // `reduced` fitted to the preview box (bilinear, small images enlarged)
    Dimensions full;  // the upright picture's size at full scale

    // `reduced` turned and mirrored as the job asks.
    Result<Image> turned(Rotation rotation, Flip flip) const;
    // The same fitted to the preview box; the last one made is kept, so that
    // moving a slider does not turn the whole reduced image again.
    Result<Image> turned_fitted(Rotation rotation, Flip flip) const;

  private:
    struct Turned {
        Rotation rotation;
        Flip flip;
        Image fitted;
    };
    mutable std::mutex turned_mutex_;
    mutable std::optional<Turned> turned_;
};

// The picture's full-scale size once turned as the job asks.
Dimensions shown_size(const PreviewSource& source, preview_settings::JobTurn turn);

// Decodes `path` for the previews (decoder chosen by the extension).
Result<std::shared_ptr<const PreviewSource>> load_preview_source(const std::filesystem::path& path);

// The last few sources of one page, keyed by path, size and modification
// time, so that a changed setting reruns only the operation. Thread-safe.
class PreviewSourceCache {
  public:
    explicit PreviewSourceCache(size_t capacity = 3) : capacity_(capacity) {}
    Result<std::shared_ptr<const PreviewSource>> get(const std::filesystem::path& path);

  private:
    struct Entry {
        std::filesystem::path path;
        uintmax_t size = 0;
        std::filesystem::file_time_type mtime;
        std::shared_ptr<const PreviewSource> source;
    };
    std::mutex mutex_;
    size_t capacity_;
    std::vector<Entry> entries_;  // most recent last
};

// The image turned as the job asks, then resized to `size` with `algorithm`
// (the job's target already brought into the preview box).
Result<Image> render_resize(const PreviewSource& source, Dimensions size, ResizeAlgorithm algorithm,
                            preview_settings::JobTurn turn = {});

// As a batch with this rotation, flip and adjustments that fits its output
// into the preview box: turn and mirror, fit (bilinear), adjust.
Result<Image> render_adjustments(const PreviewSource& source,
                                 const preview_settings::AdjustmentsSettings& settings);

// The fitted copy, turned as the job asks, with the watermark laid over it
// (none: the plain copy), drawn to scale: as the batch lays it out on the
// image at its output size (the turned size, resized as `resize` asks),
// scaled down with the picture.
Result<Image> render_watermark(const PreviewSource& source,
                               const std::optional<WatermarkConfig>& watermark,
                               const std::optional<ResizeConfig>& resize = std::nullopt,
                               preview_settings::JobTurn turn = {});
Result<Image> render_watermark_preview(const PreviewSource& source,
                                       const preview_settings::WatermarkSettings& settings);

// One refresh's work: `render` with `settings` on the kept preview-sized copy
// of `path`; nothing when the source cannot be read or the render fails.
template <typename Settings, typename Render>
std::function<std::optional<Image>()> render_on_source(std::shared_ptr<PreviewSourceCache> sources,
                                                       std::filesystem::path path,
                                                       Settings settings, Render render) {
    return [sources = std::move(sources), path = std::move(path), settings = std::move(settings),
            render]() -> std::optional<Image> {
        auto source = sources->get(path);
        if (!source) return std::nullopt;
        auto image = render(**source, settings);
        if (!image) return std::nullopt;
        return std::move(*image);
    };
}

// The resize a batch uses to fit an image into the preview box.
ResizeConfig preview_fit();

// Rewrites 8-bit RGBA pixels in place as BGRA with premultiplied alpha, the
// order the toolkit draws and uploads without converting (on the main
// thread, at every new picture).
void to_screen_order(Image& rgba);

}  // namespace zintavel::gtk::preview
