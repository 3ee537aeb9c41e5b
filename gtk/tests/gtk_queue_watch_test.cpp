// The batch queue and watch folders through the real window: two queued
// batches with their own images, settings and folders run one after another,
// each once, while the wizard keeps its own settings; their toasts come as
// their events happen, ahead of other toasts, and Undo takes back the last;
// a watched folder processes copied, slowly written and moved-in images once
// each, whole; an unreadable settings file survives adding a watch folder.
#include <adwaita.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include "batch/batch_run.hpp"
#include "compat/navigation_view.hpp"
#include "compat/plain_text.hpp"
#include "gtk_test_support.hpp"
#include "image/loader.hpp"
#include "image_fixtures.hpp"
#include "storage/config_store.hpp"
#include "support/widget_tree.hpp"
#include "watch_folders/watch_panel.hpp"
#include "window/main_window.hpp"

namespace zintavel::gtk {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::AnyOf;
using testing::GtkWindowTest;

class GtkQueueWatch : public GtkWindowTest {
  protected:
    GtkWindow* open_window() {
        WindowServices services = default_window_services();
        services.desktop.notify = [](const std::string&, const std::string&, const std::string&) {};
        services.desktop.open_folder = [](const fs::path&) {};
        services.desktop.play_completion_sound = [] {};
        services.show_welcome_if_first_launch = nullptr;
        return build_ui(testing::test_application(), services);
    }
    static void activate(GtkWindow* w, const char* action) {
        gtk_widget_activate_action(GTK_WIDGET(w), action, nullptr);
    }
    static bool enabled(GtkWindow* w, const char* action) {
        auto* group = static_cast<GActionGroup*>(g_object_get_data(G_OBJECT(w), kWinGroupKey));
        return g_action_group_get_action_enabled(group, action);
    }
    static bool toast_shows_prefix(GtkWindow* w, const std::string& prefix) {
        bool found = false;
        walk_widgets(window_context(w)->toast_overlay, [&](GtkWidget* x) {
            if (GTK_IS_LABEL(x) &&
                std::string(gtk_label_get_text(GTK_LABEL(x))).starts_with(prefix))
                found = true;
        });
        return found;
    }
    // Whether an inotify instance of this process watches `dir`: the
    // kernel lists each watch, with its folder's inode in hex, in the
    // instance's fdinfo.
    static bool inotify_watches(const fs::path& dir) {
        struct stat st;
        if (::stat(dir.c_str(), &st) != 0) return false;
        std::ostringstream mark;
        mark << " ino:" << std::hex << st.st_ino << " ";
        std::error_code ec;
        for (const auto& e : fs::directory_iterator("/proc/self/fdinfo", ec)) {
            std::ifstream in(e.path());
            for (std::string line; std::getline(in, line);)
                if (line.starts_with("inotify wd:") && line.find(mark.str()) != line.npos)
                    return true;
        }
        return false;
    }
    // Settings that watch each folder with the Blog Photos preset.
    static bool store_watch_folders(const std::vector<fs::path>& paths) {
        config::AppConfig settings;
        for (const fs::path& path : paths) {
            watcher::WatchFolder folder;
            folder.path = path;
            folder.preset_name = "Blog Photos";
            folder.active = true;
            settings.watch_folders.push_back(folder);
        }
        return storage::ConfigStore().save(settings).has_value();
    }
    static GtkWidget* named(GtkWidget* root, const char* name) {
        GtkWidget* found = nullptr;
        walk_widgets(root, [&](GtkWidget* x) {
            if (!found && std::string(gtk_widget_get_name(x)) == name) found = x;
        });
        return found;
    }
    static std::vector<fs::path> files_in(const fs::path& dir) {
        std::vector<fs::path> out;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(dir, ec))
            if (e.is_regular_file()) out.push_back(e.path());
        std::sort(out.begin(), out.end());
        return out;
    }
    static uint32_t width_of(const fs::path& p) {
        auto image = ImageLoader{}.load_pixels(p);
        return image ? image->width() : 0;
    }
    static uint32_t height_of(const fs::path& p) {
        auto image = ImageLoader{}.load_pixels(p);
        return image ? image->height() : 0;
    }
    // The title of the toast on screen, "" for none. libadwaita takes
    // targeting from a toast as it starts sliding out.
    static std::string toast_on_screen(GtkWindow* w) {
        GtkWidget* overlay = window_context(w)->toast_overlay;
        for (GtkWidget* t = gtk_widget_get_first_child(overlay); t;
             t = gtk_widget_get_next_sibling(t)) {
            if (std::string_view(G_OBJECT_TYPE_NAME(t)) != "AdwToastWidget" ||
                !gtk_widget_get_can_target(t))
                continue;
            std::string title;
            walk_widgets(t, [&](GtkWidget* x) {
                if (title.empty() && GTK_IS_LABEL(x) && !GTK_IS_BUTTON(gtk_widget_get_parent(x)))
                    title = gtk_label_get_text(GTK_LABEL(x));
            });
            return title;
        }
        return {};
    }
    // The button of the toast on screen that reads `label` ("": the close
    // button), or null.
    static GtkWidget* toast_button(GtkWindow* w, const char* label) {
        GtkWidget* found = nullptr;
        GtkWidget* overlay = window_context(w)->toast_overlay;
        for (GtkWidget* t = gtk_widget_get_first_child(overlay); t;
             t = gtk_widget_get_next_sibling(t)) {
            if (std::string_view(G_OBJECT_TYPE_NAME(t)) != "AdwToastWidget" ||
                !gtk_widget_get_can_target(t))
                continue;
            walk_widgets(t, [&](GtkWidget* x) {
                if (!GTK_IS_BUTTON(x)) return;
                const char* text = gtk_button_get_label(GTK_BUTTON(x));
                if (!found && std::string_view(text ? text : "") == label) found = x;
            });
        }
        return found;
    }
    void snapshot(GtkWindow* w, const char* name) {
        if (const char* dir = g_getenv("ZINTAVEL_SCREENSHOT_DIR")) {
            testing::pump_for(800ms);
            testing::save_snapshot_png(GTK_WIDGET(w), fs::path(dir) / name);
        }
    }
};

