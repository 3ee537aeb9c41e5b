// Measures the Rename page's live preview with 5,000 loaded files: a word
// typed into an entry one key at a time, then, after the last key, the time
// to the debounce, to the names being made, to the list holding them and to
// the first frame painted with them; and the longest main-loop gap while it
// happens (a 1 ms timer and the frame clock). Three lists: the first five
// rows, every row, and every row named from EXIF dates (read once per file,
// ahead of need).
// Usage: gtk_rename_bench [ROUNDS]  (under a display)
#include <adwaita.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "../tests/image_fixtures.hpp"
#include "app/app.hpp"
#include "bench_main_loop.hpp"
#include "metadata/exif_file.hpp"
#include "pages/rename_preview_view.hpp"
#include "support/widget_tree.hpp"
#include "window/main_window.hpp"
#include "window/window_context.hpp"
#include "window/wizard.hpp"

namespace fs = std::filesystem;
using namespace zintavel;
using namespace zintavel::gtk;
using namespace zintavel::gtk::bench;

namespace {

// Each of these is a hard link to one sample photo; the waits below compare the view's EXIF read
// count and its visible row count against this number.
constexpr double kTypingDelayMs = 150;  // the page's debounce
constexpr int kFiles = 5000;

// The longest gap between ticks of a 1 ms timer and of the frame clock.
struct GapProbe {
    // Times of each source's previous tick. reset() sets both to now, so the first gap after a
    // reset is measured from the reset and not from start().
    Clock::time_point last_timer, last_frame;
    double timer_gap = 0, frame_gap = 0;
    // Ids kept so stop() can remove both sources. Both callbacks hold a pointer to this probe, so
    // stop() must run before the probe goes out of scope.
    guint source = 0, tick = 0;
    GtkWidget* widget = nullptr;
    void start(GtkWidget* w) {
        widget = w;
        // A 1 ms timer fires about every millisecond on a free loop, so its largest gap shows how
        // long other work held the main thread.
        source = g_timeout_add(
            1,
            [](gpointer d) -> gboolean {
                auto* p = static_cast<GapProbe*>(d);
                const auto now = Clock::now();
                p->timer_gap = std::max(p->timer_gap, ms_between(p->last_timer, now));
                p->last_timer = now;
                return G_SOURCE_CONTINUE;
            },
            this);
        // The tick callback runs once per frame of the window's frame clock, so its largest gap
        // shows the longest time between frames.
        tick = gtk_widget_add_tick_callback(
            w,
            [](GtkWidget*, GdkFrameClock*, gpointer d) -> gboolean {
                auto* p = static_cast<GapProbe*>(d);
                const auto now = Clock::now();
                p->frame_gap = std::max(p->frame_gap, ms_between(p->last_frame, now));
                p->last_frame = now;
                return G_SOURCE_CONTINUE;
            },
            this, nullptr);
        // Both sources are in place before the gaps are cleared, so neither starts counting from a
        // stale time.
        reset();
    }
    void reset() {
        last_timer = last_frame = Clock::now();
        timer_gap = frame_gap = 0;
    }
    void stop() {
        g_source_remove(source);
        gtk_widget_remove_tick_callback(widget, tick);
    }
};

struct Round {
    double debounce = 0;                   // last key to the refresh starting (the debounce itself)
    double computed = 0;                   // debounce to names made
    double listed = 0;                     // debounce to names in the list
    double painted = 0;                    // debounce to the first frame painted after that
    double start_work = 0, show_work = 0;  // the preview's own work on the main thread
    // The largest gaps the probe saw, from its reset after the entry was cleared to the end of the
    // round.
    double timer_gap = 0, frame_gap = 0;
};

// Returns the first entry row whose title equals `title`, or null. The `!found` guard keeps that
// first match if a later row has the same title.
GtkWidget* entry_titled(GtkWidget* page, const char* title) {
    GtkWidget* found = nullptr;
    walk_widgets(page, [&](GtkWidget* w) {
        if (!found && ADW_IS_ENTRY_ROW(w) &&
            std::string_view(adw_preferences_row_get_title(ADW_PREFERENCES_ROW(w))) == title)
            found = w;
    });
    return found;
}

// Types `word` one key every 60 ms (inside the debounce), then waits for the
// preview of the last key to be painted.
Round type_word(GtkWindow* window, GtkWidget* entry, steps::RenamePreviewView& view,
                const std::string& word, const std::function<bool()>& shows_it) {
    GapProbe probe;
    probe.start(GTK_WIDGET(window));
    // Clearing the entry and then pumping for 400 ms, longer than the page's debounce, keeps the
    // refresh this starts out of the measured round.
    gtk_editable_set_text(GTK_EDITABLE(entry), "");
    pump_for(400);
    probe.reset();
    Clock::time_point last_key;
    // For "trip_" this sets "t", "tr", "tri", "trip", then "trip_": five keys with four 60 ms
    // pauses. There is no pause after the last key, so `last_key` is the time of the final text.
    for (size_t i = 1; i <= word.size(); ++i) {
        gtk_editable_set_text(GTK_EDITABLE(entry), word.substr(0, i).c_str());
        last_key = Clock::now();
        if (i < word.size()) pump_for(60);
    }
    // `shown` later than the last key rules out a refresh started by an earlier key, and
    // `shows_it` checks that the right names are on screen. The wait gives up after 10 s.
    pump_until([&] { return view.timings().shown > last_key && shows_it(); }, 10000);
    GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(window));
    Clock::time_point painted{};
    // Only the first paint after the names were listed is recorded. The unary `+` makes the lambda
    // a plain function pointer for G_CALLBACK, and the swapped connection passes `&painted` as its
    // first argument.
    const gulong handler =
        g_signal_connect_swapped(clock, "after-paint", G_CALLBACK(+[](Clock::time_point* t) {
                                     if (*t == Clock::time_point{}) *t = Clock::now();
                                 }),
                                 &painted);
    pump_until([&] { return painted != Clock::time_point{}; }, 2000);
    g_signal_handler_disconnect(clock, handler);
    // A further 50 ms of pumping lets a gap right after the paint reach the probe before it stops.
    pump_for(50);
    probe.stop();
    const auto& t = view.timings();
    Round r;
    // All spans after the debounce start at `requested`. For example, with requested 150 ms after
    // the last key and shown 12 ms after that, debounce is 150 and listed is 12.
    r.debounce = ms_between(last_key, t.requested);
    r.computed = ms_between(t.requested, t.computed);
    r.listed = ms_between(t.requested, t.shown);
    r.painted = ms_between(t.requested, painted);
    // start_work covers the main thread's part up to handing the work on. show_work runs from the
    // names arriving back to their being in the list.
    r.start_work = ms_between(t.requested, t.handed_on);
    r.show_work = ms_between(t.arrived, t.shown);
    r.timer_gap = probe.timer_gap;
    r.frame_gap = probe.frame_gap;
    return r;
}

