// The main road through the real window: images opened from the file
// manager, Ctrl+Return, the results page, the files on disk, the history
// entry, Ctrl+Z into the trash; the run locking every batch-changing action;
// Ctrl+Q saving the session; Ctrl+Q and stop signals ending a run cleanly.
#include <adwaita.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "app/app.hpp"
#include "compat/navigation_view.hpp"
#include "compat/plain_text.hpp"
#include "gtk_test_support.hpp"
#include "image_fixtures.hpp"
#include "intake/intake_window.hpp"
#include "state/model/wizard_rules.hpp"
#include "storage/history_store.hpp"
#include "storage/session_store.hpp"
#include "support/widget_tree.hpp"
#include "window/batch_window.hpp"
#include "window/main_window.hpp"
#include "window/step_indicator.hpp"
#include "window/window_context.hpp"
#include "window/window_services.hpp"
#include "window/wizard.hpp"

namespace zintavel::gtk {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::GtkWindowTest;

class GtkMainRoad : public GtkWindowTest {
  protected:
    GtkWindow* open_images(const std::vector<fs::path>& paths) {
        GtkApplication* app = testing::test_application();
        std::vector<GFile*> files;
        for (const auto& p : paths)
            files.push_back(g_file_new_for_path(p.c_str()));
        g_application_open(G_APPLICATION(app), files.data(), static_cast<int>(files.size()), "");
        for (GFile* f : files)
            g_object_unref(f);
        GtkWindow* window = find_main_window(app);
        if (window) {
            window_context(window)->services.desktop.notify =
                [this](const std::string& id, const std::string&, const std::string& body) {
                    notified_.push_back(id + ": " + body);
                };
            window_context(window)->services.desktop.open_folder = [](const fs::path&) {};
        }
        return window;
    }
    static void activate(GtkWindow* w, const char* action) {
        gtk_widget_activate_action(GTK_WIDGET(w), action, nullptr);
    }
    static bool enabled(GtkWindow* w, const char* action) {
        auto* group = static_cast<GActionGroup*>(g_object_get_data(G_OBJECT(w), kWinGroupKey));
        return g_action_group_get_action_enabled(group, action);
    }
    static std::string shown_tag(GtkWindow* w) {
        GtkWidget* page = compat::navigation_view_get_visible_page(window_context(w)->nav_view);
        return page ? compat::navigation_page_get_tag(page) : "";
    }
    static bool toast_shows(GtkWindow* w, const std::string& text) {
        bool found = false;
        walk_widgets(window_context(w)->toast_overlay, [&](GtkWidget* x) {
            if (GTK_IS_LABEL(x) && text == gtk_label_get_text(GTK_LABEL(x))) found = true;
        });
        return found;
    }
    // Hands `paths` to the drop target of the page shown, as a file
    // manager's drag does; false when the page takes no drops.
    static bool drop_on_shown_page(GtkWindow* w, const std::vector<fs::path>& paths) {
        GtkWidget* page = compat::navigation_view_get_visible_page(window_context(w)->nav_view);
        GtkDropTarget* target = testing::drop_target_of(page);
        if (!target) return false;
        GSList* files = nullptr;
        for (const auto& p : paths)
            files = g_slist_append(files, g_file_new_for_path(p.c_str()));
        GValue value = G_VALUE_INIT;
        g_value_init(&value, GDK_TYPE_FILE_LIST);
        g_value_take_boxed(&value, files);
        gboolean taken = FALSE;
        g_signal_emit_by_name(target, "drop", &value, 10.0, 10.0, &taken);
        g_value_unset(&value);
        return taken;
    }
    static fs::path trash_files() { return fs::path(g_get_user_data_dir()) / "Trash" / "files"; }
    // `count` large images in home/many, the second broken: one by one,
    // pausing on the error, a batch of them is always unfinished when
    // something ends it, however long the main loop takes between frames.
    std::vector<fs::path> batch_that_pauses(int count) {
        write_config_file("config.json",
                          R"({"error_behavior": "PauseOnError", "thread_count": {"Manual": 1}})");
        std::vector<fs::path> images;
        for (int i = 0; i < count; ++i) {
            images.push_back(home_ / "many" / ("p" + std::to_string(i) + ".png"));
            if (i == 1)
                std::ofstream(images.back()) << "not a picture";
            else
                EXPECT_TRUE(testing::write_test_image(images.back(), 1600, 1200));
        }
        return images;
    }
    // The files the newest history entry names are the files in `out`.
    static void expect_interrupted_entry(size_t entries, size_t total, const fs::path& out) {
        const auto history = storage::HistoryStore().list();
        ASSERT_TRUE(history && history->size() == entries);
        const auto& e = history->back();
        EXPECT_EQ(e.total, total);
        EXPECT_TRUE(e.interrupted);
        EXPECT_LE(e.succeeded, 1u);
        size_t files = 0;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(out, ec)) {
            ++files;
            EXPECT_GT(fs::file_size(entry.path()), 0u) << entry.path();
        }
        EXPECT_EQ(files, e.output_files.size());
    }
    void snapshot(GtkWindow* w, const char* name) {
        if (const char* dir = g_getenv("ZINTAVEL_SCREENSHOT_DIR")) {
            testing::pump_for(1000ms);
            testing::save_snapshot_png(GTK_WIDGET(w), fs::path(dir) / name);
        }
    }
    // Six large images run one by one: a batch that takes a while.
    std::vector<fs::path> slow_batch() {
        write_config_file("config.json", R"({"thread_count": {"Manual": 1}})");
        std::vector<fs::path> images;
        for (int i = 0; i < 6; ++i) {
            images.push_back(home_ / "big" / ("p" + std::to_string(i) + ".png"));
            if (!testing::write_test_image(images.back(), 1200, 900)) return {};
        }
        return images;
    }
    // A slow batch running, and a file handed over by the desktop meanwhile.
    struct OpenedDuringBatch {
        GtkWindow* window = nullptr;
        std::vector<fs::path> images;
        fs::path late;
    };
    OpenedDuringBatch open_file_during_a_batch() {
        OpenedDuringBatch r{nullptr, slow_batch(), home_ / "later" / "late.jpg"};
        EXPECT_EQ(r.images.size(), 6u);
        EXPECT_TRUE(testing::write_test_image(r.late));
        r.window = open_images(r.images);
        if (!r.window) return r;
        activate(r.window, "win.process");
        EXPECT_TRUE(batch_running(r.window));
        open_images({r.late});
        return r;
    }
    std::vector<std::string> notified_;
};

