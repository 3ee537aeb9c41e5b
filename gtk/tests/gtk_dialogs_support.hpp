// Helpers of the dialog and onboarding window tests: a window whose first
// run is done, looking dialogs and rows up by their titles, pressing buttons
// by label, and snapshots.
#pragma once

#include <adwaita.h>

#include <memory>
#include <string>
#include <string_view>

#include "gtk_test_support.hpp"
#include "window/main_window.hpp"

namespace zintavel::gtk::testing {

// The first open toplevel window titled `title`, or null.
GtkWidget* find_toplevel(std::string_view title);
// The first AdwPreferencesRow below `root` whose title is `title`, or null.
GtkWidget* find_row(GtkWidget* root, std::string_view title);
// The first button below `root` labelled `label`, or null.
GtkWidget* find_button(GtkWidget* root, std::string_view label);
// Clicks the button labelled `label`; a test failure when there is none.
void click_button(GtkWidget* root, std::string_view label);
// The texts of every label below `root`, in walk order.
std::vector<std::string> label_texts(GtkWidget* root);

// The name a screen reader gives `w`, as GTK 4.8 makes it for the widgets
// this program focuses: its accessible label, else an entry's or a spin
// button's for its text, the row's title for a row and the control a row
// activates, a button's label. "" for what carries none (a scroller, a box).
std::string spoken_name(GtkWidget* w);
// Why the focus of `window` is no place to leave a keyboard user: "" when
// it is on a named control that is drawn and lies inside the visible area
// of each scrolled window holding it.
std::string focus_fault(GtkWindow* window);

class GtkDialogTest : public GtkWindowTest {
  protected:
    // A main window; unless told, config.json says the first run is done.
    GtkWindow* open_window(bool first_run_done = true);
    static void act(GtkWindow* w, const char* action, GVariant* param = nullptr);
    static GtkWidget* toplevel(std::string_view title) { return find_toplevel(title); }
    // Saves a picture of the widget under ZINTAVEL_SCREENSHOT_DIR (or the test folder).
    void snapshot(GtkWidget* widget, const char* name) const;
};

// GtkDialogTest with a window manager on the display for each test, for
// what shows only under one (a window made wider, a focus scrolled out of
// view as the window is placed).
class GtkManagedDialogTest : public GtkDialogTest {
  protected:
    void SetUp() override {
        GtkDialogTest::SetUp();
        wm_ = std::make_unique<WindowManager>();
    }
    void TearDown() override {
        GtkDialogTest::TearDown();
        wm_.reset();
    }
    std::unique_ptr<WindowManager> wm_;
};

}  // namespace zintavel::gtk::testing
