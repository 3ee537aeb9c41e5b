// The window's ways of taking in images: the "Add" file chooser, the output
// folder chooser, pasting an image from the clipboard, and drops of files,
// folders and web addresses on the Images page and the results page. Folder walks and downloads
// run on worker threads; each wakes the main loop when its result is in.
#pragma once

#include <gtk/gtk.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "state/model/app_state.hpp"

namespace zintavel::gtk {

// What taking in images asks of the main window.
struct IntakeWindow {
    // Parent of the choosers and the prompt; keeps the window's subfolder
    // answer and its running workers.
    GtkWindow* window = nullptr;
    AppState state;
    // A toast on the window (0 seconds: the default time).
    std::function<void(std::string_view text, int timeout_seconds)> toast;
    // The Images page after the loaded files changed.
    std::function<void()> refresh_images;
    // The Output page shows `folder` as the output location.
    std::function<void(const std::filesystem::path& folder)> show_output_dir;
    // False once the window has closed: results that arrive later are dropped.
    std::function<bool()> is_open;
    // Images taken in where the Images page does not show (a drop on the
    // results page) are told in a toast: "2 images added".
    bool say_added = false;
};

void open_file_chooser(const IntakeWindow& window);
void open_output_chooser(const IntakeWindow& window);
void paste_images_from_clipboard(const IntakeWindow& window);

// Puts a drop target on `area` (the Images page's stack, the results page)
// that takes images in as `window` says.
void install_image_drop(GtkWidget* area, const IntakeWindow& window);

// What a drop hands over, taken as the drop target would (for tests too):
// true when it took the drop.
bool drop_files(const IntakeWindow& window, const std::vector<GFile*>& files);
bool drop_text(const IntakeWindow& window, const std::string& text);
// A folder opened from outside, taken as a dropped one.
void add_image_folder(const IntakeWindow& window, const std::filesystem::path& folder);

// Walks and downloads still running for the window (for tests).
size_t intake_pending(const IntakeWindow& window);

}  // namespace zintavel::gtk