TEST_F(GtkMainRoad, OpenProcessResultsHistoryAndUndo) {
    const fs::path photos = home_ / "trip";
    const std::vector<fs::path> images = {photos / "photo1.jpg", photos / "photo2.png"};
    for (const auto& p : images)
        ASSERT_TRUE(testing::write_test_image(p, 800, 600));
    GtkWindow* w = open_images(images);
    ASSERT_TRUE(w);
    EXPECT_EQ(shown_tag(w), "step-images");
    snapshot(w, "main-images.png");

    activate(w, "win.process");  // Ctrl+Return
    EXPECT_EQ(shown_tag(w), "processing");
    snapshot(w, "main-processing.png");
    ASSERT_TRUE(testing::pump_until([&] { return shown_tag(w) == "results"; }, 30s));
    snapshot(w, "main-results.png");
    const fs::path out = photos / "processed";
    EXPECT_TRUE(fs::exists(out / "photo1.jpg"));
    EXPECT_TRUE(fs::exists(out / "photo2.png"));
    EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(window_context(w)->next_button)), "Process More");
    ASSERT_EQ(notified_.size(), 1u);
    EXPECT_TRUE(notified_[0].starts_with("batch-complete: 2 images processed"));

    const auto history = storage::HistoryStore().list();
    ASSERT_TRUE(history && history->size() == 1);
    EXPECT_EQ(history->back().output_dir, out.string());
    auto recorded = history->back().output_files;  // in the order the images finished
    std::sort(recorded.begin(), recorded.end());
    EXPECT_EQ(recorded, (std::vector<std::string>{(out / "photo1.jpg").string(),
                                                  (out / "photo2.png").string()}));

    activate(w, "win.undo-last-batch");  // Ctrl+Z
    EXPECT_TRUE(
        testing::pump_until([&] { return toast_shows(w, "Undo: moved 2 files to trash"); }, 30s));
    EXPECT_FALSE(fs::exists(out / "photo1.jpg"));
    EXPECT_TRUE(fs::exists(trash_files() / "photo1.jpg"));
    EXPECT_TRUE(fs::exists(trash_files() / "photo2.png"));
    EXPECT_TRUE(fs::exists(images[0]));

    // A second undo finds nothing of the batch left.
    activate(w, "win.undo-last-batch");
    EXPECT_TRUE(
        testing::pump_until([&] { return toast_shows(w, "Undo: moved 0 files to trash"); }, 30s));
}

