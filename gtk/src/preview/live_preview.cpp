/*
 * Runs page previews on worker threads and hands their results back to the main thread. A refresh
 * raises the shared generation counter, queues a job on the page's PreviewQueue (one job runs, the
 * newest waits), and the job's result comes back through take_on_main. Only a delivery whose
 * generation is still current reaches the picture. LivePreview::refresh picks the image and
 * caption, shows a placeholder when there is nothing to render, and starts either a pixel render
 * or a PNG job. Clicks and Space/Return on the picture cycle through the loaded files.
 */
#include "preview/live_preview.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "base/channel.hpp"
#include "base/text.hpp"
#include "preview/fitted_picture.hpp"
#include "preview/preview_render.hpp"
#include "support/gobject_ptr.hpp"
#include "support/main_wake.hpp"
#include "support/thread_owner.hpp"

namespace zintavel::gtk::steps {

void start_preview_worker(const std::shared_ptr<PreviewCounters>& counters, PreviewWork work,
                          DeliverPng deliver, PreviewQueue* queue) {
    // Each refresh takes its own generation. If refresh A gets 3 and refresh B gets 4, A's late
    // result sees 4 != 3 and is dropped.
    const uint32_t generation = ++counters->preview_generation;
    // Shown only while no newer refresh raised the generation; a worker
    // that made nothing leaves the picture as it is.
    auto end = take_on_main<PreviewPng>(
        [counters, generation, deliver = std::move(deliver)](std::optional<PreviewPng> png) {
            if (png && counters->preview_generation == generation) deliver(*png);
        });
    // The sender is held through a shared_ptr so the lambda stays copyable, as std::function
    // requires.
    auto job = [end = std::make_shared<WakingSender<PreviewPng>>(std::move(end)),
                work = std::move(work)]() {
        PreviewBytes result;
        try {
            result = work();
        } catch (...) {
            result.reset();
        }
        // When nothing was made, the sender is released without a send, so the main-thread side
        // receives nothing and delivers nothing.
        if (result) end->send(std::move(*result));
    };
    if (queue) {
        queue->submit(std::move(job));
    } else {
        // No thread for this refresh: the picture keeps what it shows.
        (void)start_owned_thread(std::move(job));
    }
}

void PreviewQueue::submit(std::function<void()> job) {
    // Replacing the waiting job destroys the old one. That happens here, after the inner
    // lock_guard ends, so its captures are not released while the slot is locked.
    std::function<void()> dropped;  // released after the lock
    {
        std::lock_guard lock(slot_->mutex);
        if (slot_->running) {
            dropped = std::exchange(slot_->waiting, std::move(job));
            return;
        }
        // Marked before the thread starts, so a submit made meanwhile only replaces the waiting
        // job and starts no second worker.
        slot_->running = true;
    }
    const bool started = start_owned_thread([slot = slot_, job = std::move(job)]() mutable {
        for (;;) {
            try {
                job();
            } catch (...) {
                // A failed job only costs its preview.
            }
            // The check and the exchange happen under the lock, so a submit either lands in
            // `waiting` before this check or finds `running` false and starts a new worker.
            std::lock_guard lock(slot->mutex);
            // At quit the waiting job is left unrun.
            if (!slot->waiting || quitting()) {
                slot->running = false;
                return;
            }
            job = std::exchange(slot->waiting, nullptr);
        }
    });
    if (!started) {
        // No thread: this refresh shows nothing; the next one tries again.
        std::lock_guard lock(slot_->mutex);
        slot_->running = false;
    }
}

bool PreviewQueue::busy() const {
    std::lock_guard lock(slot_->mutex);
    return slot_->running;
}

void start_preview_render(const std::shared_ptr<PreviewCounters>& counters, PreviewQueue& queue,
                          PreviewRender render, DeliverImage deliver) {
    // Same generation rule as start_preview_worker, but this path always queues on the page's
    // worker.
    const uint32_t generation = ++counters->preview_generation;
    // Taken on the main thread, which also releases the delivery and the
    // widgets it holds. A job dropped unrun wakes it with nothing.
    auto end = take_on_main<PreviewImage>(
        [counters, generation, deliver = std::move(deliver)](std::optional<PreviewImage> message) {
            if (counters->preview_generation != generation) return;
            // `message` is empty when the job was dropped unrun. The inner optional is empty when
            // render made nothing. In both cases the picture keeps what it shows.
            if (message && *message) deliver(std::move(**message));
        });
    queue.submit([end = std::make_shared<WakingSender<PreviewImage>>(std::move(end)),
                  render = std::move(render)]() mutable {
        PreviewImage result;
        try {
            result = render();
        } catch (...) {
            result.reset();
        }
        // The result is sent even when empty, so every job that runs ends with exactly one
        // message.
        end->send(std::move(result));
    });
}

void debounce_refresh(const std::shared_ptr<uint32_t>& counter, unsigned delay_ms,
                      std::function<void()> refresh) {
    // If three changes arrive within `delay_ms`, they arm 1, 2 and 3. The first two timeouts find
    // 3 and do nothing, so only the last one refreshes.
    const uint32_t armed = ++*counter;
    timeout_add_once(delay_ms, [counter, armed, refresh = std::move(refresh)] {
        if (*counter == armed) refresh();
    });
}

size_t pick_preview_index(PreviewCounters& counters, size_t count, IndexRule rule) {
    // With no files, 0 is returned without touching the stored index. Callers must not index with
    // it.
    if (count == 0) return 0;
    // Modulo leaves the stored index unchanged: index 5 with 3 files shows file 2.
    if (rule == IndexRule::Modulo) return counters.preview_index % count;
    // Clamp rewrites the stored index: index 5 with 3 files becomes 2, so a later cycle starts
    // from there.
    counters.preview_index = std::min(counters.preview_index, count - 1);
    return counters.preview_index;
}

size_t cycled_preview_index(size_t index, size_t count) {
    // With 3 files, index 2 wraps to 0. With 0 or 1 file the index stays as it is.
    return count >= 2 ? (index + 1) % count : index;
}

std::string position_caption(size_t index, size_t count, const std::filesystem::path& path) {
    const std::string name = path.filename().native();
    // GTK labels take UTF-8, so a name that is empty or not valid UTF-8 becomes "image". For
    // example, index 0 of 4 for "a.jpg" gives "[1/4] a.jpg".
    const bool usable = !name.empty() && is_valid_utf8(name);
    return fmt::format("[{}/{}] {}", index + 1, count, usable ? name : "image");
}

bool set_picture_png(GtkWidget* picture, const std::vector<uint8_t>& bytes) {
    // g_bytes_new copies the bytes, so the vector need not outlive the texture.
    GBytes* data = g_bytes_new(bytes.data(), bytes.size());
    GError* error = nullptr;
    GdkTexture* texture = gdk_texture_new_from_bytes(data, &error);
    g_bytes_unref(data);
    if (!texture) {
        g_clear_error(&error);
        return false;
    }
    // The picture takes its own reference to the paintable, so dropping ours next leaves the
    // picture as its only owner.
    gtk_picture_set_paintable(GTK_PICTURE(picture), GDK_PAINTABLE(texture));
    g_object_unref(texture);
    return true;
}

std::shared_ptr<LivePreview> LivePreview::create(const AppState& state, GtkWidget* picture,
                                                 GtkWidget* caption, Options options) {
    // Built with new because the constructor is private. It must be owned by a shared_ptr before
    // attach_cycling, which calls weak_from_this and shared_from_this.
    std::shared_ptr<LivePreview> self(new LivePreview(state, picture, caption, std::move(options)));
    self->attach_cycling();
    return self;
}

// owned_ records whether an owner was given at all, so an owner that expires later can be told
// apart from having none.
LivePreview::LivePreview(const AppState& state, GtkWidget* picture, GtkWidget* caption,
                         Options options)
    : state_(state),
      caption_(caption),
      options_(std::move(options)),
      owned_(!options_.owner.expired()),
      kept_caption_(Ref<GtkWidget>::ref(caption)),
      kept_placeholder_(Ref<GtkWidget>::ref(options_.placeholder)) {
    // A weak reference, because the picture holds this preview through set_data. A strong one
    // would keep both alive forever.
    g_weak_ref_init(&weak_picture_, picture);
}

LivePreview::~LivePreview() {
    g_weak_ref_clear(&weak_picture_);
}

Ref<GtkWidget> LivePreview::live_picture() const {
    // Once the owning page is gone, the Options callbacks may read freed state, so the preview
    // acts as if the picture were gone.
    if (owned_ && options_.owner.expired()) return {};
    return Ref<GtkWidget>::adopt(static_cast<GtkWidget*>(g_weak_ref_get(&weak_picture_)));
}

void LivePreview::refresh() {
    // A late refresh (a misfit paint, a page's idle) after the picture or
    // the page went away.
    const Ref<GtkWidget> picture = live_picture();
    if (!picture) return;
    // A copy, so the index and path stay valid for the rest of this refresh.
    const std::vector<std::filesystem::path> files = *state_.loaded_files;
    if (files.empty()) {
        ++counters_->preview_generation;  // a running refresh must not deliver
        gtk_picture_set_paintable(GTK_PICTURE(picture.get()), nullptr);
        if (options_.placeholder) {
            gtk_widget_set_visible(picture.get(), FALSE);
            gtk_label_set_text(GTK_LABEL(options_.placeholder), options_.placeholder_text.c_str());
            gtk_widget_set_visible(options_.placeholder, TRUE);
            gtk_label_set_text(GTK_LABEL(caption_), "");
        } else {
            gtk_label_set_text(GTK_LABEL(caption_), "No images loaded");
        }
        return;
    }
    if (options_.nothing_to_show) {
        if (auto text = options_.nothing_to_show()) {
            ++counters_->preview_generation;  // a running refresh must not deliver
            gtk_picture_set_paintable(GTK_PICTURE(picture.get()), nullptr);
            if (options_.placeholder) {
                gtk_widget_set_visible(picture.get(), FALSE);
                gtk_label_set_text(GTK_LABEL(options_.placeholder), text->c_str());
                gtk_widget_set_visible(options_.placeholder, TRUE);
                gtk_label_set_text(GTK_LABEL(caption_), "");
            } else {
                gtk_label_set_text(GTK_LABEL(caption_), text->c_str());
            }
            return;
        }
    }
    // A previous refresh may have hidden the picture behind the placeholder, so it is shown again
    // here.
    if (options_.placeholder) {
        gtk_widget_set_visible(options_.placeholder, FALSE);
        gtk_widget_set_visible(picture.get(), TRUE);
    }
    const size_t index = pick_preview_index(*counters_, files.size(), options_.rule);
    const auto& path = files[index];
    const std::string caption = options_.caption ? options_.caption(path, index, files.size())
                                                 : position_caption(index, files.size(), path);
    gtk_label_set_text(GTK_LABEL(caption_), caption.c_str());
    if (options_.make_render) {
        // The worker also resamples the picture to the size it will be drawn
        // at (see fitted_picture); a picture drawn at another size asks for
        // a new render once.
        const int scale = gtk_widget_get_scale_factor(picture.get());
        const double box_width = gtk_widget_get_width(picture.get());
        const double box_height = gtk_widget_get_height(picture.get());
        // Shared between the worker's render and the main-thread delivery. The worker fills it
        // before the send, and the delivery moves it out after the receive.
        auto fitted = std::make_shared<Image>();
        PreviewRender render = [render = options_.make_render(path), fitted, box_width, box_height,
                                scale]() -> PreviewImage {
            PreviewImage image = render();
            if (!image) return image;
            // Written before the result is sent, read after it is received.
            *fitted = preview::fit_for_screen(*image, box_width, box_height, scale);
            preview::to_screen_order(*image);
            return image;
        };
        start_preview_render(
            counters_, queue_, std::move(render),
            [picture, fitted, scale, weak = weak_from_this()](Image image) {
                GdkPaintable* shown =
                    preview::fitted_picture_new(std::move(image), std::move(*fitted), scale);
                // If no paintable was made, the picture keeps its current content.
                if (!shown) return;
                // The paintable lives on the picture, which holds this preview, so the misfit
                // callback reaches it through a weak pointer to avoid a cycle.
                preview::fitted_picture_on_misfit(shown, [weak](preview::PixelSize) {
                    if (auto self = weak.lock()) self->refresh();
                });
                gtk_picture_set_paintable(GTK_PICTURE(picture.get()), shown);
                g_object_unref(shown);
            });
        return;
    }
    // With neither a pixel render nor PNG work, only the caption and visibility change.
    if (!options_.make_work) return;
    // The PNG path also uses the page's queue, so both kinds of job share the one-running,
    // newest-waiting rule.
    start_preview_worker(
        counters_, options_.make_work(path),
        [picture](const std::vector<uint8_t>& png) { set_picture_png(picture.get(), png); },
        &queue_);
}

void LivePreview::cycle() {
    const size_t count = state_.loaded_files->size();
    // With fewer than two files, cycling would show the same image again, so it does not even
    // refresh.
    if (count < 2) return;
    counters_->preview_index = cycled_preview_index(counters_->preview_index, count);
    refresh();
}

void LivePreview::attach_cycling() {
    const Ref<GtkWidget> picture = live_picture();
    // Focusable so the key controller below receives Space and Return.
    gtk_widget_set_focusable(picture.get(), TRUE);
    gtk_widget_set_can_target(picture.get(), TRUE);
    std::weak_ptr<LivePreview> weak = weak_from_this();
    GtkGesture* click = gtk_gesture_click_new();
    connect<void(GtkGestureClick*, int, double, double)>(
        click, "released",
        [weak, claim = options_.pointer_cursor](GtkGestureClick* g, int, double, double) {
            // The click is claimed only for pages that show a pointer cursor, so other pages'
            // click handlers still see it.
            if (claim) gtk_gesture_set_state(GTK_GESTURE(g), GTK_EVENT_SEQUENCE_CLAIMED);
            if (auto p = weak.lock()) p->cycle();
        });
    gtk_widget_add_controller(picture.get(), GTK_EVENT_CONTROLLER(click));

    GtkEventController* keys = gtk_event_controller_key_new();
    connect<gboolean(GtkEventControllerKey*, guint, guint, GdkModifierType)>(
        keys, "key-pressed", [weak](GtkEventControllerKey*, guint key, guint, GdkModifierType) {
            // Returning FALSE for other keys lets them propagate. TRUE stops Space and Return
            // after cycling.
            if (key != GDK_KEY_space && key != GDK_KEY_Return) return gboolean(FALSE);
            if (auto p = weak.lock()) p->cycle();
            return gboolean(TRUE);
        });
    gtk_widget_add_controller(picture.get(), keys);
    if (options_.pointer_cursor) gtk_widget_set_cursor_from_name(picture.get(), "pointer");
    // The preview lives as long as its picture.
    set_data(picture.get(), "zintavel-live-preview", shared_from_this());
}

}  // namespace zintavel::gtk::steps
