/*
 * Builds and runs a before/after compression preview: a caption bar with a spinner, a cairo-drawn
 * split view with a movable divider and panning, and an empty-state card. create makes the shared
 * object first so that build can give weak pointers to every GTK callback, while the drawing
 * area's object data holds the strong reference. refresh tags each request with a new generation
 * and submits it to a runner that keeps only the latest job. The runner's result wake calls poll
 * on the main loop, which drains results, drops any whose generation is no longer current and
 * passes the rest to deliver, which swaps in pixels and captions. Gesture and key handlers change
 * SplitViewState and queue redraws.
 */
#include "preview/compression_view.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "base/text.hpp"
#include "state/job/batch_job.hpp"
#include "support/accessible.hpp"
#include "support/gobject_ptr.hpp"
#include "support/icon_widgets.hpp"
#include "support/main_wake.hpp"

namespace zintavel::gtk::preview {

namespace {

// Draws `px` covering the view, clipped to x0..x1.
void paint_covering(cairo_t* cr, const DisplayPixels& px, double width, double height, double x0,
                    double x1, Vec2 pan) {
    // Nothing is painted for empty pixels or for a band of zero or negative width, such as x0 ==
    // x1 == 0 when the divider sits at the far left.
    if (px.width <= 0 || px.height <= 0 || x1 <= x0) return;
    // cairo only reads the pixels of a source surface.
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        const_cast<uint8_t*>(px.data.data()), CAIRO_FORMAT_ARGB32, px.width, px.height, px.stride);
    // Both halves get the same pan, so when before and after have the same size their pixels line
    // up across the divider.
    const CoverFit fit = cover_fit(width, height, px.width, px.height, pan);
    // save/restore keeps this clip and transform from leaking into the divider, knob and tags that
    // draw_split_view paints afterwards.
    cairo_save(cr);
    cairo_rectangle(cr, x0, 0, x1 - x0, height);
    cairo_clip(cr);
    cairo_translate(cr, fit.origin.x, fit.origin.y);
    cairo_scale(cr, fit.scale, fit.scale);
    cairo_set_source_surface(cr, surface, 0, 0);
    // Bilinear filtering smooths the cover scaling, which is rarely 1:1.
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
    cairo_paint(cr);
    cairo_restore(cr);
    // The surface only borrows px.data, so it is released here while px is still alive;
    // cairo_restore has already dropped the source pattern that referred to it.
    cairo_surface_destroy(surface);
}

// Draws a dark rounded pill with white text whose baseline is at y = 18 and which starts at x. For
// text 50 wide and 8 high at x = 8: rx = 2, ry = 18 - 8 - 4 = 6, rw = 62, rh = 16, corner radius
// 4.
void draw_tag(cairo_t* cr, const char* text, double x) {
    cairo_text_extents_t ext;
    cairo_text_extents(cr, text, &ext);
    // Extents from a context in an error state cannot be trusted, so the tag is skipped.
    if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) return;
    const double tw = ext.width, th = ext.height;
    const double rx = x - 6, ry = 18 - th - 4, rw = tw + 12, rh = th + 8, r = 4;
    // A new sub-path avoids a stray line from the current point to the first arc. The four quarter
    // arcs then go clockwise from the top-right corner.
    cairo_new_sub_path(cr);
    cairo_arc(cr, rx + rw - r, ry + r, r, -M_PI / 2, 0);
    cairo_arc(cr, rx + rw - r, ry + rh - r, r, 0, M_PI / 2);
    cairo_arc(cr, rx + r, ry + rh - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, rx + r, ry + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.6);
    cairo_fill(cr);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.95);
    cairo_move_to(cr, x, 18);
    cairo_show_text(cr, text);
}

// The divider as a slider's value, in percent of the width.
void announce_divider(GtkWidget* area, double position) {
    // The min, max and current values are given in percent, so position 0.25 reports 25. The
    // position is clamped so the current value always lies between min and max.
    const std::string text = divider_value_text(position);
    gtk_accessible_update_property(
        GTK_ACCESSIBLE(area), GTK_ACCESSIBLE_PROPERTY_VALUE_MIN, kDividerMin * 100,
        GTK_ACCESSIBLE_PROPERTY_VALUE_MAX, kDividerMax * 100, GTK_ACCESSIBLE_PROPERTY_VALUE_NOW,
        clamp_divider(position) * 100, GTK_ACCESSIBLE_PROPERTY_VALUE_TEXT, text.c_str(), -1);
}

}  // namespace

