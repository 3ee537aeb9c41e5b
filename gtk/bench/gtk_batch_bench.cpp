// Measures the desktop program against its targets on real photographs:
//  1. a batch started from the window (1200 wide, WebP 85) against the
//     command line on the same files, with the longest main-loop gap during
//     the run (a 5 ms timer and the frame clock);
//  2. opening 2,000 photos: time to the first screen of the grid, to its
//     first screen of thumbnails, and peak memory while scrolling through all.
// Usage: gtk_batch_bench batch|grid [CORPUS_FOLDER] [COPIES]  (under a display)
#include <adwaita.h>
#include <execinfo.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/app.hpp"
#include "bench_main_loop.hpp"
#include "compat/navigation_view.hpp"
#include "pages/images_grid.hpp"
#include "support/widget_tree.hpp"
#include "window/main_window.hpp"
#include "window/window_actions.hpp"
#include "window/window_context.hpp"
#include "window/wizard.hpp"

namespace fs = std::filesystem;
using namespace zintavel::gtk;
using namespace zintavel::gtk::bench;

namespace {

// With ZINTAVEL_BENCH_STACKS set, a stalled main loop prints where it is.
std::atomic<int64_t> g_heartbeat{0};
// Recorded by start_stall_watch so the watcher thread can aim SIGUSR1 at the main thread with
// pthread_kill; the handler then runs on, and prints, the stack of the thread that is stalled.
pthread_t g_main_thread;
// Runs as the SIGUSR1 handler on the main thread. backtrace_symbols_fd writes straight to
// descriptor 2 instead of building strings with malloc as backtrace_symbols does. The dashes
// separate one dump from the next, since a long stall prints one every 100 ms.
void print_stack(int) {
    void* frames[32];
    const int n = backtrace(frames, 32);
    backtrace_symbols_fd(frames, n, 2);
    write(2, "----\n", 5);
}
// Does nothing unless ZINTAVEL_BENCH_STACKS is set. A 5 ms main-loop timer stamps g_heartbeat with
// the monotonic clock. A detached thread looks every 100 ms and, once the last stamp is more than
// 200 ms old, signals the main thread, which then prints where it is blocked.
void start_stall_watch() {
    if (!g_getenv("ZINTAVEL_BENCH_STACKS")) return;
    g_main_thread = pthread_self();
    // The handler is installed before the watcher thread exists, so SIGUSR1 never arrives while
    // its default action, ending the process, is still in place.
    signal(SIGUSR1, print_stack);
    g_timeout_add(
        5,
        [](gpointer) -> gboolean {
            g_heartbeat = g_get_monotonic_time();
            return G_SOURCE_CONTINUE;
        },
        nullptr);
    // Detached and never stopped: it watches for the rest of the process's life.
    std::thread([] {
        for (;;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            const int64_t beat = g_heartbeat.load();
            // The monotonic clock counts microseconds, so 200'000 is 200 ms. A zero beat means the
            // timer has not ticked yet, and nothing is signalled.
            if (beat && g_get_monotonic_time() - beat > 200'000)
                pthread_kill(g_main_thread, SIGUSR1);
        }
    }).detach();
}

// Resident memory by kind of mapping: the heap, other anonymous memory,
// files (libraries).
std::string resident_by_kind() {
    // Each mapping in smaps starts with a header line (address range, permissions, offset, device,
    // inode, path) followed by field lines. The Rss of each block is added to the kind taken from
    // the last header seen.
    std::ifstream in("/proc/self/smaps");
    std::string line, kind;
    long heap = 0, anon = 0, file = 0;
    while (std::getline(in, line)) {
        // A header starts with a hex address and holds the range's dash, and its first colon (in
        // the device, such as 08:01) comes after its first space. Field lines such as "Anonymous:
        // 0 kB" also start with a hex letter, but their colon comes before any space, so they are
        // not taken as headers.
        if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) &&
            line.find('-') != std::string::npos && line.find(':') > line.find(' ')) {
            // A path (any slash) makes it a file mapping, and [heap] makes it the heap. Everything
            // else, [stack] and unnamed regions included, counts as other anonymous.
            const auto slash = line.find('/');
            kind = line.find("[heap]") != std::string::npos ? "heap"
                   : slash != std::string::npos             ? "file"
                                                            : "anon";
        } else if (line.rfind("Rss:", 0) == 0) {
            // std::stol skips the spaces after "Rss:" and stops at " kB": "Rss:    2048 kB" gives
            // 2048.
            const long kb = std::stol(line.substr(4));
            (kind == "heap" ? heap : kind == "file" ? file : anon) += kb;
        }
    }
    // Totals are in kB, so dividing by 1024 gives whole MB, rounded down: 2047 kB prints as 1 MB.
    return "heap " + std::to_string(heap / 1024) + " MB, other anonymous " +
           std::to_string(anon / 1024) + " MB, files " + std::to_string(file / 1024) + " MB";
}

