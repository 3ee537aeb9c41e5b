// The "Processing History" dialog: the recorded batches, newest first, with
// their figures; each can open its output folder or take its outputs back
// (only files still exactly as the batch wrote them go to the trash); a
// button clears the history.
#pragma once

#include <gtk/gtk.h>

#include <filesystem>
#include <functional>

#include "storage/undo.hpp"

namespace zintavel::gtk {

// What the dialog asks of the window's desktop services, at the moment it
// needs them (the window may have closed or changed them since).
struct HistoryDesktop {
    // Opens a folder in the file manager.
    std::function<void(const std::filesystem::path& folder)> open_folder;
    // The trash the window uses now; empty for the GIO trash.
    std::function<storage::TrashFunction()> trash;
};

// Builds the dialog from history.json and presents it over `parent`.
GtkWidget* show_history_dialog(GtkWindow* parent, HistoryDesktop desktop);

}  // namespace zintavel::gtk
