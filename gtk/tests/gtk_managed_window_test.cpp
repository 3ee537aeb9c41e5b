// The main window under a window manager, as on a desktop, where a window
// that asks for more room than it has is made wider on the screen: what the
// window shows must never widen it beyond what the user left it at.
#include <adwaita.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "compat/navigation_view.hpp"
#include "dialogs/display_preferences.hpp"
#include "gtk_dialogs_support.hpp"
#include "image_fixtures.hpp"
#include "support/widget_tree.hpp"
#include "window/window_context.hpp"
#include "window/wizard.hpp"

namespace zintavel::gtk {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A half-screen tile of a small screen.
constexpr int kHalfScreen = 600;

class GtkManagedWindow : public testing::GtkManagedDialogTest {
  protected:
    void TearDown() override {
        GtkManagedDialogTest::TearDown();
        set_large_text(false);
    }
    // Runs the main loop until `done`, noting the widest the window was on
    // the screen meanwhile.
    bool pump_noting_width(GtkWindow* w, const std::function<bool()>& done,
                           std::chrono::milliseconds limit = 60s) {
        return testing::pump_until(
            [&] {
                widest_ = std::max(widest_, testing::screen_width(w));
                return done();
            },
            limit);
    }
    static GtkWidget* button_labelled(GtkWidget* root, std::string_view label) {
        GtkWidget* found = nullptr;
        walk_widgets(root, [&](GtkWidget* b) {
            if (GTK_IS_BUTTON(b) && gtk_widget_get_mapped(b) &&
                gtk_button_get_label(GTK_BUTTON(b)) && label == gtk_button_get_label(GTK_BUTTON(b)))
                found = b;
        });
        return found;
    }
    int widest_ = 0;
};

std::string shown_tag(const WindowContext& ui) {
    GtkWidget* page = compat::navigation_view_get_visible_page(ui.nav_view);
    return page ? compat::navigation_page_get_tag(page) : "";
}

// A long file name once widened a 600 px window for good (to 726 px, 928 at
// large text): the processing page's log lines and progress text held the
// whole name on one line. The batch pauses on its failing last image (also
// long-named), so the page stays up with every line in it; then the results
// and back to the steps, the window's width watched throughout.
TEST_F(GtkManagedWindow, LongFileNamesNeverWidenTheWindow) {
    ASSERT_TRUE(wm_->error().empty()) << wm_->error();
    write_config_file("config.json",
                      R"({"first_run_complete": true, "error_behavior": "PauseOnError",
                          "thread_count": {"Manual": 1}})");
    const fs::path photos = home_ / "photos";
    std::vector<fs::path> images = {
        photos / "a.jpg",
        photos / "Family holiday at the lake - day 3 - sunset over the water (edited version).jpg"};
    for (const auto& p : images)
        ASSERT_TRUE(testing::write_test_image(p, 640, 480));
    images.push_back(
        photos / "Family holiday at the lake - day 4 - boats in the harbour (damaged copy).jpg");
    std::ofstream(images.back()) << "not a picture";

    for (const bool large : {false, true}) {
        const std::string where = large ? "-large" : "";
        SCOPED_TRACE(large ? "large text" : "normal text");
        set_large_text(large);
        fs::remove_all(photos / "processed");
        widest_ = 0;
        GtkWindow* w = open_window();
        gtk_window_set_default_size(w, kHalfScreen, 700);
        WindowContext& ui = *window_context(w);
        *ui.state.loaded_files = images;
        show_step(ui, StepId::Images);
        ASSERT_TRUE(testing::pump_until([&] {
            const int now = testing::screen_width(w);
            return now <= kHalfScreen && now > kHalfScreen - 20;
        })) << testing::screen_width(w);
        ASSERT_TRUE(testing::wait_until_still(GTK_WIDGET(w)));
        const int start = testing::screen_width(w);
        widest_ = start;

        act(w, "process");
        GtkWidget* resume = nullptr;
        ASSERT_TRUE(pump_noting_width(
            w, [&] { return (resume = button_labelled(GTK_WIDGET(w), "Resume")) != nullptr; }));
        ASSERT_TRUE(testing::wait_until_still(GTK_WIDGET(w)));
        pump_noting_width(
            w, [] { return false; }, 300ms);
        // Every line is in the log, the long ones too.
        const auto lines = testing::label_texts(ui.nav_view);
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
            return line.starts_with("[2/3] Family holiday at the lake - day 3");
        }));
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
            return line.starts_with("[3/3] Family holiday at the lake - day 4") &&
                   line.find("Failed") != std::string::npos;
        }));
        EXPECT_LE(widest_, start) << "processing";
        snapshot(GTK_WIDGET(w), ("processing-long-name-600" + where + ".png").c_str());

        g_signal_emit_by_name(resume, "clicked");
        ASSERT_TRUE(pump_noting_width(w, [&] { return shown_tag(ui) == "results"; }));
        ASSERT_TRUE(testing::wait_until_still(GTK_WIDGET(w)));
        pump_noting_width(
            w, [] { return false; }, 300ms);
        EXPECT_LE(widest_, start) << "results";
        snapshot(GTK_WIDGET(w), ("results-long-name-600" + where + ".png").c_str());

        act(w, "prev-step");
        ASSERT_TRUE(pump_noting_width(w, [&] { return shown_tag(ui) == "step-workflow"; }));
        ASSERT_TRUE(testing::wait_until_still(GTK_WIDGET(w)));
        pump_noting_width(
            w, [] { return false; }, 300ms);
        EXPECT_LE(widest_, start) << "back at the steps";
        EXPECT_LE(testing::screen_width(w), kHalfScreen);
        // Written as asked: the two pictures, not the damaged file.
        EXPECT_TRUE(fs::exists(photos / "processed" / images[0].filename()));
        EXPECT_TRUE(fs::exists(photos / "processed" / images[1].filename()));
        EXPECT_EQ(std::distance(fs::directory_iterator(photos / "processed"), {}), 2);
        gtk_window_destroy(w);
        testing::drain_main_loop();
    }
}

}  // namespace
}  // namespace zintavel::gtk
