// The "Processing History" dialog: the recorded batches, newest first, with
// their figures; each can open its output folder or take its outputs back
// (only files still exactly as the batch wrote them go to the trash); a
// button clears the history.
#pragma once

#include <gtk/gtk.h>

namespace zintavel::gtk {

class WindowContext;

// Builds the dialog from history.json and presents it over the window.
GtkWidget* show_history_dialog(WindowContext& context);

}  // namespace zintavel::gtk
