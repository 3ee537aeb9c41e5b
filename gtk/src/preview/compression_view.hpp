// The Compress step's before/after preview: a caption bar with the two byte
// sizes and the saving, a custom-drawn split view (original left of a
// draggable divider, the compressed rendering right of it, both covering the
// view and panned together) and a notice for when no image is loaded. Each
// refresh asks the page's single preview worker for the newest request; the
// worker wakes the main loop, which shows the result while its generation is
// still the newest.
#pragma once

#include <cairo.h>
#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <memory>

#include "preview/compression_render.hpp"
#include "preview/latest_job.hpp"
#include "state/display/split_view.hpp"
#include "state/model/app_state.hpp"
#include "support/main_wake.hpp"

namespace zintavel::gtk::preview {

// What the split view draws; main thread only.
struct SplitViewState {
    double divider_position = 0.5;
    Vec2 pan_offset;
    Vec2 pan_start;
    double drag_start_x = 0;
    bool dragging_divider = false;
    bool panning = false;
    bool hint_visible = true;
    SharedPixels before;
    SharedPixels after;
};

// Paints the split view into a width x height area of `cr`.
void draw_split_view(cairo_t* cr, int width, int height, const SplitViewState& view);

class CompressionPreview {
  public:
    struct Request {
        ImageFormat format = ImageFormat::Jpeg;
        uint8_t quality = 85;
    };

    static std::shared_ptr<CompressionPreview> create(const AppState& state);

    // Starts a preview of the selected image with `request`.
    void refresh(bool reset_pan);

    GtkWidget* caption_bar() const { return caption_bar_; }
    GtkWidget* split_view() const { return frame_; }
    GtkWidget* empty_notice() const { return empty_notice_; }
    GtkWidget* drawing_area() const { return area_; }
    GtkWidget* hint() const { return hint_; }
    GtkWidget* start_caption() const { return start_label_; }
    GtkWidget* end_caption() const { return end_label_; }

    size_t selected_thumbnail = 0;
    Request request;
    SplitViewState view;
    uint32_t preview_generation = 0;
    // Called after each delivered result (tests and timing).
    std::function<void()> on_delivered;

  private:
    explicit CompressionPreview(const AppState& state);
    void build(const std::shared_ptr<CompressionPreview>& self);
    void poll();
    void deliver(const PreviewResult& result);

    AppState state_;
    GtkWidget* caption_bar_ = nullptr;
    GtkWidget* start_label_ = nullptr;
    GtkWidget* end_label_ = nullptr;
    GtkWidget* spinner_ = nullptr;
    GtkWidget* frame_ = nullptr;
    GtkWidget* area_ = nullptr;
    GtkWidget* hint_ = nullptr;
    GtkWidget* empty_notice_ = nullptr;
    std::shared_ptr<CompressionSourceCache> cache_ = std::make_shared<CompressionSourceCache>();
    LatestJobRunner<PreviewRequest, PreviewResult> runner_;
    std::shared_ptr<MainWake> wake_;
};

// What the preview of `path` encodes: the request's format and level with
// the encoder settings and pixel steps of the batch `config` makes.
PreviewRequest preview_request(const std::filesystem::path& path,
                               const CompressionPreview::Request& request, const JobConfig& config);

}  // namespace zintavel::gtk::preview
