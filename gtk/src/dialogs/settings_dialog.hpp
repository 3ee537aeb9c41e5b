// The Settings dialog: output, interface, file-manager entries, processing,
// display overrides, notifications and watch folders. It reads config.json
// when built and writes it once when closed; the display overrides and the
// file-manager entries act at once. When config.json cannot be read it says
// so and writes nothing, so the file stays as it is.
#pragma once

#include <gtk/gtk.h>

namespace zintavel::gtk {

// Builds the dialog and presents it over the window; returns it.
GtkWidget* show_settings_dialog(GtkWindow* parent);

}  // namespace zintavel::gtk