void report(const char* what, const std::vector<Round>& rounds) {
    // The middle value after sorting: for 5 rounds it is v[2], and for an even count it is the
    // upper of the two middle values. main keeps rounds at 1 or more, so v is never empty.
    auto median = [&](double Round::*field) {
        std::vector<double> v;
        for (const auto& r : rounds)
            v.push_back(r.*field);
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    auto worst = [&](double Round::*field) {
        double m = 0;
        for (const auto& r : rounds)
            m = std::max(m, r.*field);
        return m;
    };
    std::printf(
        "%s (%zu rounds, median / worst):\n"
        "  debounce %.0f / %.0f ms; after it: names made %.1f / %.1f ms, in the list "
        "%.1f / %.1f ms, painted %.1f / %.1f ms\n"
        "  main-thread work: handing the names' work on %.1f / %.1f ms, showing them %.1f / "
        "%.1f ms\n"
        "  longest main-loop gap: 1 ms timer %.1f / %.1f ms, frame clock %.1f / %.1f ms\n",
        what, rounds.size(), median(&Round::debounce), worst(&Round::debounce),
        median(&Round::computed), worst(&Round::computed), median(&Round::listed),
        worst(&Round::listed), median(&Round::painted), worst(&Round::painted),
        median(&Round::start_work), worst(&Round::start_work), median(&Round::show_work),
        worst(&Round::show_work), median(&Round::timer_gap), worst(&Round::timer_gap),
        median(&Round::frame_gap), worst(&Round::frame_gap));
}

// The new names on screen, top to bottom.
std::vector<std::string> shown_names(GtkWidget* page) {
    // Only mapped monospace labels inside the list view that are not dim-label count as new names.
    // Labels whose position cannot be translated into the list's coordinates are skipped.
    GtkWidget* list = find_widget_by_type(page, GTK_TYPE_LIST_VIEW);
    std::vector<std::pair<int, std::string>> rows;
    walk_widgets(list, [&](GtkWidget* w) {
        if (!GTK_IS_LABEL(w) || !gtk_widget_has_css_class(w, "monospace") ||
            gtk_widget_has_css_class(w, "dim-label") || !gtk_widget_get_mapped(w))
            return;
        double x = 0, y = 0;
        if (!gtk_widget_translate_coordinates(w, list, 0, 0, &x, &y)) return;
        rows.emplace_back(static_cast<int>(y), gtk_label_get_text(GTK_LABEL(w)));
    });
    // Pairs sort by their y offset in the list, so the names come out top to bottom, with the text
    // deciding ties.
    std::sort(rows.begin(), rows.end());
    std::vector<std::string> out;
    for (auto& r : rows)
        out.push_back(r.second);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    // The default is 5 rounds. A non-numeric argument gives atoi 0, which is raised to 1.
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    // mkdtemp rewrites the Xs in place, so the pattern must be a writable array. XDG_CONFIG_HOME
    // points into the temporary folder, so the run's settings live there and go with it.
    char pattern[] = "/tmp/zintavel-rename-bench-XXXXXX";
    const fs::path work = mkdtemp(pattern);
    setenv("XDG_CONFIG_HOME", (work / "config").c_str(), 1);
    // The renderer and heap the program itself would set up on this machine.
    zintavel::gtk::prepare_process();

    // One small JPEG with a date and a camera, linked 5,000 times.
    const fs::path tagged = work / "tagged.jpg";
    // Each count includes the trailing NUL: "Cam 5" is 5 characters plus NUL, 6 in all, and the
    // date is 19 plus NUL, 20. The strings are built with explicit lengths so that NUL is kept.
    exif::Block block{exif::ByteOrder::Big, {}};
    block.add(
        {exif::kTagModel, exif::kTypeAscii, 6, std::string("Cam 5\0", 6), exif::Ifd::Primary});
    block.add({exif::kTagDateTimeOriginal, exif::kTypeAscii, 20,
               std::string("2024:03:15 14:22:01\0", 20), exif::Ifd::Exif});
    if (!testing::write_test_image(tagged, 16, 16) || !exif::write_exif(tagged, block)) {
        std::fprintf(stderr, "could not write the sample photo\n");
        return 1;
    }
    std::vector<fs::path> files;
    // Every link shares one file's data under names "IMG 0.JPG" through "IMG 4999.JPG".
    // create_directories does nothing after the first pass.
    for (int i = 0; i < kFiles; ++i) {
        const fs::path f = work / "in" / ("IMG " + std::to_string(i) + ".JPG");
        fs::create_directories(f.parent_path());
        fs::create_hard_link(tagged, f);
        files.push_back(f);
    }

    GtkApplication* app = create_application();
    g_application_register(G_APPLICATION(app), nullptr, nullptr);
    // Registering directly, without g_application_run, and holding the application keeps it alive
    // while this program pumps the loop itself.
    g_application_hold(G_APPLICATION(app));
    GtkWindow* window = build_ui(app);
    gtk_window_set_default_size(window, 1280, 860);
    WindowContext& c = *window_context(window);
    c.services.desktop = {};
    pump_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }, 5000);
    *c.state.loaded_files = files;
    c.state.job_config->rename_enabled = true;
    c.state.job_config->rename_find = "IMG (\\d+)";
    c.state.job_config->rename_replace = "photo-$1";
    c.state.job_config->rename_case = 3;
    show_step(c, StepId::Rename);
    GtkWidget* page = c.pages.rename.root;
    steps::RenamePreviewView* view = steps::find_rename_preview(page);
    GtkWidget* prefix = entry_titled(page, "Prefix");
    GtkWidget* tmpl = entry_titled(page, "Template");
    if (!view || !prefix || !tmpl) {
        std::fprintf(stderr, "the Rename page is not as expected\n");
        return 1;
    }
    // EXIF values are read ahead once the page shows its first names.
    const auto shown_at = Clock::now();
    // EXIF reads for all files may take up to 60 s. The time reported runs from just after the
    // page was shown.
    pump_until([&] { return view->files_read() >= static_cast<size_t>(kFiles); }, 60000);
    std::printf("EXIF values of %zu files read ahead in %.0f ms\n", view->files_read(),
                ms_between(shown_at, Clock::now()));
    pump_until([&] { return !shown_names(page).empty(); }, 10000);
    // After the first names appear, 500 ms of pumping lets the page settle before the idle
    // baseline.
    pump_for(500);

    {
        // A baseline: the gaps of a loop with nothing typed, for comparison with the rounds.
        GapProbe idle;
        idle.start(GTK_WIDGET(window));
        pump_for(1000);
        idle.stop();
        std::printf(
            "%d files; idle main loop for 1 s: longest gap %.1f ms (timer), %.1f ms (frame)\n",
            kFiles, idle.timer_gap, idle.frame_gap);
    }

    auto run = [&](const char* what, GtkWidget* entry, const std::string& word,
                   const std::function<bool()>& shows_it) {
        std::vector<Round> out;
        for (int i = 0; i < rounds; ++i)
            out.push_back(type_word(window, entry, *view, word, shows_it));
        report(what, out);
    };
    // `start` is captured by value because the lambda outlives this call. `page` is captured by
    // reference to main's variable.
    auto first_shown_starts = [&](std::string start) {
        return [&, start] {
            const auto names = shown_names(page);
            return !names.empty() && names.front().starts_with(start);
        };
    };

    // The page first lists only the first five rows.
    run("First five rows", prefix, "trip_", first_shown_starts("Trip_Photo-0"));

    GtkWidget* toggle = nullptr;
    // The first button labelled "Show all". Emitting "clicked" acts as a press, and the wait below
    // ends once the view reports every file visible.
    walk_widgets(page, [&](GtkWidget* w) {
        if (!toggle && GTK_IS_BUTTON(w) && gtk_button_get_label(GTK_BUTTON(w)) &&
            std::string_view(gtk_button_get_label(GTK_BUTTON(w))) == "Show all")
            toggle = w;
    });
    if (!toggle) {
        std::fprintf(stderr, "no Show all button\n");
        return 1;
    }
    g_signal_emit_by_name(toggle, "clicked");
    pump_until([&] { return view->last().visible == static_cast<size_t>(kFiles); }, 10000);
    pump_for(500);
    run("All 5,000 rows", prefix, "trip_", first_shown_starts("Trip_Photo-0"));

    // The prefix is cleared so the template's names begin with the EXIF date.
    gtk_editable_set_text(GTK_EDITABLE(prefix), "");
    run("All 5,000 rows from EXIF dates", tmpl, "{exif_date}_{name}_x",
        first_shown_starts("2024-03-15_Photo-0_X"));
    // Comparing the read count with the number of files shows whether typing templates caused any
    // EXIF reads beyond the read-ahead.
    std::printf("EXIF reads after %d typed templates: %zu for %d files\n", rounds,
                view->files_read(), kFiles);

    // The window goes before the folder holding its files and settings is removed.
    gtk_window_destroy(window);
    fs::remove_all(work);
    return 0;
}
