// The "Processing History" dialog: the recorded batches, newest first, with
// their figures; each can open its output folder or take its outputs back
// (only files still exactly as the batch wrote them go to the trash); a
// button clears the history.
#pragma once

#include <gtk/gtk.h>

#include <filesystem>

namespace zintavel::gtk {

class WindowContext;

// Builds the dialog from history.json and presents it over the window.
GtkWidget* show_history_dialog(WindowContext& context);

// Opens the folder with the desktop's default handler; failures are ignored.
void open_folder_with_default_app(const std::filesystem::path& folder);

}  // namespace zintavel::gtk