// Paints a grey background, the before pixels left of the divider x d = width × position and the
// after pixels right of it. It then draws the line, the knob with its arrows, and the tags. For
// width 800 and position 0.5, d = 400.
void draw_split_view(cairo_t* cr, int width, int height, const SplitViewState& view) {
    const double w = width, h = height, d = w * view.divider_position;
    cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
    cairo_paint(cr);
    // A side with no pixels yet, such as before the first result arrives, stays plain grey.
    if (view.before) paint_covering(cr, *view.before, w, h, 0, d, view.pan_offset);
    if (view.after) paint_covering(cr, *view.after, w, h, d, w, view.pan_offset);

    cairo_set_source_rgba(cr, 1, 1, 1, 0.9);
    cairo_set_line_width(cr, 2);
    cairo_move_to(cr, d, 0);
    cairo_line_to(cr, d, h);
    cairo_stroke(cr);

    // Knob of radius 12 at mid-height. fill_preserve keeps the circle path so the same path can
    // also be stroked as an outline.
    cairo_arc(cr, d, h / 2, 12, 0, 2 * M_PI);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.95);
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);

    // Two short strokes, 4 to 8 px on each side of the centre, sit inside the 12 px knob as drag
    // arrows.
    cairo_set_line_width(cr, 2);
    cairo_move_to(cr, d - 4, h / 2);
    cairo_line_to(cr, d - 8, h / 2);
    cairo_move_to(cr, d + 4, h / 2);
    cairo_line_to(cr, d + 8, h / 2);
    cairo_stroke(cr);

    cairo_select_font_face(cr, "Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 11);
    // Each tag is drawn only when its fit check says there is room beside the divider. Original is
    // drawn at x = 8 and Compressed at d + 8.
    if (original_tag_fits(d)) draw_tag(cr, "Original", 8);
    if (compressed_tag_fits(w, d)) draw_tag(cr, "Compressed", d + 8);
}

// Combines the user's format and quality with encoder settings taken from a one-file batch job
// built from config.
PreviewRequest preview_request(const std::filesystem::path& path,
                               const CompressionPreview::Request& request,
                               const JobConfig& config) {
    PreviewRequest job;
    job.path = path;
    job.format = request.format;
    job.quality = request.quality;
    // The estimate measures the picture and the file the batch would write.
    const ProcessingJob batch = build_processing_job({path}, std::nullopt, config);
    job.progressive_jpeg = batch.progressive_jpeg;
    job.avif_speed = batch.avif_speed;
    job.output_dpi = batch.output_dpi;
    job.steps = pixel_steps_of(batch);
    return job;
}

// The constructor is private so that every instance is owned by a shared_ptr. build needs that
// pointer to hand weak references to callbacks, so it runs after construction.
std::shared_ptr<CompressionPreview> CompressionPreview::create(const AppState& state) {
    std::shared_ptr<CompressionPreview> self(new CompressionPreview(state));
    self->build(self);
    return self;
}

// The worker lambda copies the cache_ shared_ptr, so cache_ must stay declared before runner_ to
// be initialised first. The worker then holds its own reference to the cache.
CompressionPreview::CompressionPreview(const AppState& state)
    : state_(state),
      runner_([cache = cache_](const PreviewRequest& r) { return generate_preview(r, *cache); }) {
    // The starting quality comes from the job config's JPEG quality, overriding Request's default.
    // The format stays JPEG.
    request.quality = state.job_config->jpeg_quality;
}