// Leaving the results page by Escape or Alt+digit once left the step
// indicator hidden: an empty band above the page until "Process More".
TEST_F(GtkMainRoad, StepIndicatorComesBackWhenResultsAreLeftByKeys) {
    const fs::path photos = home_ / "trip";
    const std::vector<fs::path> images = {photos / "photo1.png"};
    ASSERT_TRUE(testing::write_test_image(images[0], 64, 48));
    // No welcome to take the keys.
    write_config_file("config.json", R"({"first_run_complete": true, "tutorial_complete": true})");
    GtkWindow* w = open_images(images);
    ASSERT_TRUE(w);
    WindowContext& ui = *window_context(w);
    GtkWidget* indicator = ui.step_indicator->container();
    ASSERT_TRUE(testing::pump_until([&] { return gtk_window_is_active(w); }));
    // Escape goes back a step from Images, Alt+2 to Images.
    for (const auto& [key, tag] :
         {std::pair{"Escape", "step-workflow"}, std::pair{"<Alt>2", "step-images"}}) {
        SCOPED_TRACE(key);
        fs::remove_all(photos / "processed");
        show_step(ui, StepId::Images);
        activate(w, "win.process");
        ASSERT_TRUE(testing::pump_until([&] { return shown_tag(w) == "results"; }, 30s));
        EXPECT_FALSE(gtk_widget_get_visible(indicator));  // hidden on the results
        if (!testing::type_keys(w, key)) GTEST_SKIP() << "no key synthesis";
        ASSERT_TRUE(testing::pump_until([&] { return shown_tag(w) == tag; }, 30s));
        EXPECT_TRUE(testing::pump_until([&] { return gtk_widget_get_mapped(indicator); }));
        EXPECT_GT(gtk_widget_get_height(ui.step_indicator_scroller), 0);
        EXPECT_FALSE(ui.step_indicator->dots().empty());
        // Back at a step, Next no longer reads "Process More".
        EXPECT_STRNE(gtk_button_get_label(GTK_BUTTON(ui.next_button)), "Process More");
    }
    snapshot(w, "step-indicator-after-results.png");
}

TEST_F(GtkMainRoad, RunLocksEveryBatchChangingAction) {
    const std::vector<fs::path> images = slow_batch();
    ASSERT_EQ(images.size(), 6u);
    GtkWindow* w = open_images(images);
    ASSERT_TRUE(w);
    const std::vector<std::string> lockable(std::begin(kBatchLockedActions),
                                            std::end(kBatchLockedActions));
    activate(w, "win.process");
    ASSERT_TRUE(batch_running(w));
    for (const auto& name : lockable) {
        auto* group = static_cast<GActionGroup*>(g_object_get_data(G_OBJECT(w), kWinGroupKey));
        if (!g_action_group_has_action(group, name.c_str())) continue;
        EXPECT_FALSE(enabled(w, name.c_str())) << name;
    }
    EXPECT_FALSE(gtk_widget_get_visible(window_context(w)->next_button));
    EXPECT_FALSE(gtk_widget_get_visible(window_context(w)->back_button));
    // A second Ctrl+Return and a step jump change nothing.
    activate(w, "win.process");
    gtk_widget_activate_action(GTK_WIDGET(w), "win.goto-step", "i", 1);
    EXPECT_EQ(shown_tag(w), "processing");

    ASSERT_TRUE(testing::pump_until([&] { return shown_tag(w) == "results"; }, 60s));
    for (const auto& name : lockable) {
        auto* group = static_cast<GActionGroup*>(g_object_get_data(G_OBJECT(w), kWinGroupKey));
        if (!g_action_group_has_action(group, name.c_str())) continue;
        // No batch waits in the queue, so there is none to process.
        EXPECT_EQ(enabled(w, name.c_str()), name != "process-queue") << name;
    }
    const auto history = storage::HistoryStore().list();
    ASSERT_TRUE(history);
    EXPECT_EQ(history->size(), 1u);  // one batch, not two
}

// A file handed over by the desktop while a batch ran was dropped without a
// word: it is said to wait, then joins the next batch.
TEST_F(GtkMainRoad, FileOpenedDuringABatchJoinsTheNextOne) {
    const auto [w, images, late] = open_file_during_a_batch();
    ASSERT_TRUE(w && !HasFailure());
    EXPECT_TRUE(testing::pump_until(
        [&] { return toast_shows(w, "1 image will be added when this batch ends"); }));
    ASSERT_TRUE(testing::pump_until([&] { return shown_tag(w) == "results"; }, 60s));
    // The batch ran with its own files only.
    const auto history = storage::HistoryStore().list();
    ASSERT_TRUE(history && history->size() == 1);
    EXPECT_EQ(history->front().total, images.size());

    // Process More: the next batch starts with the file opened meanwhile.
    g_signal_emit_by_name(window_context(w)->next_button, "clicked");
    EXPECT_EQ(*window_context(w)->state.loaded_files, std::vector<fs::path>{late});
    EXPECT_EQ(shown_tag(w), "step-images");
}

