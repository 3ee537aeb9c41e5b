// The window's action group "win": every command of the main window, and
// the Back and Next buttons that activate them.
#pragma once

#include <gtk/gtk.h>

#include <filesystem>
#include <string_view>
#include <vector>

#include "window/window_context.hpp"

namespace zintavel::gtk {

// Creates the group with every action and inserts it into the window as
// "win"; connects the Back and Next buttons.
void install_window_actions(WindowContext& context);

// The paths of a load-external-files text (one per line, "\r\n" accepted)
// sorted as the window takes them:
// images, folders (added as dropped folders are) and anything else, which
// is reported.
struct OpenedPaths {
    std::vector<std::filesystem::path> images, folders, others;
};
OpenedPaths sort_opened_paths(std::string_view text);

// Adds the files handed over while a batch ran, as if opened now.
void add_held_opens(WindowContext& context);

// Sets every check button under `root` active or inactive.
void set_all_checkboxes_in(GtkWidget* root, bool active);

}  // namespace zintavel::gtk