// Returns the number, in kB, after a /proc/self/status key that must include its colon, such as
// "VmRSS:". It returns 0 when the key is not found. "VmRSS:   123456 kB" gives 123456.
long status_kb(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::stol(line.substr(std::strlen(key)));
    return 0;
}

// The longest gap between ticks of a 5 ms timer and of the frame clock.
struct GapProbe {
    // start sets all three times again; these only give the fields a value before it runs.
    Clock::time_point started = Clock::now(), last_timer = Clock::now(), last_frame = Clock::now();
    double timer_gap = 0, frame_gap = 0;
    double timer_gap_at = 0;  // ms from the start to where the longest timer gap began
    // Count of timer intervals longer than 50 ms, each counted once however long it is.
    int timer_gaps_over_50 = 0;
    // A plain thread sleeping 5 ms at a time: the gaps the system itself
    // imposes on any thread of the process (scheduling, allocator).
    std::atomic<bool> stop_thread{false};
    // Written only by the sleeper thread, and read after stop has joined it.
    std::atomic<double> thread_gap{0};
    std::thread sleeper;
    // Ids of the timer and the tick callback, kept so stop can remove exactly these two.
    guint source = 0;
    guint tick = 0;
    GtkWidget* widget = nullptr;
    // Each start needs a matching stop before the probe is destroyed. The timer and the tick
    // callback hold this pointer, and destroying a std::thread that is still joinable ends the
    // program with std::terminate.
    void start(GtkWidget* w) {
        stop_thread = false;
        thread_gap = 0;
        sleeper = std::thread([this] {
            auto last = Clock::now();
            while (!stop_thread) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                // Each measured interval includes the 5 ms sleep itself, so about 5 ms is the
                // floor; anything above it is delay the thread was given.
                thread_gap = std::max(thread_gap.load(), ms_since(last));
                last = Clock::now();
            }
        });
        widget = w;
        started = last_timer = last_frame = Clock::now();
        timer_gap = frame_gap = 0;
        timer_gap_at = 0;
        timer_gaps_over_50 = 0;
        source = g_timeout_add(
            5,
            [](gpointer d) -> gboolean {
                auto* p = static_cast<GapProbe*>(d);
                // The gap runs from the previous tick, whose time is stored only after the
                // comparison, so timer_gap_at marks where the gap began. Ticks at 100 ms and 180
                // ms after start give a gap of 80 ms, counted as over 50 and placed at 100 ms.
                const double gap = ms_since(p->last_timer);
                if (gap > 50) ++p->timer_gaps_over_50;
                if (gap > p->timer_gap) {
                    p->timer_gap = gap;
                    p->timer_gap_at =
                        std::chrono::duration<double, std::milli>(p->last_timer - p->started)
                            .count();
                }
                p->last_timer = Clock::now();
                return G_SOURCE_CONTINUE;
            },
            this);
        // Runs once per frame of the window's frame clock, so frame_gap is the longest time
        // between two frames.
        tick = gtk_widget_add_tick_callback(
            w,
            [](GtkWidget*, GdkFrameClock*, gpointer d) -> gboolean {
                auto* p = static_cast<GapProbe*>(d);
                p->frame_gap = std::max(p->frame_gap, ms_since(p->last_frame));
                p->last_frame = Clock::now();
                return G_SOURCE_CONTINUE;
            },
            this, nullptr);
    }
    // Joins the sleeper first, so thread_gap is final when main reads it. It then removes the
    // timer and tick callback so neither calls into the probe after it is gone.
    void stop() {
        stop_thread = true;
        sleeper.join();
        g_source_remove(source);
        gtk_widget_remove_tick_callback(widget, tick);
    }
};

