// Measures the live previews of the Resize, Adjustments and Watermark steps
// on a 24-megapixel JPEG:
//  1. the worker's render per change on the kept preview-sized source, for
//     each page's operations;
//  2. in the real window, for a run of control changes: from the change to
//     the new picture painted, from the refresh's start (the end of the
//     control's debounce) to the picture painted, and the longest main-loop
//     gap (a 1 ms timer and the frame clock).
// Usage: gtk_preview_bench [ROUNDS [window]]  (under a display; "window"
// skips the first part)
#include <adwaita.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/app.hpp"
#include "bench_main_loop.hpp"
#include "compat/spin_row.hpp"
#include "image/codecs/codecs.hpp"
#include "preview/fitted_picture.hpp"
#include "preview/live_preview.hpp"
#include "preview/preview_render.hpp"
#include "state/job/preview_settings.hpp"
#include "support/accessible.hpp"
#include "support/gobject_ptr.hpp"
#include "support/widget_tree.hpp"
#include "window/main_window.hpp"
#include "window/window_context.hpp"

namespace fs = std::filesystem;
using namespace zintavel;
using namespace zintavel::gtk;
using namespace zintavel::gtk::bench;

namespace {

// CPU time of the calling thread, in milliseconds.
double thread_cpu_ms() {
    // The calling thread's CPU time; Probe calls it on the main thread from its timer and paint
    // handlers.
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Smooth shading, texture, hard edges and mild sensor-like noise.
Image photo(uint32_t w, uint32_t h) {
    // Builds the same image on every run, since the noise comes from a fixed seed, so renders
    // compare across runs.
    auto img = *Image::allocate(w, h, PixelLayout::Rgb8);
    uint32_t seed = 7;
    for (uint32_t y = 0; y < h; ++y) {
        uint8_t* row = img.row(y);
        for (uint32_t x = 0; x < w; ++x) {
            const double fx = double(x) / w, fy = double(y) / h;
            // Broad sine waves give smooth shading, and the faster terms (x * 0.05, fx * 170) give
            // fine texture.
            double r = 120 + 80 * std::sin(fx * 7 + fy * 3) + 25 * std::sin(x * 0.05);
            double g = 110 + 70 * std::sin(fy * 5 - fx * 2) + 20 * std::sin(fx * 170);
            double b = 100 + 60 * std::cos(fx * 4 + fy * 6);
            // Tiles 300 wide and 200 tall are darkened where x / 300 + y / 200 is a multiple of 4,
            // giving hard edges; the tile at x 0-299, y 0-199 is one of them.
            if ((x / 300 + y / 200) % 4 == 0) r *= 0.6, g *= 0.8;
            // A linear congruential step from seed 7. The top byte modulo 5, less 2, gives noise
            // from -2 to +2, added alike to all three channels of the pixel.
            seed = seed * 1664525u + 1013904223u;
            const double n = double((seed >> 24) % 5) - 2;
            // Clamped to 0..255 before narrowing, so peaks of the sine sums don't wrap around.
            row[3 * x] = uint8_t(std::clamp(r + n, 0.0, 255.0));
            row[3 * x + 1] = uint8_t(std::clamp(g + n, 0.0, 255.0));
            row[3 * x + 2] = uint8_t(std::clamp(b + n, 0.0, 255.0));
        }
    }
    return img;
}

struct Stats {
    std::vector<double> values;
    void add(double v) { values.push_back(v); }
    // Sorts in place. With an even count it takes the upper of the two middle values: [1, 2, 3, 9]
    // gives 3. Empty gives 0.
    double median() {
        if (values.empty()) return 0;
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    }
    double max() const {
        return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
    }
};

template <typename F>
Stats time_runs(int rounds, F&& f) {
    // Times each call of f with the wall clock. f gets the round index so each call can change its
    // input.
    Stats s;
    for (int i = 0; i < rounds; ++i) {
        const auto t = Clock::now();
        f(i);
        s.add(ms_between(t, Clock::now()));
    }
    return s;
}

// Follows one page's preview: when a refresh starts (its generation rises),
// when a new picture is set and when it is next painted; and the longest
// interval between ticks of a 1 ms timer and of the frame clock.
struct Probe {
    GtkWidget* picture = nullptr;
    // The preview's counters, or a fresh set when the picture carries no live preview.
    std::shared_ptr<steps::PreviewCounters> counters;
    // Last generation the timer has seen; a rise stamps started on that tick.
    uint32_t seen_generation = 0;
    Clock::time_point started, set, painted, last_tick, last_frame, paint_start;
    // waiting_paint is set when a new paintable arrives and cleared by the next after-paint, so
    // painted is the first paint after the picture changed.
    bool waiting_paint = false, have_set = false, have_paint = false;
    double timer_gap = 0, frame_gap = 0, longest_paint = 0;
    // Main-thread CPU time between two timer ticks and within one paint: the
    // main loop's own work, apart from time the system gave to others.
    double last_cpu = 0, paint_cpu_start = 0, busy = 0, paint_cpu = 0;
    // A plain thread sleeping 1 ms at a time: the gaps any thread sees.
    std::atomic<bool> stop_sleeper{false};
    std::atomic<double> sleeper_gap{0};
    std::thread sleeper;
    guint timer = 0, tick = 0;
    gulong notify = 0, after_paint = 0, before_paint = 0;
    GdkFrameClock* clock = nullptr;

    // Must be followed by detach before the probe is destroyed: the handlers, timer and tick
    // callback hold this pointer, and the sleeper thread must be joined. The picture has to be
    // realized, because its frame clock is taken here.
    void attach(GtkWidget* pic) {
        picture = pic;
        auto* preview = get_data<std::shared_ptr<steps::LivePreview>>(pic, "zintavel-live-preview");
        counters = preview ? (*preview)->counters() : std::make_shared<steps::PreviewCounters>();
        seen_generation = counters->preview_generation;
        // The + turns each capture-less lambda into a plain function pointer for G_CALLBACK;
        // connect_swapped passes this as the first argument.
        notify = g_signal_connect_swapped(pic, "notify::paintable", G_CALLBACK(+[](Probe* p) {
                                              p->set = Clock::now();
                                              p->have_set = p->waiting_paint = true;
                                          }),
                                          this);
        clock = gtk_widget_get_frame_clock(pic);
        // before-paint and after-paint bracket each frame's paint. Every frame updates the longest
        // paint and its main-thread CPU, but only the first frame after a new paintable sets
        // painted.
        before_paint = g_signal_connect_swapped(clock, "before-paint", G_CALLBACK(+[](Probe* p) {
                                                    p->paint_start = Clock::now();
                                                    p->paint_cpu_start = thread_cpu_ms();
                                                }),
                                                this);
        after_paint = g_signal_connect_swapped(
            clock, "after-paint", G_CALLBACK(+[](Probe* p) {
                const auto now = Clock::now();
                p->longest_paint = std::max(p->longest_paint, ms_between(p->paint_start, now));
                p->paint_cpu = std::max(p->paint_cpu, thread_cpu_ms() - p->paint_cpu_start);
                if (!p->waiting_paint) return;
                p->painted = now;
                p->waiting_paint = false;
                p->have_paint = true;
            }),
            this);
        // Resets the baselines before the sleeper and timer start, so their first intervals are
        // measured from here.
        reset_gaps();
        sleeper = std::thread([this] {
            auto last = Clock::now();
            while (!stop_sleeper) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                const auto now = Clock::now();
                sleeper_gap = std::max(sleeper_gap.load(), ms_between(last, now));
                last = now;
            }
        });
        timer = g_timeout_add(
            1,
            [](gpointer d) -> gboolean {
                auto* p = static_cast<Probe*>(d);
                const auto now = Clock::now();
                // With a 1 ms timer, a gap is nearly the whole time the main loop was held up.
                // busy is the most main-thread CPU that fell within one interval.
                p->timer_gap = std::max(p->timer_gap, ms_between(p->last_tick, now));
                p->last_tick = now;
                const double cpu = thread_cpu_ms();
                p->busy = std::max(p->busy, cpu - p->last_cpu);
                p->last_cpu = cpu;
                // A rise in the preview generation marks the refresh's start, noticed on the next
                // tick.
                if (p->counters->preview_generation != p->seen_generation) {
                    p->seen_generation = p->counters->preview_generation;
                    p->started = now;
                }
                return G_SOURCE_CONTINUE;
            },
            this);
        tick = gtk_widget_add_tick_callback(
            pic,
            [](GtkWidget*, GdkFrameClock*, gpointer d) -> gboolean {
                auto* p = static_cast<Probe*>(d);
                const auto now = Clock::now();
                p->frame_gap = std::max(p->frame_gap, ms_between(p->last_frame, now));
                p->last_frame = now;
                return G_SOURCE_CONTINUE;
            },
            this, nullptr);
    }
    // Clears the maxima and baselines but keeps started, painted and seen_generation.
    void reset_gaps() {
        last_tick = last_frame = Clock::now();
        timer_gap = frame_gap = longest_paint = busy = paint_cpu = 0;
        last_cpu = thread_cpu_ms();
        sleeper_gap = 0;
    }
    // Joins the sleeper first, then removes the timer, tick callback and signal handlers, so none
    // of them runs after the probe is gone.
    void detach() {
        stop_sleeper = true;
        sleeper.join();
        g_source_remove(timer);
        gtk_widget_remove_tick_callback(picture, tick);
        g_signal_handler_disconnect(picture, notify);
        g_signal_handler_disconnect(clock, after_paint);
        g_signal_handler_disconnect(clock, before_paint);
    }
};

// The Stats hold each change's latency; the other fields hold the worst value over all changes.
struct WindowFigures {
    Stats to_screen, refresh_to_screen;
    double timer_gap = 0, frame_gap = 0, paint = 0, busy = 0, paint_cpu = 0, sleeper = 0;
};

// Changes a control `rounds` times, waiting for each new picture.
WindowFigures run_changes(GtkWidget* picture, int rounds, const std::function<void(int)>& change) {
    Probe probe;
    // A fresh probe for each control, with 300 for the window to settle first.
    probe.attach(picture);
    pump_for(300);
    WindowFigures f;
    for (int i = 0; i < rounds; ++i) {
        probe.have_set = probe.have_paint = false;
        probe.reset_gaps();
        const auto changed = Clock::now();
        // started is set to the change time, so a change whose refresh the timer never sees gets
        // refresh->painted equal to change->painted.
        probe.started = changed;
        change(i);
        // Waits up to 5000 for the new picture's paint. A change without one is reported and left
        // out of the figures.
        pump_until([&] { return probe.have_paint; }, 5000);
        if (!probe.have_paint) {
            std::fprintf(stderr, "  change %d: no new picture\n", i);
            continue;
        }
        // Let any late main-loop work show in the gap figures.
        pump_for(150);
        f.to_screen.add(ms_between(changed, probe.painted));
        // ZINTAVEL_BENCH_EACH prints each change, including whether its paint used the fitted
        // copy.
        if (g_getenv("ZINTAVEL_BENCH_EACH"))
            std::printf(
                "    change %d: refresh->painted %.1f ms, gap %.1f ms, paint CPU %.1f ms, %s\n", i,
                ms_between(probe.started, probe.painted), probe.timer_gap, probe.paint_cpu,
                preview::fitted_picture_drew_fitted(gtk_picture_get_paintable(GTK_PICTURE(picture)))
                    ? "drawn from the fitted copy"
                    : "drawn from the full picture");
        f.refresh_to_screen.add(ms_between(probe.started, probe.painted));
        f.timer_gap = std::max(f.timer_gap, probe.timer_gap);
        f.frame_gap = std::max(f.frame_gap, probe.frame_gap);
        f.paint = std::max(f.paint, probe.longest_paint);
        f.busy = std::max(f.busy, probe.busy);
        f.paint_cpu = std::max(f.paint_cpu, probe.paint_cpu);
        f.sleeper = std::max(f.sleeper, probe.sleeper_gap.load());
    }
    probe.detach();
    return f;
}

// Takes the figures by value, so median sorts a copy.
void print_window(const char* what, WindowFigures f) {
    std::printf(
        "  %s\n    change->painted %6.1f ms (max %6.1f); refresh->painted %6.1f ms (max %6.1f)\n"
        "    main loop: longest gap %5.1f ms (frame clock %5.1f, a sleeping thread %5.1f), "
        "longest CPU stretch %5.1f ms; longest paint %5.1f ms (CPU %5.1f)\n",
        what, f.to_screen.median(), f.to_screen.max(), f.refresh_to_screen.median(),
        f.refresh_to_screen.max(), f.timer_gap, f.frame_gap, f.sleeper, f.busy, f.paint,
        f.paint_cpu);
}

void print_render(const char* what, Stats s) {
    std::printf("  %-44s median %6.1f ms, max %6.1f ms\n", what, s.median(), s.max());
}

// Finds a widget by its accessible label, or prints the name and returns null when there is none.
GtkWidget* control(GtkWidget* root, std::string_view name) {
    GtkWidget* found = find_widget_by_accessible_label(root, name);
    if (!found) std::fprintf(stderr, "no control named %.*s\n", int(name.size()), name.data());
    return found;
}

void goto_step(GtkWindow* w, int step) {
    // The window's action group is stored on the window under kWinGroupKey. goto-step gets step +
    // 1, so goto_step(w, 3) sends 4.
    auto* group = static_cast<GActionGroup*>(g_object_get_data(G_OBJECT(w), kWinGroupKey));
    g_action_group_activate_action(group, "goto-step", g_variant_new_int32(step + 1));
}

}  // namespace

