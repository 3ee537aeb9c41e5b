// Where the keyboard focus lands after an action, under a window manager as
// on a desktop: on a named control that is drawn and scrolled into view
// (testing::focus_fault), never on nothing, a bare scroller, a toast that
// goes, or a control below the visible part of the page.
#include <adwaita.h>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <optional>

#include "compat/navigation_view.hpp"
#include "gtk_dialogs_support.hpp"
#include "image_fixtures.hpp"
#include "state/model/presets.hpp"
#include "storage/config_store.hpp"
#include "storage/preset_store.hpp"
#include "support/accessible.hpp"
#include "support/widget_tree.hpp"
#include "window/window_context.hpp"
#include "window/window_services.hpp"
#include "window/wizard.hpp"

namespace zintavel::gtk {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class GtkFocusInView : public testing::GtkManagedDialogTest {
  protected:
    // A main window of `height` on the screen with `count` images loaded.
    GtkWindow* window_with_images(size_t count, int height = 560) {
        EXPECT_TRUE(wm_->error().empty()) << wm_->error();
        GtkWindow* w = open_window();
        gtk_window_set_default_size(w, 900, height);
        std::vector<fs::path> files;
        for (size_t i = 0; i < count; ++i) {
            files.push_back(home_ / "photos" / fmt::format("photo{}.png", i));
            EXPECT_TRUE(testing::write_test_image(files.back(), 64, 48));
        }
        *window_context(w)->state.loaded_files = files;
        *window_context(w)->state.output_dir = home_ / "out";
        show_step(*window_context(w), StepId::Images);
        EXPECT_TRUE(testing::wait_until_still(GTK_WIDGET(w)));
        return w;
    }
    // Types `key` at `w` with the focus on `control`.
    static void press_on(GtkWindow* w, GtkWidget* control, const char* key = "space") {
        ASSERT_NE(control, nullptr);
        ASSERT_TRUE(gtk_widget_grab_focus(control));
        ASSERT_TRUE(testing::type_keys(w, key));
    }
    // The fault of the window's focus once the moves an action queued are
    // done and the frames after them drawn ("" for none).
    static std::string settled_fault(GtkWindow* w) {
        testing::drain_main_loop();
        testing::wait_until_still(GTK_WIDGET(w));
        testing::wait_frames(GTK_WIDGET(w), 8);
        return testing::focus_fault(w);
    }
    static std::string shown_tag(const WindowContext& ui) {
        GtkWidget* page = compat::navigation_view_get_visible_page(ui.nav_view);
        return page ? compat::navigation_page_get_tag(page) : "";
    }
    static bool in(GtkWindow* w, GtkWidget* area) {
        GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(w));
        return focus && (focus == area || gtk_widget_is_ancestor(focus, area));
    }
};

// Next from the keyboard into the Output step put the focus on Output
// Location, scrolled short of it: below the visible page, under the bottom bar.
TEST_F(GtkFocusInView, OutputStepOpensOnItsFirstControlScrolledIntoView) {
    GtkWindow* w = window_with_images(2, 480);
    WindowContext& ui = *window_context(w);
    show_step(ui, StepId::Rename);
    ASSERT_TRUE(testing::wait_until_still(GTK_WIDGET(w)));
    press_on(w, ui.next_button, "Return");
    ASSERT_EQ(ui.state.wizard->current_step, step_index(StepId::Output));
    GtkWidget* location = testing::find_row(ui.pages.at(StepId::Output).root, "Output Location");
    ASSERT_NE(location, nullptr);
    EXPECT_TRUE(testing::pump_until([&] { return in(w, location); }));
    EXPECT_EQ(settled_fault(w), "");
    snapshot(GTK_WIDGET(w), "focus-output-location.png");
}

// Add to Queue left the focus on the toast's Dismiss button, then, the
// toast gone, on the header bar.
TEST_F(GtkFocusInView, AddToQueueLeavesTheFocusOnTheNextBatchsPage) {
    GtkWindow* w = window_with_images(2);
    WindowContext& ui = *window_context(w);
    show_step(ui, StepId::Output);
    ASSERT_TRUE(testing::wait_until_still(GTK_WIDGET(w)));
    press_on(w, testing::find_button(GTK_WIDGET(w), "Add to Queue"));
    ASSERT_EQ(ui.state.batch_queue->batches().size(), 1u);
    GtkWidget* page = compat::navigation_view_get_visible_page(ui.nav_view);
    EXPECT_EQ(settled_fault(w), "");
    EXPECT_TRUE(in(w, page)) << testing::focus_fault(w);
    // Once the toast has gone.
    const auto toast_shown = [&] {
        const auto labels = testing::label_texts(ui.toast_overlay);
        return std::find(labels.begin(), labels.end(), "Batch added to queue") != labels.end();
    };
    ASSERT_TRUE(toast_shown());
    ASSERT_TRUE(testing::pump_until([&] { return !toast_shown(); }, 15s));
    EXPECT_EQ(settled_fault(w), "");
    EXPECT_TRUE(in(w, page)) << testing::focus_fault(w);
}