TEST_F(GtkQueueWatch, QueuedBatchesRunInTurnWithTheirOwnImagesAndSettings) {
    GtkWindow* w = open_window();
    WindowContext& c = *window_context(w);
    const AppState& s = c.state;

    struct Batch {
        const char* folder;
        uint32_t width;
        std::vector<const char*> names;
    };
    const Batch batches[] = {{"first", 40, {"a.jpg", "b.png"}}, {"second", 24, {"c.jpg"}}};
    // Nothing waits: there is no queue to process.
    EXPECT_FALSE(enabled(w, "process-queue"));
    for (const auto& b : batches) {
        for (const char* n : b.names) {
            const fs::path p = home_ / b.folder / n;
            ASSERT_TRUE(testing::write_test_image(p, 64, 48));
            s.loaded_files->push_back(p);
        }
        s.job_config->resize_enabled = true;
        s.job_config->resize_width = b.width;
        *s.output_dir = home_ / (std::string(b.folder) + "-out");
        activate(w, "win.add-to-queue");
        EXPECT_TRUE(s.loaded_files->empty());  // ready for the next batch's images
        EXPECT_TRUE(enabled(w, "process-queue"));
    }
    ASSERT_EQ(s.batch_queue->batches().size(), 2u);
    EXPECT_TRUE(gtk_widget_get_visible(c.queue_toggle));

    // What the pages show now: a third set of settings and folder.
    s.job_config->resize_width = 60;
    *s.output_dir = home_ / "manual-out";
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(c.queue_toggle), TRUE);
    snapshot(w, "queue-two-batches.png");

    activate(w, "win.process-queue");
    const auto done = [&] {
        for (const auto& b : s.batch_queue->batches())
            if (b.status != BatchStatus::Completed) return false;
        return true;
    };
    ASSERT_TRUE(testing::pump_until(done, 30s));
    testing::pump_for(1500ms);  // nothing else starts
    snapshot(w, "queue-completed.png");
    EXPECT_FALSE(enabled(w, "process-queue"));
    // The second batch's results are the results page: the first one's left.
    GtkWidget* shown = compat::navigation_view_get_visible_page(c.nav_view);
    ASSERT_TRUE(shown);
    EXPECT_EQ(compat::navigation_page_get_tag(shown), "results");
    EXPECT_EQ(compat::navigation_view_find_page(c.nav_view, "results"), shown);
    int results_pages = 0;
    for (GtkWidget* x = gtk_widget_get_first_child(c.nav_view); x;
         x = gtk_widget_get_next_sibling(x))
        results_pages += compat::navigation_page_get_tag(x) == "results";
    EXPECT_EQ(results_pages, 1);

    for (const auto& b : batches) {
        SCOPED_TRACE(b.folder);
        const auto outputs = files_in(home_ / (std::string(b.folder) + "-out"));
        ASSERT_EQ(outputs.size(), b.names.size());  // once each: no renamed second copies
        for (const auto& out : outputs)
            EXPECT_EQ(width_of(out), b.width);
    }
    EXPECT_FALSE(fs::exists(home_ / "manual-out"));
    // The wizard keeps what its pages show.
    EXPECT_EQ(s.job_config->resize_width, 60u);
    EXPECT_EQ(*s.output_dir, home_ / "manual-out");
    // Done rows keep no remove button.
    bool remove_button = false;
    walk_widgets(c.queue_list, [&](GtkWidget* x) {
        if (GTK_IS_BUTTON(x) && gtk_widget_get_tooltip_text(x) &&
            std::string(gtk_widget_get_tooltip_text(x)) == "Remove from queue")
            remove_button = true;
    });
    EXPECT_FALSE(remove_button);
}