void CompressionPreview::build(const std::shared_ptr<CompressionPreview>& self) {
    caption_bar_ = gtk_center_box_new();
    gtk_widget_set_margin_start(caption_bar_, 12);
    gtk_widget_set_margin_end(caption_bar_, 12);
    gtk_widget_set_margin_bottom(caption_bar_, 4);
    start_label_ = gtk_label_new("Original");
    end_label_ = gtk_label_new("Compressed");
    for (GtkWidget* l : {start_label_, end_label_}) {
        gtk_widget_add_css_class(l, "dim-label");
        gtk_widget_add_css_class(l, "caption");
    }
    spinner_ = gtk_spinner_new();
    set_accessible_label(spinner_, "Compressing preview");
    // The spinner stays hidden until refresh starts a job.
    gtk_widget_set_visible(spinner_, FALSE);
    gtk_center_box_set_start_widget(GTK_CENTER_BOX(caption_bar_), start_label_);
    gtk_center_box_set_center_widget(GTK_CENTER_BOX(caption_bar_), spinner_);
    gtk_center_box_set_end_widget(GTK_CENTER_BOX(caption_bar_), end_label_);

    // A slider to assistive technologies, as the keys make it: Left and Right
    // move the divider. GTK takes a widget's role only while it is made.
    area_ = GTK_WIDGET(g_object_new(GTK_TYPE_DRAWING_AREA, "accessible-role",
                                    GTK_ACCESSIBLE_ROLE_SLIDER, nullptr));
    gtk_widget_add_css_class(area_, "split-view");
    gtk_widget_set_size_request(area_, -1, 400);
    gtk_widget_set_hexpand(area_, TRUE);
    gtk_widget_set_vexpand(area_, TRUE);
    gtk_widget_set_focusable(area_, TRUE);
    set_accessible_label(area_,
                         "Compression quality comparison. Drag the vertical divider to compare "
                         "original and compressed image. Drag elsewhere to pan.");
    // Sets the slider's accessible range and value before any interaction happens.
    announce_divider(area_, view.divider_position);
    // Callbacks hold weak pointers. A strong one stored in the area, draw data or wake would keep
    // the preview alive through its own widgets.
    std::weak_ptr<CompressionPreview> weak = self;
    // The worker wakes the main loop for each result and once it is idle.
    wake_ = MainWake::create([weak] {
        auto p = weak.lock();
        if (p) p->poll();
        return p != nullptr;
    });
    // The runner calls this waker when a result is ready.
    runner_.set_on_result(wake_->waker());
    gtk_drawing_area_set_draw_func(
        GTK_DRAWING_AREA(area_),
        [](GtkDrawingArea*, cairo_t* cr, int w, int h, gpointer data) {
            // The draw data is a heap-allocated weak_ptr, freed by the destroy notify below when
            // the area drops the draw function.
            auto* p = static_cast<std::weak_ptr<CompressionPreview>*>(data);
            if (auto s = p->lock()) draw_split_view(cr, w, h, s->view);
        },
        new std::weak_ptr<CompressionPreview>(weak),
        [](gpointer data) { delete static_cast<std::weak_ptr<CompressionPreview>*>(data); });

    hint_ = gtk_label_new("Drag the divider to compare before and after");
    gtk_widget_add_css_class(hint_, "dim-label");
    gtk_widget_add_css_class(hint_, "caption");
    gtk_widget_add_css_class(hint_, "split-hint");
    // Below the knob, so the hint never hides the handle it talks about.
    gtk_widget_set_halign(hint_, GTK_ALIGN_CENTER);
    gtk_widget_set_valign(hint_, GTK_ALIGN_END);
    gtk_widget_set_margin_bottom(hint_, 16);
    // Not targetable, so a drag that starts on the hint reaches the drawing area underneath.
    gtk_widget_set_can_target(hint_, FALSE);
    set_accessible_label(hint_, "Hint: drag the divider to compare before and after compression");

    GtkWidget* overlay = gtk_overlay_new();
    gtk_overlay_set_child(GTK_OVERLAY(overlay), area_);
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay), hint_);
    frame_ = gtk_frame_new(nullptr);
    gtk_widget_set_hexpand(frame_, TRUE);
    gtk_frame_set_child(GTK_FRAME(frame_), overlay);

    // A card with an icon and the notice, where the split view would be.
    empty_notice_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
    gtk_widget_add_css_class(empty_notice_, "card");
    gtk_widget_set_margin_top(empty_notice_, 4);
    gtk_widget_set_size_request(empty_notice_, -1, 200);
    GtkWidget* icon = decorative_icon("image-x-generic-symbolic", 48);
    gtk_widget_add_css_class(icon, "dim-label");
    gtk_widget_set_valign(icon, GTK_ALIGN_END);
    gtk_widget_set_vexpand(icon, TRUE);
    GtkWidget* notice = gtk_label_new("Add images first to see compression preview");
    gtk_widget_add_css_class(notice, "dim-label");
    gtk_widget_set_halign(notice, GTK_ALIGN_CENTER);
    gtk_widget_set_valign(notice, GTK_ALIGN_START);
    gtk_widget_set_vexpand(notice, TRUE);
    gtk_box_append(GTK_BOX(empty_notice_), icon);
    gtk_box_append(GTK_BOX(empty_notice_), notice);
    // The empty notice stays hidden until refresh finds no files.
    gtk_widget_set_visible(empty_notice_, FALSE);

    // Only divider drags and divider keys hide the hint; panning leaves it shown. After the first
    // hide the hint_visible flag makes later calls no-ops.
    const auto hide_hint = [](CompressionPreview& p) {
        if (!p.view.hint_visible) return;
        p.view.hint_visible = false;
        gtk_widget_set_visible(p.hint_, FALSE);
    };

    GtkGesture* drag = gtk_gesture_drag_new();
    connect<void(GtkGestureDrag*, double, double)>(
        drag, "drag-begin", [weak, hide_hint](GtkGestureDrag*, double x, double) {
            auto p = weak.lock();
            if (!p) return;
            // The start x decides the mode: near the divider it drags the divider, anywhere else
            // it pans. pan_start keeps the offset at drag start, because drag-update reports the
            // total movement since the start.
            const double w = gtk_widget_get_width(p->area_);
            p->view.drag_start_x = x;
            if (grabs_divider(x, w, p->view.divider_position)) {
                p->view.dragging_divider = true;
                p->view.panning = false;
                hide_hint(*p);
            } else {
                p->view.dragging_divider = false;
                p->view.panning = true;
                p->view.pan_start = p->view.pan_offset;
            }
        });
    connect<void(GtkGestureDrag*, double, double)>(
        drag, "drag-update", [weak](GtkGestureDrag*, double dx, double dy) {
            auto p = weak.lock();
            if (!p) return;
            const double w = gtk_widget_get_width(p->area_);
            const double h = gtk_widget_get_height(p->area_);
            if (p->view.dragging_divider && w >= 1) {
                // For w = 800, a start at 400 and dx = 100 this gives 0.625 before clamping. The w
                // >= 1 test avoids dividing by zero.
                p->view.divider_position = clamp_divider((p->view.drag_start_x + dx) / w);
                announce_divider(p->area_, p->view.divider_position);
                gtk_widget_queue_draw(p->area_);
            } else if (p->view.panning && p->view.before && w > 0 && h > 0) {
                // cover_fit with zero pan is used only for its limit. clamp_pan then keeps the
                // offset within it, so the image still covers the view.
                const CoverFit fit =
                    cover_fit(w, h, p->view.before->width, p->view.before->height, {});
                p->view.pan_offset =
                    clamp_pan({p->view.pan_start.x + dx, p->view.pan_start.y + dy}, fit.limit);
                gtk_widget_queue_draw(p->area_);
            }
        });
    connect<void(GtkGestureDrag*, double, double)>(drag, "drag-end",
                                                   [weak](GtkGestureDrag*, double, double) {
                                                       if (auto p = weak.lock()) {
                                                           // Clearing both flags ends the drag mode, so a later
                                                           // update without a new drag-begin moves nothing.
                                                           p->view.dragging_divider = false;
                                                           p->view.panning = false;
                                                       }
                                                   });
    gtk_widget_add_controller(area_, GTK_EVENT_CONTROLLER(drag));

    GtkEventController* keys = gtk_event_controller_key_new();
    connect<gboolean(GtkEventControllerKey*, guint, guint, GdkModifierType)>(
        keys, "key-pressed",
        [weak, hide_hint](GtkEventControllerKey*, guint key, guint, GdkModifierType) {
            auto p = weak.lock();
            if (!p) return gboolean(FALSE);
            DividerKey which;
            // Space centres the divider, and Left and Right step it. Any other key returns FALSE
            // so other handlers, such as focus movement, still see it.
            if (key == GDK_KEY_space)
                which = DividerKey::Centre;
            else if (key == GDK_KEY_Left)
                which = DividerKey::Left;
            else if (key == GDK_KEY_Right)
                which = DividerKey::Right;
            else
                return gboolean(FALSE);
            p->view.divider_position = divider_after_key(p->view.divider_position, which);
            announce_divider(p->area_, p->view.divider_position);
            hide_hint(*p);
            gtk_widget_queue_draw(p->area_);
            return gboolean(TRUE);
        });
    gtk_widget_add_controller(area_, keys);
    // The preview lives as long as its drawing area.
    set_data(area_, "zintavel-compression-preview", self);
}

