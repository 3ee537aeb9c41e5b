// The watch-folder panel under the wizard: its heading with the add button,
// one row per active watch folder, or a hint when there is none.
#pragma once

#include <gtk/gtk.h>

#include <vector>

#include "records/watch_folder.hpp"

namespace zintavel::gtk {

// The panel listing the active folders of `folders`.
GtkWidget* build_watch_panel(const std::vector<watcher::WatchFolder>& folders);

}  // namespace zintavel::gtk