// Sets the toolkit's animations for one case, and back after it. Without
// them a toast comes and goes at the moment it is shown or dismissed.
class AnimationsSetting {
  public:
    explicit AnimationsSetting(bool on) {
        g_object_get(gtk_settings_get_default(), "gtk-enable-animations", &before_, nullptr);
        g_object_set(gtk_settings_get_default(), "gtk-enable-animations", on, nullptr);
    }
    ~AnimationsSetting() {
        g_object_set(gtk_settings_get_default(), "gtk-enable-animations", before_, nullptr);
    }
    AnimationsSetting(const AnimationsSetting&) = delete;
    AnimationsSetting& operator=(const AnimationsSetting&) = delete;

  private:
    gboolean before_ = TRUE;
};

// Two queued batches once left "Starting queued batch: Batch 1" on screen
// over Batch 2's results, whose toast with Undo came 20 s after its end:
// each toast about the queue waited behind the older ones. Now each comes
// as its event happens (at the event itself without animations, at most
// once the toast before it has slid in with them), none comes back, and the
// last one's Undo takes back Batch 2 only. Replacing a toast that was still
// sliding in also once crashed libadwaita 1.2 a few frames later.
TEST_F(GtkQueueWatch, QueuedBatchToastsComeAsTheirEventsAndUndoTheirOwnBatch) {
    for (const bool animated : {true, false}) {
        SCOPED_TRACE(animated ? "animated" : "without animations");
        const AnimationsSetting animations(animated);
        const fs::path dir = home_ / (animated ? "animated" : "still");
        GtkWindow* w = open_window();
        const AppState& s = window_context(w)->state;
        ASSERT_TRUE(testing::pump_until([&] { return toast_on_screen(w).empty(); }));
        const std::vector<std::vector<std::string>> batches = {{"a.jpg", "b.png"}, {"c.jpg"}};
        std::vector<fs::path> outputs;
        for (size_t b = 0; b < batches.size(); ++b) {
            for (const auto& name : batches[b]) {
                const fs::path p = dir / ("in" + std::to_string(b + 1)) / name;
                ASSERT_TRUE(testing::write_test_image(p, 64, 48));
                s.loaded_files->push_back(p);
            }
            outputs.push_back(dir / ("out" + std::to_string(b + 1)));
            *s.output_dir = outputs.back();
            activate(w, "win.add-to-queue");
        }
        // The toasts in the order of their events: queued, started, ended.
        const std::vector<std::string> order = {
            "Batch added to queue", "Starting queued batch: Batch 1", "2 images processed",
            "Starting queued batch: Batch 2", "1 image processed"};
        // The place in `order` of the newest event's toast.
        const auto newest_event = [&] {
            size_t at = 0;
            const auto& queued = s.batch_queue->batches();
            for (size_t b = 0; b < queued.size(); ++b) {
                if (queued[b].status != BatchStatus::Pending) at = 1 + 2 * b;
                if (queued[b].status == BatchStatus::Completed) at = 2 + 2 * b;
            }
            return at;
        };
        // Looked at on every turn of the main loop.
        std::vector<std::string> seen;
        size_t newest_seen = 0;
        std::string fault;
        const auto look = [&] {
            const std::string shown = toast_on_screen(w);
            if (shown.empty() || !fault.empty()) return;
            if (seen.empty() || seen.back() != shown) seen.push_back(shown);
            const auto it = std::find_if(order.begin(), order.end(), [&](const std::string& o) {
                return shown.starts_with(o);
            });
            const size_t at = static_cast<size_t>(it - order.begin());
            if (it == order.end())
                fault = "a toast not about the queue: " + shown;
            else if (at < newest_seen)
                fault = "came back after a newer one: " + shown;
            else if (!animated && at != newest_event())
                fault = "on screen after the next event: " + shown;
            newest_seen = std::max(newest_seen, at);
        };
        ASSERT_TRUE(testing::pump_until([&] {
            look();
            return toast_on_screen(w) == order.front();
        }));
        activate(w, "win.process-queue");
        const bool ended = testing::pump_until(
            [&] {
                look();
                return newest_event() == order.size() - 1 &&
                       toast_on_screen(w).starts_with(order.back());
            },
            30s);
        EXPECT_EQ(fault, "");
        ASSERT_TRUE(ended) << (seen.empty() ? "" : seen.back());
        if (animated) snapshot(w, "queue-last-batch-toast.png");

        for (size_t b = 0; b < batches.size(); ++b)
            ASSERT_EQ(files_in(outputs[b]).size(), batches[b].size()) << b;
        GtkWidget* undo = toast_button(w, "Undo");
        ASSERT_TRUE(undo);
        g_signal_emit_by_name(undo, "clicked");
        EXPECT_TRUE(files_in(outputs[1]).empty());
        EXPECT_EQ(files_in(outputs[0]).size(), batches[0].size());
        gtk_window_destroy(w);
        testing::pump_for(20ms);
    }
}