// Back from the results (Escape) instead: the wizard keeps the batch's
// images, and the file opened meanwhile joins them. The header and the step
// indicator say Images at once (they once read "Choose a Workflow" and
// listed the steps that are off until the next move).
TEST_F(GtkMainRoad, FileOpenedDuringABatchJoinsTheWizardOnGoingBack) {
    const auto [w, images, late] = open_file_during_a_batch();
    ASSERT_TRUE(w && !HasFailure());
    ASSERT_TRUE(testing::pump_until([&] { return shown_tag(w) == "results"; }, 60s));
    EXPECT_EQ(window_context(w)->state.loaded_files->size(), images.size());

    activate(w, "win.prev-step");  // Escape
    ASSERT_TRUE(testing::pump_until([&] { return shown_tag(w) == "step-images"; })) << shown_tag(w);
    const WindowContext& ui = *window_context(w);
    const size_t images_step = step_index(StepId::Images);
    EXPECT_EQ(ui.state.wizard->current_step, images_step);
    EXPECT_STREQ(adw_window_title_get_subtitle(ADW_WINDOW_TITLE(ui.title)),
                 std::string(wizard_step(StepId::Images).title).c_str());
    std::vector<std::string> dots, expected_dots;
    for (const auto& dot : ui.step_indicator->dots())
        dots.emplace_back(gtk_label_get_text(GTK_LABEL(dot.label)));
    for (const auto& [step, name] :
         indicator_steps(images_step, *ui.state.wizard, *ui.state.job_config))
        expected_dots.push_back(name);
    EXPECT_EQ(dots, expected_dots);
    EXPECT_LT(dots.size(), kWizardSteps.size());  // the steps that are off are left out
    std::vector<fs::path> expected = images;
    expected.push_back(late);
    std::vector<fs::path> loaded = *window_context(w)->state.loaded_files;
    std::sort(expected.begin(), expected.end());
    std::sort(loaded.begin(), loaded.end());
    EXPECT_EQ(loaded, expected);
    EXPECT_EQ(shown_tag(w), "step-images");
    EXPECT_TRUE(window_context(w)->held_opens.empty());
}

// Images added while the results page showed (a second launch with a file,
// Ctrl+O, a drop on the page) were said to be added, then Process More
// emptied the list: they join the next batch, however it is started. A drop
// on the results page once went nowhere: it is taken as Ctrl+O, and told.
TEST_F(GtkMainRoad, ImagesAddedOnTheResultsJoinTheNextBatch) {
    const auto press_row = [](GtkWidget* root, const char* title) {
        GtkWidget* row = nullptr;
        walk_widgets(root, [&](GtkWidget* x) {
            if (!row && ADW_IS_ACTION_ROW(x) && compat::row_get_title(x) == title) row = x;
        });
        ASSERT_NE(row, nullptr) << title;
        g_signal_emit_by_name(row, "activated");
    };
    struct Case {
        const char* start_next;
    } cases[] = {{"Process More"}, {"Process Another Batch"}};
    GtkWindow* w = nullptr;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start_next);
        const fs::path dir = home_ / c.start_next;
        const std::vector<fs::path> images = {dir / "first" / "a.jpg", dir / "first" / "b.png"};
        const fs::path opened = dir / "later" / "opened.jpg", chosen = dir / "later" / "chosen.png";
        const std::vector<fs::path> dropped = {dir / "later" / "dropped.png",
                                               dir / "later" / "dropped.jpg"};
        for (const auto& p : {images[0], images[1], opened, chosen, dropped[0], dropped[1]})
            ASSERT_TRUE(testing::write_test_image(p, 320, 240));
        w = open_images(images);
        ASSERT_TRUE(w);
        WindowContext& ui = *window_context(w);
        // Processed from the last step, as after Next through the wizard.
        show_step(ui, StepId::Output);
        activate(w, "win.process");
        ASSERT_TRUE(testing::pump_until([&] { return shown_tag(w) == "results"; }, 60s));
        // Opened from outside, and through the chooser's road (a drop adds as it does).
        open_images({opened});
        EXPECT_TRUE(testing::pump_until([&] { return toast_shows(w, "1 image added"); }));
        GFile* file = g_file_new_for_path(chosen.c_str());
        EXPECT_TRUE(drop_files(intake_window(ui), {file}));
        g_object_unref(file);
        // Dragged from a file manager onto the results page itself.
        EXPECT_TRUE(drop_on_shown_page(w, dropped));
        EXPECT_TRUE(testing::pump_until([&] { return toast_shows(w, "2 images added"); }, 30s));
        EXPECT_EQ(shown_tag(w), "results");

        if (std::string_view(c.start_next) == "Process More")
            g_signal_emit_by_name(ui.next_button, "clicked");
        else
            press_row(compat::navigation_view_get_visible_page(ui.nav_view), c.start_next);
        EXPECT_EQ(*ui.state.loaded_files,
                  (std::vector<fs::path>{opened, chosen, dropped[0], dropped[1]}));
        EXPECT_TRUE(ui.state.excluded_files->empty());
        ASSERT_TRUE(testing::pump_until([&] { return shown_tag(w) == "step-images"; }));
        EXPECT_STREQ(gtk_stack_get_visible_child_name(GTK_STACK(ui.pages.images.stack)), "loaded");
        snapshot(w, "main-images-added-on-results.png");
        // Nothing added on the results: the next batch starts empty, as before.
        show_step(ui, StepId::Output);
        activate(w, "win.process");
        ASSERT_TRUE(testing::pump_until([&] { return shown_tag(w) == "results"; }, 60s));
        g_signal_emit_by_name(ui.next_button, "clicked");
        EXPECT_TRUE(ui.state.loaded_files->empty());
    }
}