// Tag of the navigation page on screen, or an empty string when there is none; the batch is done
// when this reads "results".
std::string shown_tag(WindowContext& c) {
    GtkWidget* page = compat::navigation_view_get_visible_page(c.nav_view);
    return page ? compat::navigation_page_get_tag(page) : "";
}

// CPU time of this (the main) thread, in ms.
double main_thread_cpu_ms() {
    timespec t{};
    // CLOCK_THREAD_CPUTIME_ID counts only the calling thread, so from main this leaves out the
    // worker threads.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// CPU time (user and system) of the X server, in ms; 0 when none is found.
double x_server_cpu_ms() {
    // Every process named Xvfb or Xorg found is added up. Entries of /proc that are not processes
    // have no comm file, so the read fails and they are skipped. If /proc cannot be opened, ec is
    // set and the loop is empty, giving 0.
    double total = 0;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/proc", ec)) {
        std::ifstream comm(e.path() / "comm");
        std::string name;
        if (!std::getline(comm, name) || (name != "Xvfb" && name != "Xorg")) continue;
        std::ifstream stat(e.path() / "stat");
        std::string line;
        std::getline(stat, line);
        // Fields after the command name: state is the 3rd, utime the 14th, stime the 15th.
        const auto close = line.rfind(')');
        // The command name sits in parentheses and may itself hold spaces or a ')', so fields are
        // parsed after the last ')'. close + 2 skips ") ", so the stream starts at field 3, the
        // state.
        if (close == std::string::npos || close + 2 > line.size()) continue;
        std::istringstream rest(line.substr(close + 2));
        std::string field;
        unsigned long long ticks = 0;
        // Counting fields from 3, the 14th and 15th are utime and stime in clock ticks; the loop
        // stops after the 15th.
        for (int i = 3; i <= 15 && rest >> field; ++i)
            if (i >= 14) ticks += std::stoull(field);
        // Ticks to ms: 250 ticks with a 100 Hz clock tick give 2500 ms.
        total += static_cast<double>(ticks) * 1e3 / static_cast<double>(sysconf(_SC_CLK_TCK));
    }
    return total;
}

// who is RUSAGE_SELF or RUSAGE_CHILDREN. Children's counts include only children that have been
// waited for, so the difference taken around run_cli, which reaps its child, covers that one run.
long minor_faults(int who) {
    rusage u{};
    getrusage(who, &u);
    return u.ru_minflt;
}

// Runs the command-line program on the same files with the window's settings (1200 wide, WebP 85,
// metadata stripped). It returns the wall time in ms from the spawn until the child is reaped, or
// 0 when the child cannot be started.
double run_cli(const std::vector<fs::path>& files, const fs::path& out) {
    std::vector<std::string> args = {
        ZINTAVEL_CLI_BINARY, "process", "--resize",   "1200",      "--format", "webp",
        "--webp-quality",    "85",      "--metadata", "strip-all", "-o",       out.string()};
    for (const auto& f : files)
        args.push_back(f.string());
    // argv points into the strings of args, so args must not change or go out of scope before the
    // spawn.
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // posix_spawn, not fork: a fork marks every page of this process
    // copy-on-write, and the window's next run would then fault on each page
    // of its warm heap, a cost the program itself never pays.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Both output streams of the child go to /dev/null so its messages stay out of the report.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = Clock::now();
    pid_t pid = 0;
    // posix_spawn does not search PATH, so ZINTAVEL_CLI_BINARY has to be a path to the program.
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return 0;
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    // The exit status is not looked at: a failed run still returns the time it took.
    waitpid(pid, &status, 0);
    return ms_since(start);
}

}  // namespace