// A toast about a batch comes before the others: the toast on screen goes
// once it has slid in, one still waiting keeps its place after the batch's,
// and batch toasts given in quick turns leave only the newest.
TEST_F(GtkQueueWatch, BatchToastsGoAheadOfOtherToasts) {
    for (const bool animated : {true, false}) {
        SCOPED_TRACE(animated ? "animated" : "without animations");
        const AnimationsSetting animations(animated);
        GtkWindow* w = open_window();
        WindowContext& c = *window_context(w);
        // Only the toasts this test gives: none of the window's own.
        ASSERT_TRUE(testing::pump_until([&] { return toast_on_screen(w).empty(); }));
        c.toast("Shown first", 10);
        c.toast("Waiting its turn", 10);
        ASSERT_TRUE(testing::pump_until([&] { return toast_on_screen(w) == "Shown first"; }));
        for (int i = 1; i <= 5; ++i) {
            const std::string text = "Batch toast " + std::to_string(i);
            show_batch_toast(c.toast_overlay, compat::toast_new(text));
            // Without animations the toast before is taken off at once.
            if (!animated) {
                EXPECT_THAT(toast_on_screen(w), AnyOf("", text));
            }
            g_main_context_iteration(nullptr, FALSE);
        }
        std::vector<std::string> seen;
        const auto look_until = [&](const std::string& text) {
            return testing::pump_until([&] {
                const std::string shown = toast_on_screen(w);
                if (!shown.empty() && (seen.empty() || seen.back() != shown)) seen.push_back(shown);
                return shown == text;
            });
        };
        ASSERT_TRUE(look_until("Batch toast 5"));
        GtkWidget* close = toast_button(w, "");
        ASSERT_TRUE(close);
        g_signal_emit_by_name(close, "clicked");
        ASSERT_TRUE(look_until("Waiting its turn"));
        // In turn and each once: the first toast at most until the batch
        // toasts come, those newer each time (the ones given while another
        // slides in, or before the loop turned, never show), the waiting
        // toast after the last of them.
        size_t i = !seen.empty() && seen[0] == "Shown first" ? 1 : 0;
        int last = 0;
        for (; i < seen.size() && seen[i].starts_with("Batch toast "); ++i) {
            const int n = std::stoi(seen[i].substr(12));
            EXPECT_GT(n, last) << seen[i];
            last = n;
        }
        EXPECT_EQ(last, 5);
        EXPECT_EQ(i + 1, seen.size()) << (i < seen.size() ? seen[i] : "");
        gtk_window_destroy(w);
        testing::pump_for(20ms);
    }
}

