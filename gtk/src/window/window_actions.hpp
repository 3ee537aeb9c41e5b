// The window's action group "win": every command of the main window, and
// the Back and Next buttons that activate them.
#pragma once

#include <gtk/gtk.h>

#include <filesystem>
#include <vector>

#include "window/window_context.hpp"

namespace zintavel::gtk {

// Creates the group with every action and inserts it into the window as
// "win"; connects the Back and Next buttons.
void install_window_actions(WindowContext& context);

// The load-external-files action's parameter: the paths as byte strings
// ("aay"), so that every name arrives whole, line breaks and bytes that are
// not UTF-8 included; and the paths read back from it (none from another
// type).
GVariant* external_files_parameter(const std::vector<std::filesystem::path>& paths);
std::vector<std::filesystem::path> external_files_from(GVariant* parameter);

// The paths handed over sorted as the window takes them: images, folders
// (added as dropped folders are) and anything else, which is reported.
// Empty paths are dropped.
struct OpenedPaths {
    std::vector<std::filesystem::path> images, folders, others;
};
OpenedPaths sort_opened_paths(const std::vector<std::filesystem::path>& paths);

// Brings the Images page's list and count up to the loaded files.
void refresh_images(WindowContext& context);

// Adds the files handed over while a batch ran, as if opened now.
void add_held_opens(WindowContext& context);

// Sets every check button under `root` active or inactive.
void set_all_checkboxes_in(GtkWidget* root, bool active);

}  // namespace zintavel::gtk