// Reset welcome wizard turns its button insensitive: the focus was nowhere.
TEST_F(GtkFocusInView, SettingsResetWelcomeKeepsTheFocusOnItsRow) {
    GtkWindow* w = window_with_images(1);
    act(w, "show-settings");
    GtkWidget* settings = nullptr;
    ASSERT_TRUE(testing::pump_until([&] { return (settings = toplevel("Settings")) != nullptr; }));
    ASSERT_TRUE(testing::wait_until_still(settings));
    GtkWidget* row = testing::find_row(settings, "Reset welcome wizard");
    ASSERT_NE(row, nullptr);
    press_on(GTK_WINDOW(settings), testing::find_button(row, "Reset"));
    EXPECT_EQ(settled_fault(GTK_WINDOW(settings)), "");
    EXPECT_TRUE(in(GTK_WINDOW(settings), row)) << testing::focus_fault(GTK_WINDOW(settings));
}

// A preset imported through the file chooser left the focus on the header's
// first button, without a focus ring.
TEST_F(GtkFocusInView, ImportedPresetLeavesTheFocusOnImportWithItsRing) {
    GtkWindow* w = window_with_images(1, 720);
    WindowContext& ui = *window_context(w);
    Preset preset;
    preset.name = "Holiday";
    const fs::path file = home_ / "holiday.zintavel-preset";
    ASSERT_TRUE(storage::PresetStore().export_to_file(preset, file));
    show_step(ui, StepId::Workflow);
    ASSERT_TRUE(testing::wait_until_still(GTK_WIDGET(w)));
    GtkWidget* import =
        find_widget_by_accessible_label(ui.pages.workflow.root, "Import preset from file");
    // Reached from the keyboard, the card shows its ring.
    ASSERT_TRUE(gtk_widget_grab_focus(import));
    gtk_window_set_focus_visible(w, TRUE);
    ASSERT_TRUE(testing::type_keys(w, "Return"));
    GtkWidget* chooser = nullptr;
    ASSERT_TRUE(
        testing::pump_until([&] { return (chooser = toplevel("Import Preset")) != nullptr; }));
    ASSERT_TRUE(GTK_IS_FILE_CHOOSER(chooser) && GTK_IS_DIALOG(chooser));
    // Chosen as a click on the file does, once its folder shows.
    GtkFileChooser* picker = GTK_FILE_CHOOSER(chooser);
    GFile* dir = g_file_new_for_path(file.parent_path().c_str());
    GFile* chosen = g_file_new_for_path(file.c_str());
    ASSERT_TRUE(gtk_file_chooser_set_current_folder(picker, dir, nullptr));
    const auto shows = [&](GFile* (*get)(GtkFileChooser*), GFile* wanted) {
        return testing::pump_until([&] {
            GFile* shown = get(picker);
            const bool same = shown && g_file_equal(shown, wanted);
            if (shown) g_object_unref(shown);
            return same;
        });
    };
    EXPECT_TRUE(shows(gtk_file_chooser_get_current_folder, dir));
    ASSERT_TRUE(gtk_file_chooser_set_file(picker, chosen, nullptr));
    EXPECT_TRUE(shows(gtk_file_chooser_get_file, chosen));
    g_object_unref(dir);
    g_object_unref(chosen);
    // GTK hides the ring 3 s after the last key, which a loaded machine can
    // take to get through the import: the ring is shown as it begins, and
    // only a hiding before GTK's timer (a second coarse) counts.
    struct Ring {
        std::chrono::steady_clock::time_point shown = std::chrono::steady_clock::now();
        std::optional<std::chrono::steady_clock::duration> hidden_after;
    } ring;
    gtk_window_set_focus_visible(w, TRUE);
    const gulong watch = g_signal_connect(
        w, "notify::focus-visible", G_CALLBACK(+[](GtkWindow* win, GParamSpec*, Ring* r) {
            if (!gtk_window_get_focus_visible(win) && !r->hidden_after)
                r->hidden_after = std::chrono::steady_clock::now() - r->shown;
        }),
        &ring);
    gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
    ASSERT_TRUE(
        testing::pump_until([&] { return storage::PresetStore().load("Holiday").has_value(); }));
    EXPECT_EQ(settled_fault(w), "");
    import = find_widget_by_accessible_label(ui.pages.workflow.root, "Import preset from file");
    EXPECT_EQ(gtk_root_get_focus(GTK_ROOT(w)), import) << testing::focus_fault(w);
    g_signal_handler_disconnect(w, watch);
    if (ring.hidden_after) {
        EXPECT_GE(*ring.hidden_after, std::chrono::milliseconds(1900)) << "the import hid the ring";
    }
}