int main(int argc, char** argv) {
    // Arguments are the part to run, the folder of JPEGs and how many copies of each go into the
    // batch; each has a default.
    const std::string part = argc > 1 ? argv[1] : "batch";
    const fs::path corpus = argc > 2 ? argv[2] : "/usr/share/backgrounds/mate";
    const int copies = argc > 3 ? std::atoi(argv[3]) : 3;
    char pattern[] = "/tmp/zintavel-gtk-bench-XXXXXX";
    // mkdtemp fills in the XXXXXX of the writable array in place. Everything the bench makes goes
    // under this folder, which is removed at the end.
    const fs::path work = mkdtemp(pattern);
    // Points the program's settings at the work folder, so the settings written below stay out of
    // the user's own configuration.
    setenv("XDG_CONFIG_HOME", (work / "config").c_str(), 1);
    // The renderer and heap the program itself would set up on this machine.
    zintavel::gtk::prepare_process();

    std::vector<fs::path> photos;
    // Takes only regular files with a lowercase .jpg or .jpeg extension, from the folder and every
    // folder below it.
    for (const auto& e : fs::recursive_directory_iterator(corpus)) {
        const auto ext = e.path().extension().string();
        if (e.is_regular_file() && (ext == ".jpg" || ext == ".jpeg")) photos.push_back(e.path());
    }
    // Sorted so the batch gets the same order of files on every run.
    std::sort(photos.begin(), photos.end());
    if (photos.empty()) {
        std::fprintf(stderr, "no JPEG photos under %s\n", corpus.c_str());
        return 1;
    }
    // W1's folder: the photos, several times over.
    fs::create_directories(work / "in");
    std::vector<fs::path> w1;
    for (int c = 0; c < copies; ++c)
        for (size_t i = 0; i < photos.size(); ++i) {
            const fs::path dst =
                work / "in" / (std::to_string(c) + "_" + photos[i].filename().string());
            fs::copy_file(photos[i], dst);
            w1.push_back(dst);
        }

    if (!skip_first_launch()) {
        std::fprintf(stderr, "cannot write the settings\n");
        return 1;
    }
    GtkApplication* app = create_application();
    g_application_register(G_APPLICATION(app), nullptr, nullptr);
    // Held so the application keeps a use count while the bench drives the window without
    // g_application_run.
    g_application_hold(G_APPLICATION(app));
    GtkWindow* window = build_ui(app);
    WindowContext& c = *window_context(window);
    start_stall_watch();
    c.services.desktop = {};  // nothing launched
    // Waits, up to 5000, until the window is mapped, before anything is measured.
    pump_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }, 5000);
    // The window finishes its start-up idle work before it is used, as it
    // has long before a person presses a button. Left pending, that work
    // (each preview page's first refresh) would run during the first batch.
    pump_for(1000);

    if (part == "batch") {
        // 1. W1 from the window and from the command line, alternating.
        double first_cli = 0, first_gui = 0;
        double best_cli = 1e18, best_gui = 1e18, worst_timer_gap = 0, worst_frame_gap = 0,
               worst_thread_gap = 0;
        const char* rounds_env = g_getenv("ZINTAVEL_BENCH_ROUNDS");
        // ZINTAVEL_BENCH_ROUNDS sets the number of rounds, at least 1 (0 or a non-number becomes
        // 1); the default is 3.
        const int rounds = rounds_env ? std::max(1, std::atoi(rounds_env)) : 3;
        for (int round = 0; round < rounds; ++round) {
            const fs::path cli_out = work / ("cli" + std::to_string(round));
            // Each round runs the command line first and then the window, so the two alternate.
            const long cli_faults_before = minor_faults(RUSAGE_CHILDREN);
            const double cli_ms = run_cli(w1, cli_out);
            const long cli_faults = minor_faults(RUSAGE_CHILDREN) - cli_faults_before;
            best_cli = std::min(best_cli, cli_ms);
            fs::remove_all(cli_out);

            const fs::path gui_out = work / ("gui" + std::to_string(round));
            *c.state.loaded_files = w1;
            c.state.excluded_files->clear();
            *c.state.output_dir = gui_out;
            JobConfig& job = *c.state.job_config;
            job.resize_enabled = true;
            job.resize_width = 1200;
            job.resize_height = 0;
            job.convert_enabled = true;
            job.convert_format = zintavel::ImageFormat::WebP;
            job.compress_enabled = true;
            job.webp_quality = 85;
            job.overwrite_behavior = zintavel::config::OverwriteBehavior::AutoRename;
            // A new probe per round, started before the batch and stopped once the results page
            // shows, so its gaps cover just this run.
            GapProbe probe;
            probe.start(GTK_WIDGET(window));
            const long gui_faults_before = minor_faults(RUSAGE_SELF);
            const double main_cpu_before = main_thread_cpu_ms();
            const double x_cpu_before = x_server_cpu_ms();
            const auto start = Clock::now();
            // Starts the batch through the window's process action. The time runs until the
            // results page is shown, waiting at most 600000.
            gtk_widget_activate_action(GTK_WIDGET(window), "win.process", nullptr);
            pump_until([&] { return shown_tag(c) == "results"; }, 600000);
            const double gui_ms = ms_since(start);
            const long gui_faults = minor_faults(RUSAGE_SELF) - gui_faults_before;
            const double main_cpu = main_thread_cpu_ms() - main_cpu_before;
            const double x_cpu = x_server_cpu_ms() - x_cpu_before;
            best_gui = std::min(best_gui, gui_ms);
            // The comma operator sets both first times in round 1.
            if (round == 0) first_cli = cli_ms, first_gui = gui_ms;
            probe.stop();
            std::printf(
                "  round %d: command line %.0f ms, window %.0f ms; longest timer gap %.1f ms "
                "at %.0f ms, %d gaps over 50 ms; frame clock %.1f ms; page faults: command "
                "line %ld, window %ld\n",
                round + 1, cli_ms, gui_ms, probe.timer_gap, probe.timer_gap_at,
                probe.timer_gaps_over_50, probe.frame_gap, cli_faults, gui_faults);
            std::printf("    CPU beside the workers: main thread %.0f ms, X server %.0f ms\n",
                        main_cpu, x_cpu);
            std::fflush(stdout);
            // The report gives the worst gap of any round, not that of the last one.
            worst_timer_gap = std::max(worst_timer_gap, probe.timer_gap);
            worst_frame_gap = std::max(worst_frame_gap, probe.frame_gap);
            worst_thread_gap = std::max(worst_thread_gap, probe.thread_gap.load());
            fs::remove_all(gui_out);
            // reset_wizard readies the window for the next round. The never-true condition then
            // just runs the main loop for 200 before the memory reading.
            reset_wizard(c);
            pump_until([] { return false; }, 200);
            std::printf("    resident after the run: %s\n", resident_by_kind().c_str());
        }
        // The percentage compares best times: 10500 ms in the window against 10000 ms on the
        // command line prints +5.0%.
        std::printf(
            "W1 (%zu photos, 1200 wide, WebP 85): command line %.0f ms, window %.0f ms "
            "(%+.1f%%)\n",
            w1.size(), best_cli, best_gui, (best_gui / best_cli - 1.0) * 100.0);
        std::printf(
            "  first run of each (both processes fresh): command line %.0f ms, window %.0f "
            "ms (%+.1f%%)\n",
            first_cli, first_gui, (first_gui / first_cli - 1.0) * 100.0);
        // The window gives the batch's memory back once it has been idle.
        pump_for(32000);
        std::printf("  resident 32 s after the last run: %s\n", resident_by_kind().c_str());
        std::printf(
            "  longest main-loop gap during the run: timer %.1f ms, frame clock %.1f ms; "
            "a plain sleeping thread %.1f ms\n",
            worst_timer_gap, worst_frame_gap, worst_thread_gap);

    } else {
        // 2. Two thousand photos in the grid.
        fs::create_directories(work / "many");
        std::vector<fs::path> many;
        // 2000 hard links cycle through the batch's files by i % w1.size(), so with 300 files,
        // p300.jpg is the same file as p0.jpg. Both folders lie under work, so they share the
        // filesystem that hard links require.
        for (int i = 0; i < 2000; ++i) {
            const fs::path dst = work / "many" / ("p" + std::to_string(i) + ".jpg");
            fs::create_hard_link(w1[static_cast<size_t>(i) % w1.size()], dst);
            many.push_back(dst);
        }
        GtkWidget* stack = c.pages.images.stack;
        GtkWidget* grid = steps::find_grid_view(stack);
        // RSS before the files are loaded, to compare the scrolling peak against.
        const long rss_before = status_kb("VmRSS:");
        GapProbe probe;
        probe.start(GTK_WIDGET(window));
        const auto start = Clock::now();
        // Loads the 2000 files through the external-files action; the clock starts just before it.
        gtk_widget_activate_action_variant(GTK_WIDGET(window), "win.load-external-files",
                                           external_files_parameter(many));
        size_t cells = 0;
        // Done as soon as any check button in the grid is mapped. cells is reset on each poll, so
        // it ends as the count of mapped cells at that moment.
        pump_until(
            [&] {
                cells = 0;
                walk_widgets(grid, [&](GtkWidget* w) {
                    if (GTK_IS_CHECK_BUTTON(w) && gtk_widget_get_mapped(w)) ++cells;
                });
                return cells > 0;
            },
            10000);
        const double first_screen = ms_since(start);
        // The first screen: every cell inside the visible area shows its picture.
        GtkWidget* view_port = gtk_widget_get_parent(grid);
        pump_until(
            [&] {
                bool waiting = false;
                const int height = gtk_widget_get_height(view_port);
                // Checks the grid's mapped stacks. One that overlaps the visible area and whose
                // visible child is named "placeholder" keeps the wait going.
                walk_widgets(grid, [&](GtkWidget* w) {
                    if (!GTK_IS_STACK(w) || !gtk_widget_get_mapped(w)) return;
                    graphene_point_t top;
                    const graphene_point_t origin = GRAPHENE_POINT_INIT(0, 0);
                    if (!gtk_widget_compute_point(w, view_port, &origin, &top)) return;
                    // Skips stacks wholly above or below the visible area. With a height of 800, a
                    // stack at y = -150 that is 140 tall ends at -10 and is skipped; one at y =
                    // 790 overlaps and is checked.
                    if (top.y + gtk_widget_get_height(w) < 0 || top.y > height) return;
                    const char* child = gtk_stack_get_visible_child_name(GTK_STACK(w));
                    if (child && std::string_view(child) == "placeholder") waiting = true;
                });
                return !waiting;
            },
            60000);
        const double first_thumbs = ms_since(start);
        GtkWidget* scroller = gtk_widget_get_ancestor(grid, GTK_TYPE_SCROLLED_WINDOW);
        GtkAdjustment* adj = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scroller));
        long peak_rss = status_kb("VmRSS:");
        std::string resident_at_peak = resident_by_kind();
        const auto scroll_start = Clock::now();
        // Moves down one page at a time until the bottom is reached, within 1 px. With an upper of
        // 10000 and a page of 800, the values go 0, 800 and so on until the value plus 800 reaches
        // 9999. After each step the loop runs for 40, and any higher RSS is recorded with its
        // breakdown.
        while (gtk_adjustment_get_value(adj) + gtk_adjustment_get_page_size(adj) <
               gtk_adjustment_get_upper(adj) - 1) {
            gtk_adjustment_set_value(
                adj, gtk_adjustment_get_value(adj) + gtk_adjustment_get_page_size(adj));
            pump_until([] { return false; }, 40);
            if (const long now = status_kb("VmRSS:"); now > peak_rss) {
                peak_rss = now;
                resident_at_peak = resident_by_kind();
            }
        }
        // Waits, at most 60000, until no thumbnails are pending, then takes one more RSS reading
        // so the peak includes the end.
        pump_until([&] { return steps::thumbnails_pending(stack) == 0; }, 60000);
        peak_rss = std::max(peak_rss, status_kb("VmRSS:"));
        const std::string resident_after = resident_by_kind();
        probe.stop();
        std::printf(
            "2000 photos: first screen of the grid %.0f ms (%zu cells), first screen of "
            "thumbnails %.0f ms\n",
            first_screen, cells, first_thumbs);
        std::printf(
            "  scrolled through all in %.1f s; RSS before %ld MB, peak while scrolling %ld MB "
            "(VmHWM %ld MB); longest main-loop gap %.1f ms (timer), %.1f ms (frame)\n",
            ms_since(scroll_start) / 1000.0, rss_before / 1024, peak_rss / 1024,
            status_kb("VmHWM:") / 1024, probe.timer_gap, probe.frame_gap);
        std::printf("  resident at the peak: %s; at the end: %s\n", resident_at_peak.c_str(),
                    resident_after.c_str());
        // The thumbnails' decode memory goes back once none have been made
        // for a while.
        pump_for(32000);
        std::printf("  resident 32 s after scrolling: %s\n", resident_by_kind().c_str());
    }
    // Closes the window and removes the work folder with all copies, links and outputs.
    gtk_window_destroy(window);
    fs::remove_all(work);
    return 0;
}