TEST_F(GtkQueueWatch, WatchedFolderProcessesCompleteNewImagesOnce) {
    const fs::path watched = home_ / "watched";
    const fs::path staging = home_ / "staging";
    fs::create_directories(watched);
    ASSERT_TRUE(testing::write_test_image(staging / "copied.jpg", 80, 60));
    ASSERT_TRUE(testing::write_test_image(staging / "slow.png", 90, 70));
    ASSERT_TRUE(testing::write_test_image(staging / "moved.jpg", 70, 50));
    ASSERT_TRUE(store_watch_folders({watched}));

    GtkWindow* w = open_window();
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(window_context(w)->watch_toggle), TRUE);
    // A file that arrives before the watcher's thread has subscribed is not
    // news to it.
    ASSERT_TRUE(testing::pump_until([&] { return inotify_watches(watched); }, 30s));

    fs::copy_file(staging / "copied.jpg", watched / "copied.jpg");
    // Looked for at every turn of the loop: images that arrive within one
    // poll share a toast, so how many it names depends on the timing.
    bool toast_seen = false;
    const auto watch_until = [&](const std::function<bool()>& done, std::chrono::milliseconds d) {
        return testing::pump_until(
            [&] {
                toast_seen = toast_seen || toast_shows_prefix(w, "Watch: processing ");
                return done();
            },
            d);
    };
    const auto watch = [&](std::chrono::milliseconds d) { watch_until([] { return false; }, d); };
    {
        // Written in two halves with a pause longer than a poll between.
        std::ifstream in(staging / "slow.png", std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        std::ofstream out(watched / "slow.png", std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size() / 2));
        out.flush();
        watch(1200ms);
        out.write(bytes.data() + bytes.size() / 2,
                  static_cast<std::streamsize>(bytes.size() - bytes.size() / 2));
    }
    fs::rename(staging / "moved.jpg", watched / "moved.jpg");

    const fs::path processed = watched / "processed";
    ASSERT_TRUE(watch_until([&] { return files_in(processed).size() >= 3; }, 30s));
    watch(2000ms);  // outputs are never taken for new images
    snapshot(w, "watch-panel.png");
    const auto outputs = files_in(processed);
    ASSERT_EQ(outputs.size(), 3u);
    // Whole pictures at the preset's 1200 px width: copied 80x60, moved 70x50,
    // slow 90x70 (sorted by name).
    const std::vector<uint32_t> heights = {900, 857, 933};
    for (size_t i = 0; i < outputs.size(); ++i) {
        SCOPED_TRACE(outputs[i].filename().string());
        EXPECT_EQ(width_of(outputs[i]), 1200u);
        EXPECT_NEAR(height_of(outputs[i]), heights[i], 1);
    }
    EXPECT_TRUE(toast_seen);
}