int main(int argc, char** argv) {
    // Changes per control, at least 1; 8 by default.
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 8;
    char pattern[] = "/tmp/zintavel-preview-bench-XXXXXX";
    const fs::path work = mkdtemp(pattern);
    setenv("XDG_CONFIG_HOME", (work / "config").c_str(), 1);
    // The renderer and heap the program itself would set up on this machine.
    zintavel::gtk::prepare_process();
    const fs::path jpeg = work / "photo-24mp.jpg";
    {
        // A 6000 x 4000 image, 24 megapixels, is written once as a baseline (non-progressive) JPEG
        // at quality 92; all later timings read this file.
        codecs::JpegSettings settings;
        settings.quality = 92;
        settings.progressive = false;
        auto bytes = codecs::encode_jpeg(photo(6000, 4000), settings);
        if (!bytes) return 1;
        std::ofstream(jpeg, std::ios::binary) << *bytes;
    }

    // A second argument "window" skips the worker timings.
    const bool window_only = argc > 2 && std::string_view(argv[2]) == "window";
    // 1. The worker's share.
    if (!window_only) {
        std::printf("Worker, per change (6000 x 4000 JPEG):\n");
        // Three loads of the preview source from the file; any failure aborts the bench.
        print_render("decode at reduced scale (once per image)", time_runs(3, [&](int) {
                         auto s = preview::load_preview_source(jpeg);
                         if (!s) std::abort();
                     }));
        auto source = preview::load_preview_source(jpeg);
        if (!source) return 1;
        std::printf("  (kept source %u x %u, fitted %u x %u)\n", (*source)->reduced.width(),
                    (*source)->reduced.height(), (*source)->fitted.width(),
                    (*source)->fitted.height());
        // No rotation given: 90 and 270 in turn, a new orientation at every change.
        auto adjust = [&](std::optional<Rotation> rotation, bool sharpen) {
            // rotation and sharpen are copied into the timed lambda. brightness is 5 + (i * 7) %
            // 80, a new value each change: 5, 12, 19 and so on, and i = 12 gives 9.
            return time_runs(rounds, [&, rotation, sharpen](int i) {
                JobConfig cfg;
                // Without a rotation, even rounds rotate 90 and odd rounds 270.
                cfg.rotation = rotation.value_or(i % 2 ? Rotation::Cw270 : Rotation::Cw90);
                cfg.sharpen = sharpen;
                cfg.brightness = 5 + i * 7 % 80;
                if (!preview::render_adjustments(**source, preview_settings::adjustments(cfg)))
                    std::abort();
            });
        };
        print_render("adjustments: brightness", adjust(Rotation::None, false));
        print_render("adjustments: brightness, sharpen", adjust(Rotation::None, true));
        print_render("adjustments: brightness, rotated 90, sharpen", adjust(Rotation::Cw90, true));
        print_render("adjustments: new rotation each time, sharpen", adjust(std::nullopt, true));
        print_render(
            "resize: Lanczos3 to 1000 wide", time_runs(rounds, [&](int i) {
                // The width drops by 1 each round so every render differs. The height is two
                // thirds, rounded down: 1000 gives 666, 997 gives 664.
                const uint32_t w = 1000 - uint32_t(i);
                if (!preview::render_resize(**source, {w, w * 2 / 3}, ResizeAlgorithm::Lanczos3))
                    std::abort();
            }));
        print_render("watermark: text, 48 px", time_runs(rounds, [&](int i) {
                         WatermarkConfig::Text text;
                         // The number in the text changes each round, so each render draws new
                         // text.
                         text.text = "(c) Zintavel " + std::to_string(2000 + i);
                         text.font_size = 48;
                         text.opacity = 0.5f;
                         text.color = {255, 255, 255, 255};
                         text.position = WatermarkPosition::BottomRight;
                         text.margin = 20;
                         if (!preview::render_watermark(**source, WatermarkConfig(text)))
                             std::abort();
                     }));
    }

    // 2. The window.
    if (!skip_first_launch()) {
        std::fprintf(stderr, "cannot write the settings\n");
        return 1;
    }
    GtkApplication* app = create_application();
    g_application_register(G_APPLICATION(app), nullptr, nullptr);
    g_application_hold(G_APPLICATION(app));
    GtkWindow* window = build_ui(app);
    gtk_window_maximize(window);
    WindowContext& c = *window_context(window);
    c.services.desktop = {};
    pump_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }, 5000);
    *c.state.loaded_files = {jpeg};
    JobConfig& cfg = *c.state.job_config;
    cfg.resize_enabled = cfg.adjustments_enabled = cfg.watermark_enabled = true;
    for (auto&& v : c.state.wizard->visited)
        v = true;
    GskRenderer* renderer = gtk_native_get_renderer(GTK_NATIVE(window));
    // Prints the renderer's type name, showing which GSK renderer draws the previews.
    std::printf("Window (%s), %d changes each:\n", G_OBJECT_TYPE_NAME(renderer), rounds);

    // Adjustments.
    GtkWidget* page = c.pages.adjustments.root;
    GtkWidget* picture = control(page, "Adjustments preview - press Space to cycle images");
    // Shows a step and waits for the picture its refresh makes.
    auto show_and_wait = [&](int step, const char* what) {
        GdkPaintable* before = gtk_picture_get_paintable(GTK_PICTURE(picture));
        const auto shown = Clock::now();
        goto_step(window, step);
        pump_until(
            [&] {
                GdkPaintable* now = gtk_picture_get_paintable(GTK_PICTURE(picture));
                return now && now != before;
            },
            10000);
        std::printf("  %s: new picture %.1f ms after the page is shown\n", what,
                    ms_between(shown, Clock::now()));
    };
    // The Adjustments step comes first and, as its label says, is the first to read the file.
    show_and_wait(3, "adjustments (the first page to read the file)");
    pump_for(500);
    {
        // An idle probe: after 100 to settle, it measures the gaps over 1000 of idle running. Then
        // it measures `rounds` redraws of an unchanged picture, each followed by 100, for the
        // longest paint and its CPU. No new paintable arrives, so painted is never set here.
        Probe idle;
        idle.attach(picture);
        pump_for(100);
        idle.reset_gaps();
        pump_for(1000);
        std::printf("  idle window: longest gap %5.1f ms, CPU stretch %5.1f ms; ", idle.timer_gap,
                    idle.busy);
        idle.reset_gaps();
        for (int i = 0; i < rounds; ++i) {
            gtk_widget_queue_draw(picture);
            pump_for(100);
        }
        std::printf("redrawn with the same picture: longest paint %5.1f ms (CPU %5.1f)\n",
                    idle.longest_paint, idle.paint_cpu);
        idle.detach();
    }
    GtkWidget* brightness = control(page, "Brightness adjustment, -100 to +100");
    // Builds a change function giving base plus (i * 7) % 60. Base 5 gives 5, 12, 19 and so on;
    // base -60 gives -60, -53 and so on.
    auto slide = [&](GtkWidget* scale, double base) {
        return [scale, base](int i) { gtk_range_set_value(GTK_RANGE(scale), base + i * 7 % 60); };
    };
    print_window("adjustments: brightness slider",
                 run_changes(picture, rounds, slide(brightness, 5)));
    GtkWidget* sharpen = control(page, "Sharpen effect toggle");
    // The first combo row on the page; index 1 is selected for the rotate-90 case.
    GtkWidget* rotate = find_widget_by_type(page, ADW_TYPE_COMBO_ROW);
    // This and the toggle run one change each, setting a fixed value.
    print_window("adjustments: rotate 90 (drop-down)", run_changes(picture, 1, [&](int) {
                     adw_combo_row_set_selected(ADW_COMBO_ROW(rotate), 1);
                 }));
    print_window("adjustments: sharpen on (toggle)", run_changes(picture, 1, [&](int) {
                     gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(sharpen), TRUE);
                 }));
    // Brightness again, now with rotation and sharpening on, from -60 upward.
    print_window("adjustments: brightness, rotated, sharpened",
                 run_changes(picture, rounds, slide(brightness, -60)));

    // Resize.
    page = c.pages.resize.root;
    picture = control(page, "Resize preview - click to cycle images");
    GtkWidget* width = control(page, "Width");
    // Set in the job before the Resize step is shown. The timed changes then come through the
    // width field: 1500, 1490, 1480 and so on.
    cfg.resize_width = 1600;
    show_and_wait(2, "resize");
    print_window("resize: width field (Lanczos3)", run_changes(picture, rounds, [&](int i) {
                     gtk_spin_button_set_value(GTK_SPIN_BUTTON(width), 1500 - i * 10);
                 }));

    // Watermark.
    page = c.pages.watermark.root;
    picture = control(page, "Watermark preview - press Space to cycle images");
    show_and_wait(7, "watermark");
    GtkWidget* text = nullptr;
    // The first entry row on the Watermark page is taken as its text field.
    walk_widgets(page, [&](GtkWidget* w) {
        if (!text && ADW_IS_ENTRY_ROW(w)) text = w;
    });
    // Typed once before timing. The bench then waits for the picture to have a paintable and
    // settles 500, so the timed changes start from a drawn watermark.
    gtk_editable_set_text(GTK_EDITABLE(text), "(c) Zintavel");
    pump_until([&] { return gtk_picture_get_paintable(GTK_PICTURE(picture)) != nullptr; }, 10000);
    pump_for(500);
    // Each change appends its index, so every text is new.
    print_window("watermark: text typed", run_changes(picture, rounds, [&](int i) {
                     gtk_editable_set_text(GTK_EDITABLE(text),
                                           ("(c) Zintavel " + std::to_string(i)).c_str());
                 }));
    GtkWidget* opacity = control(page, "Watermark opacity, 0 to 100 percent");
    print_window("watermark: opacity slider", run_changes(picture, rounds, slide(opacity, 30)));

    // Closes the window and removes the work folder with the test JPEG.
    gtk_window_destroy(window);
    fs::remove_all(work);
    return 0;
}
