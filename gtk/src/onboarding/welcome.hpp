// The first-launch welcome: a greeting, the detail level, the file-manager
// entries and the output location, in four pages. Closing it marks the first
// run complete (when config.json can be read) and hands over to the tour.
#pragma once

#include <gtk/gtk.h>

namespace zintavel::gtk {

class WindowContext;

// Shows the welcome over the window unless the first run is recorded as
// done; returns the dialog, or null when nothing was shown.
GtkWidget* show_welcome_if_first_launch(WindowContext& context);

}  // namespace zintavel::gtk