TEST_F(GtkMainRoad, QuitSavesTheSessionThroughTheCloseHandler) {
    GtkWindow* w = build_ui(testing::test_application());
    gtk_window_set_default_size(w, 1010, 720);
    window_context(w)->state.job_config->resize_width = 0;
    window_context(w)->state.job_config->resize_height = 640;
    ASSERT_TRUE(testing::pump_until([&] { return gtk_widget_get_width(GTK_WIDGET(w)) > 0; }));
    ASSERT_TRUE(testing::wait_until_still(GTK_WIDGET(w)));
    g_action_group_activate_action(G_ACTION_GROUP(testing::test_application()), "quit", nullptr);
    ASSERT_TRUE(
        testing::pump_until([&] { return !find_main_window(testing::test_application()); }));
    const auto session = storage::SessionStore().load();
    ASSERT_TRUE(session);
    EXPECT_EQ(session->window_width, 1010);
    EXPECT_EQ(session->window_height, 720);
    EXPECT_EQ(session->resize_height, 640u);
    EXPECT_EQ(session->resize_width, 0u);
}

TEST_F(GtkMainRoad, QuitDuringARunEndsTheBatchCleanly) {
    // The quit always finds the batch unfinished: while the first image is
    // being made, or once it waits.
    const auto images = batch_that_pauses(8);
    GtkWindow* w = open_images(images);
    ASSERT_TRUE(w);
    window_context(w)->state.job_config->convert_enabled = true;
    window_context(w)->state.job_config->convert_format = ImageFormat::WebP;
    activate(w, "win.process");
    ASSERT_TRUE(testing::pump_until([&] { return shown_tag(w) == "processing"; }));
    g_action_group_activate_action(G_ACTION_GROUP(testing::test_application()), "quit", nullptr);
    EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(w)));  // gone from the screen at once
    ASSERT_TRUE(
        testing::pump_until([&] { return !find_main_window(testing::test_application()); }, 30s));
    expect_interrupted_entry(1, 8, home_ / "many" / "processed");
    EXPECT_TRUE(storage::SessionStore().load()->window_width.has_value());
}

// SIGTERM (logout, shutdown) once ended the program mid-batch with no
// history entry at all, and SIGHUP, SIGINT, SIGQUIT and every other signal
// whose default ends a process (SIGUSR1, SIGALRM, SIGXCPU...) the same. Each
// now ends the run as Quit does, and the entry is written, marked
// interrupted.
TEST_F(GtkMainRoad, StopSignalDuringARunRecordsTheInterruptedBatch) {
    const auto images = batch_that_pauses(6);
    size_t round = 0;
    for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGALRM, SIGXCPU, SIGRTMIN}) {
        SCOPED_TRACE(strsignal(sig));
        ++round;
        GtkWindow* w = open_images(images);
        ASSERT_TRUE(w);
        const fs::path out = home_ / ("out" + std::to_string(round));
        *window_context(w)->state.output_dir = out;
        activate(w, "win.process");
        ASSERT_TRUE(testing::pump_until([&] { return shown_tag(w) == "processing"; }));
        ASSERT_EQ(kill(getpid(), sig), 0);
        ASSERT_TRUE(testing::pump_until(
            [&] { return !find_main_window(testing::test_application()); }, 30s));
        expect_interrupted_entry(round, images.size(), out);
    }
}

}  // namespace
}  // namespace zintavel::gtk