// With no files it shows only the empty notice. Otherwise it previews the selected file and shows
// the spinner until poll finds the runner idle.
void CompressionPreview::refresh(bool reset_pan) {
    const auto& files = *state_.loaded_files;
    const bool empty = files.empty();
    gtk_widget_set_visible(empty_notice_, empty);
    gtk_widget_set_visible(frame_, !empty);
    gtk_widget_set_visible(caption_bar_, !empty);
    if (empty) return;
    // The size() - 1 is safe because empty lists have already returned. A stale selection clamps
    // to the last file, e.g. selection 5 with 3 files gives index 2.
    const size_t index = std::min(selected_thumbnail, files.size() - 1);
    // Without reset the previous pan is kept, so requality keeps the framing.
    if (reset_pan) view.pan_offset = {};
    // The generation is bumped before submitting, so poll drops any result from an earlier request
    // that is still queued or running.
    runner_.submit(++preview_generation,
                   preview_request(files[index], request, *state_.job_config));
    gtk_widget_set_visible(spinner_, TRUE);
    gtk_spinner_start(GTK_SPINNER(spinner_));
}

void CompressionPreview::poll() {
    // Read the state first: an idle runner has sent everything it will send.
    const bool busy = runner_.busy();
    // Drains every queued result in one wake. Only those carrying the current generation are
    // shown.
    while (auto done = runner_.try_take()) {
        if (done->generation != preview_generation) continue;  // superseded
        // A result without a value is shown as a failure.
        if (done->result)
            deliver(*done->result);
        else
            deliver(PreviewFailure{"preview failed"});
    }
    // While the runner was busy at the start of this poll, another wake will follow, so the
    // spinner keeps going.
    if (busy) return;
    gtk_spinner_stop(GTK_SPINNER(spinner_));
    gtk_widget_set_visible(spinner_, FALSE);
}

// A failure changes only the captions and keeps the last pixels on screen. A success replaces only
// the sides it carries. on_delivered runs in both cases.
void CompressionPreview::deliver(const PreviewResult& result) {
    if (const auto* failure = std::get_if<PreviewFailure>(&result)) {
        (void)failure;
        gtk_label_set_text(GTK_LABEL(start_label_), "Original");
        gtk_label_set_text(GTK_LABEL(end_label_), "Preview unavailable");
    } else {
        const auto& ok = std::get<PreviewSuccess>(result);
        if (ok.before) view.before = ok.before;
        if (ok.after) view.after = ok.after;
        const std::string start = fmt::format("Original: {}", format_size(ok.before_size));
        // The end caption is built from the encoder label and both sizes.
        const std::string end = written_size_caption(ok.label, ok.after_size, ok.before_size);
        gtk_label_set_text(GTK_LABEL(start_label_), start.c_str());
        gtk_label_set_text(GTK_LABEL(end_label_), end.c_str());
        gtk_widget_queue_draw(area_);
    }
    if (on_delivered) on_delivered();
}

}  // namespace zintavel::gtk::preview
