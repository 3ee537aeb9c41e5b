// The watch-folder panel under the wizard: its heading with the add button,
// one row per active watch folder, or a hint when there is none.
#pragma once

#include <gtk/gtk.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "records/watch_folder.hpp"

namespace zintavel::gtk {

// A toast on the main window.
using WatchToast = std::function<void(const std::string& text)>;

// The panel listing the active folders of `folders`; its failures are told
// with `toast`.
GtkWidget* build_watch_panel(const std::vector<watcher::WatchFolder>& folders, WatchToast toast);

// One row of the panel's list, saying "Watching" or "Not watching".
void append_watch_row(GtkWidget* list, const std::filesystem::path& path,
                      const std::string& preset_name, bool watching = true);
// Says on each row whether its folder is `watching` now.
void show_watch_states(GtkWidget* list,
                       const std::function<bool(const std::filesystem::path&)>& watching);
// Stores `folder` as an active watch folder with the first built-in preset
// (unchanged when listed already), starts watching it in the list's window
// and adds its row. A settings file that cannot be read or written is left
// alone and the toast says why; false then. A folder that cannot be watched
// now is stored all the same: its row and the toast say why it is not.
bool add_watch_folder(GtkWidget* list, GtkWidget* empty, const std::filesystem::path& folder);

}  // namespace zintavel::gtk