// Process and Process queue put the focus on the run's Pause button;
// Ctrl+Return, the keyboard user's road, once left it on the activity log.
TEST_F(GtkFocusInView, EveryRoadToARunLeavesTheFocusOnPause) {
    write_config_file("config.json",
                      R"({"first_run_complete": true, "tutorial_complete": true,
                          "error_behavior": "PauseOnError", "thread_count": {"Manual": 1}})");
    GtkWindow* w = window_with_images(2);
    WindowContext& ui = *window_context(w);
    // A broken first image holds each run paused on the processing page,
    // its Pause button reading Resume.
    std::ofstream(ui.state.loaded_files->front()) << "not a picture";
    const std::vector<fs::path> files = *ui.state.loaded_files;
    const auto paused_then_results = [&](const char* what) {
        SCOPED_TRACE(what);
        GtkWidget* resume = nullptr;
        ASSERT_TRUE(testing::pump_until(
            [&] { return (resume = testing::find_button(ui.nav_view, "Resume")) != nullptr; },
            30s));
        EXPECT_EQ(shown_tag(ui), "processing");
        EXPECT_EQ(settled_fault(w), "");
        EXPECT_EQ(gtk_root_get_focus(GTK_ROOT(w)), resume) << testing::focus_fault(w);
        snapshot(GTK_WIDGET(w), "focus-processing.png");
        gtk_widget_activate(resume);
        ASSERT_TRUE(testing::pump_until([&] { return shown_tag(ui) == "results"; }, 30s));
        EXPECT_EQ(settled_fault(w), "");
        reset_wizard(ui);
        *ui.state.loaded_files = files;
    };
    // Each run writes to a folder of its own: no question about files that exist.
    const auto output_step = [&](const char* folder) {
        *ui.state.output_dir = home_ / folder;
        show_step(ui, StepId::Output);
        EXPECT_TRUE(testing::wait_until_still(GTK_WIDGET(w)));
    };
    output_step("processed");
    press_on(w, ui.next_button, "Return");
    paused_then_results("Process");

    output_step("typed");
    press_on(w, find_widget_by_accessible_label(ui.pages.output.root, "Choose output folder"),
             "<Control>Return");
    paused_then_results("Ctrl+Return");

    // Queued, then run from the queue panel's button.
    *ui.state.output_dir = home_ / "queued";
    act(w, "add-to-queue");
    ASSERT_EQ(ui.state.batch_queue->batches().size(), 1u);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(ui.queue_toggle), TRUE);
    GtkWidget* start = find_widget_by_accessible_label(GTK_WIDGET(w), "Process queue");
    ASSERT_TRUE(testing::pump_until([&] { return start && gtk_widget_get_mapped(start); }));
    press_on(w, start);
    paused_then_results("Process queue");
}

// The Welcome, Keyboard Shortcuts and step Help dialogs opened with the
// focus, or their first Tab stop, on a scroller without a name.
TEST_F(GtkFocusInView, DialogsOpenOnANamedControlAndTabToOne) {
    const auto check = [&](GtkWidget* dialog, const char* shot) {
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(testing::wait_until_still(dialog));
        EXPECT_EQ(settled_fault(GTK_WINDOW(dialog)), "") << "opened";
        snapshot(dialog, shot);
        for (int tab = 1; tab <= 2; ++tab) {
            ASSERT_TRUE(testing::type_keys(GTK_WINDOW(dialog), "Tab"));
            EXPECT_EQ(settled_fault(GTK_WINDOW(dialog)), "") << "Tab " << tab;
        }
    };
    config::AppConfig fresh;
    ASSERT_TRUE(storage::ConfigStore().save(fresh));
    GtkWindow* w = open_window(false);
    GtkWidget* welcome = nullptr;
    ASSERT_TRUE(testing::pump_until(
        [&] { return (welcome = toplevel("Welcome to Zintavel")) != nullptr; }));
    {
        SCOPED_TRACE("welcome");
        check(welcome, "focus-welcome.png");
    }
    gtk_window_close(GTK_WINDOW(welcome));
    testing::drain_main_loop();

    act(w, "show-shortcuts");
    GtkWidget* shortcuts = nullptr;
    ASSERT_TRUE(testing::pump_until(
        [&] { return (shortcuts = toplevel("Keyboard Shortcuts")) != nullptr; }));
    {
        SCOPED_TRACE("shortcuts");
        check(shortcuts, "focus-shortcuts.png");
    }
    gtk_window_close(GTK_WINDOW(shortcuts));
    testing::drain_main_loop();

    WindowContext& ui = *window_context(w);
    ui.services.show_step_help(ui, step_index(StepId::Images));
    GtkWidget* help = nullptr;
    ASSERT_TRUE(testing::pump_until([&] {
        GListModel* list = gtk_window_get_toplevels();
        for (guint i = 0; i < g_list_model_get_n_items(list) && !help; ++i) {
            auto* x = static_cast<GtkWindow*>(g_list_model_get_item(list, i));
            const char* t = gtk_window_get_title(x);
            if (t && std::string_view(t).starts_with("Help: ") &&
                gtk_widget_get_visible(GTK_WIDGET(x)))
                help = GTK_WIDGET(x);
            g_object_unref(x);
        }
        return help != nullptr;
    }));
    SCOPED_TRACE("help");
    check(help, "focus-help.png");
}

}  // namespace
}  // namespace zintavel::gtk
