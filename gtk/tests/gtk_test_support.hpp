// Shared helpers of the window tests: one registered application per test
// process, a fresh configuration folder per test, main-loop pumping and PNG
// snapshots of windows.
#pragma once

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace zintavel::gtk::testing {

// The application of the test process, created and registered on first use.
GtkApplication* test_application();

// Runs pending main-loop work until `done` holds or the time is up. The
// default limit is generous: it only costs time when a test fails, and a
// loaded machine can take seconds to reach an idle callback.
bool pump_until(const std::function<bool()>& done,
                std::chrono::milliseconds limit = std::chrono::milliseconds(30000));
// Runs the main loop for a while. Only for showing that something does not
// happen; to wait for something, use pump_until.
void pump_for(std::chrono::milliseconds duration);
// Runs what the main loop has ready now (events, idle callbacks, a frame)
// until nothing is left, without waiting for any timer; `limit` only bounds
// a loop that never runs dry.
void drain_main_loop(std::chrono::milliseconds limit = std::chrono::milliseconds(30000));

// Waits until `widget` (mapped) has drawn `frames` more frames, each asked
// for here: sizes and scroll positions queued before are then laid out.
bool wait_frames(GtkWidget* widget, int frames = 2);
// Waits until no stack, revealer or flap at or under `root` is sliding or fading,
// then for the frames after: what the transitions led to is laid out.
bool wait_until_still(GtkWidget* root);

// The drop target among `widget`'s controllers, or null.
GtkDropTarget* drop_target_of(GtkWidget* widget);

// Types `accelerator` (e.g. "Escape", "<Control>w") on the X server as a
// keyboard would, after focusing `window`; false when keys cannot be
// synthesised here. Waits until the window has the focus.
bool type_keys(GtkWindow* window, const char* accelerator);

// A window manager (openbox) on the test's X server while this lives, for
// what only shows under one, as on a desktop: a window asking for more room
// than it has is made that much larger. `error()` says why none runs.
class WindowManager {
  public:
    WindowManager();
    ~WindowManager();
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;
    const std::string& error() const { return error_; }

  private:
    int pid_ = 0;
    std::string error_;
};

// The width of the window on the screen: its X window's, as the window
// manager left it, not what the toolkit asked for.
int screen_width(GtkWindow* window);

// Saves what the widget shows now as a PNG; false when nothing could be rendered.
bool save_snapshot_png(GtkWidget* widget, const std::filesystem::path& path);

// What the widget shows now, as 8-bit R, G, B, A; empty when nothing could
// be rendered.
struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
    // The pixel at (x, y): four bytes.
    const uint8_t* at(int x, int y) const;
};
Pixels snapshot_pixels(GtkWidget* widget);

// Per-test configuration folder (XDG_CONFIG_HOME) and window clean-up.
class GtkWindowTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    std::filesystem::path config_dir() const { return home_ / "zintavel"; }
    void write_config_file(const std::string& name, const std::string& json) const;
    std::filesystem::path home_;
};

}  // namespace zintavel::gtk::testing
