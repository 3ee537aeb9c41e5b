// The live preview of the Resize, Adjustments and Watermark pages: each
// refresh runs the page's rendering on the page's worker (one running, the
// newest one waiting) that sends one result and wakes the main loop, which
// puts it on screen while its generation is still the newest. Results are
// pixels in the order the toolkit uploads as they are, so the main loop
// neither decodes nor converts. Fast-changing controls debounce their refreshes, and clicking the
// picture cycles through the loaded images.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/channel.hpp"
#include "image/image.hpp"
#include "state/model/app_state.hpp"
#include "support/gobject_ptr.hpp"

namespace zintavel::gtk::steps {

// A rendered preview encoded as PNG, or none when the worker made nothing.
using PreviewBytes = std::optional<std::vector<uint8_t>>;
// What a preview worker sends: PNG bytes; a worker with nothing to show
// sends nothing and its channel closes.
using PreviewPng = std::vector<uint8_t>;
using PreviewWork = std::function<PreviewBytes()>;
using DeliverPng = std::function<void(const std::vector<uint8_t>&)>;

// A rendered preview as 8-bit RGBA pixels, or none when nothing was made.
using PreviewImage = std::optional<Image>;
using PreviewRender = std::function<PreviewImage()>;
using DeliverImage = std::function<void(Image)>;

// Runs one page's preview jobs on a worker thread, one at a time: a job
// submitted while another runs waits, and replaces any job still waiting
// (which is dropped unrun). Copies share the same worker slot.
class PreviewQueue {
  public:
    void submit(std::function<void()> job);
    // Whether a job runs or waits (for tests).
    bool busy() const;

  private:
    struct Slot {
        mutable std::mutex mutex;
        bool running = false;
        std::function<void()> waiting;
    };
    std::shared_ptr<Slot> slot_ = std::make_shared<Slot>();
};

struct PreviewCounters {
    size_t preview_index = 0;
    uint32_t preview_generation = 0;
};

// Raises the generation and runs `work` on `queue` (an owned worker of its
// own without one); the worker wakes the main loop once it is done, which
// hands the bytes to `deliver` while the generation is still the newest.
void start_preview_worker(const std::shared_ptr<PreviewCounters>& counters, PreviewWork work,
                          DeliverPng deliver, PreviewQueue* queue = nullptr);

// Raises the generation and queues `render` on `queue`; the worker wakes the
// main loop once it is done (or its job was dropped), which hands the pixels
// to `deliver` while the generation is still the newest.
void start_preview_render(const std::shared_ptr<PreviewCounters>& counters, PreviewQueue& queue,
                          PreviewRender render, DeliverImage deliver);

// Raises `counter` and calls `refresh` after `delay_ms` if no later change
// raised it again in between.
void debounce_refresh(const std::shared_ptr<uint32_t>& counter, unsigned delay_ms,
                      std::function<void()> refresh);

// How a page brings preview_index into range.
enum class IndexRule { Modulo, Clamp };
size_t pick_preview_index(PreviewCounters& counters, size_t count, IndexRule rule);
// The index after a cycle request: the next one when at least two files are loaded.
size_t cycled_preview_index(size_t index, size_t count);

// "[{}/{}] {}" with the 1-based position, the count and the file name.
std::string position_caption(size_t index, size_t count, const std::filesystem::path& path);

// Shows PNG bytes on a GtkPicture; false (picture unchanged) when they do not decode.
bool set_picture_png(GtkWidget* picture, const std::vector<uint8_t>& bytes);

// One page's preview: the picture, its caption, the counters and the page's
// rendering. Main thread only.
class LivePreview : public std::enable_shared_from_this<LivePreview> {
  public:
    struct Options {
        IndexRule rule = IndexRule::Clamp;
        // Resize shows a placeholder label instead of an empty picture.
        GtkWidget* placeholder = nullptr;
        std::string placeholder_text;
        // The caption for the picked image; default: position_caption.
        std::function<std::string(const std::filesystem::path&, size_t, size_t)> caption;
        // The rendering of one image, from copies taken on the main thread;
        // empty until the page provides it.
        std::function<PreviewWork(const std::filesystem::path&)> make_work;
        // The same as RGBA pixels; preferred over make_work when set.
        std::function<PreviewRender(const std::filesystem::path&)> make_render;
        bool pointer_cursor = false;
        // A text to show instead of a preview when the settings leave nothing
        // to show (Resize: no dimensions); none lets the refresh go on.
        std::function<std::optional<std::string>()> nothing_to_show;
        // What the callbacks above read, when a page holds it: the picture
        // (and this preview with it) may outlive the page, and once the page
        // is gone a late refresh does nothing.
        std::weak_ptr<const void> owner;
    };

    static std::shared_ptr<LivePreview> create(const AppState& state, GtkWidget* picture,
                                               GtkWidget* caption, Options options);
    ~LivePreview();
    LivePreview(const LivePreview&) = delete;
    LivePreview& operator=(const LivePreview&) = delete;

    void refresh();
    // Shows the next loaded image when there are at least two.
    void cycle();
    const std::shared_ptr<PreviewCounters>& counters() const { return counters_; }

  private:
    LivePreview(const AppState& state, GtkWidget* picture, GtkWidget* caption, Options options);
    void attach_cycling();
    // The picture while it lives, and while the page that owns the
    // callbacks does; none otherwise.
    Ref<GtkWidget> live_picture() const;

    AppState state_;
    // Weak: the picture holds this preview, and a page may hold it beyond
    // the picture's end.
    mutable GWeakRef weak_picture_;
    GtkWidget* caption_;
    Options options_;
    bool owned_ = false;
    // The picture may outlive its page (a delivery or a redraw still holds
    // it), and a late refresh then still writes to these.
    Ref<GtkWidget> kept_caption_, kept_placeholder_;
    std::shared_ptr<PreviewCounters> counters_ = std::make_shared<PreviewCounters>();
    PreviewQueue queue_;
};

}  // namespace zintavel::gtk::steps