// A folder added with "+" said "Watching" but was watched only after a
// restart: a photo copied in now is processed at once, and the row says so.
TEST_F(GtkQueueWatch, FolderAddedWithPlusIsWatchedAtOnce) {
    const fs::path watched = home_ / "inbox";
    fs::create_directories(watched);
    ASSERT_TRUE(testing::write_test_image(home_ / "staging" / "arrived.jpg", 80, 60));
    GtkWindow* w = open_window();  // no watch folders yet
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(window_context(w)->watch_toggle), TRUE);
    GtkWidget* list = named(GTK_WIDGET(w), "watch-folder-list");
    GtkWidget* empty = named(GTK_WIDGET(w), "watch-empty-label");
    ASSERT_TRUE(list && empty);
    ASSERT_TRUE(add_watch_folder(list, empty, watched));
    std::vector<std::string> row_texts;
    walk_widgets(list, [&](GtkWidget* x) {
        if (GTK_IS_LABEL(x)) row_texts.emplace_back(gtk_label_get_text(GTK_LABEL(x)));
    });
    EXPECT_NE(std::find(row_texts.begin(), row_texts.end(), "Watching"), row_texts.end());
    ASSERT_TRUE(testing::pump_until([&] { return inotify_watches(watched); }, 30s));

    fs::copy_file(home_ / "staging" / "arrived.jpg", watched / "arrived.jpg");
    ASSERT_TRUE(
        testing::pump_until([&] { return files_in(watched / "processed").size() == 1; }, 30s));
    EXPECT_EQ(width_of(files_in(watched / "processed")[0]), 1200u);  // the preset's width
    snapshot(w, "watch-added.png");
}

// A stored folder that has since gone is not watched at start-up: its row
// says so instead of "Watching".
TEST_F(GtkQueueWatch, StoredFoldersSayWhetherTheyAreWatched) {
    const fs::path present = home_ / "present";
    fs::create_directories(present);
    ASSERT_TRUE(store_watch_folders({present, home_ / "gone"}));

    GtkWindow* w = open_window();
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(window_context(w)->watch_toggle), TRUE);
    GtkWidget* list = named(GTK_WIDGET(w), "watch-folder-list");
    ASSERT_TRUE(list);
    std::map<std::string, std::string> state;  // row title -> what it says
    for (GtkWidget* row = gtk_widget_get_first_child(list); row;
         row = gtk_widget_get_next_sibling(row)) {
        const std::string title = adw_preferences_row_get_title(ADW_PREFERENCES_ROW(row));
        walk_widgets(row, [&](GtkWidget* x) {
            if (!GTK_IS_LABEL(x)) return;
            const std::string text = gtk_label_get_text(GTK_LABEL(x));
            if (text == "Watching" || text == "Not watching") state[title] = text;
        });
    }
    EXPECT_EQ(state, (std::map<std::string, std::string>{{"present", "Watching"},
                                                         {"gone", "Not watching"}}));
    EXPECT_TRUE(testing::pump_until([&] { return inotify_watches(present); }, 30s));
}

TEST_F(GtkQueueWatch, AddingAWatchFolderNeverReplacesUnreadableSettings) {
    const std::string broken = "{\"watch_folders\": [ this is not json";
    write_config_file("config.json", broken);
    GtkWindow* w = open_window();
    GtkWidget* list = named(GTK_WIDGET(w), "watch-folder-list");
    GtkWidget* empty = named(GTK_WIDGET(w), "watch-empty-label");
    ASSERT_TRUE(list && empty);
    fs::create_directories(home_ / "inbox");

    EXPECT_FALSE(add_watch_folder(list, empty, home_ / "inbox"));
    std::ifstream in(config_dir() / "config.json");
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), broken);
    // After the window's own word on the unreadable settings.
    EXPECT_TRUE(
        testing::pump_until([&] { return toast_shows_prefix(w, "Watch folder not added: "); }));
    EXPECT_FALSE(gtk_widget_get_visible(list));

    // Readable settings: stored once, a row each time.
    fs::remove(config_dir() / "config.json");
    EXPECT_TRUE(add_watch_folder(list, empty, home_ / "inbox"));
    EXPECT_TRUE(add_watch_folder(list, empty, home_ / "inbox"));
    auto stored = storage::ConfigStore().load();
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->watch_folders.size(), 1u);
    EXPECT_EQ(stored->watch_folders[0].path, home_ / "inbox");
    EXPECT_EQ(stored->watch_folders[0].preset_name, "Blog Photos");
    EXPECT_TRUE(stored->watch_folders[0].active);
    EXPECT_TRUE(gtk_widget_get_visible(list));
    EXPECT_FALSE(gtk_widget_get_visible(empty));
}

}  // namespace
}  // namespace zintavel::gtk
