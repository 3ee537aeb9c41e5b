// The first-launch welcome: a greeting, the detail level, the file-manager
// entries and the output location, in four pages. Closing it marks the first
// run complete (when config.json can be read) and hands over to the tour.
#pragma once

#include <gtk/gtk.h>

#include <filesystem>
#include <functional>
#include <optional>

namespace zintavel::gtk {

// What the welcome asks of the main window.
struct WelcomeWindow {
    GtkWindow* window = nullptr;
    // The output folder chosen for this window's batches (none: beside the
    // originals); nothing once the window has closed.
    std::function<void(std::optional<std::filesystem::path> folder)> set_output_dir;
    // After the welcome closed, however: the tour may follow.
    std::function<void()> closed;
};

// Shows the welcome over the window unless the first run is recorded as
// done; returns the dialog, or null when nothing was shown.
GtkWidget* show_welcome_if_first_launch(const WelcomeWindow& window);

}  // namespace zintavel::gtk
