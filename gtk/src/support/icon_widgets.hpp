// Small icon widgets shared by the window and its pages.
#pragma once

#include <gtk/gtk.h>

namespace zintavel::gtk {

// Gives `button` (a GtkButton or GtkToggleButton) an icon, a tooltip, the
// flat look and, when given, an accessible label.
GtkWidget* flat_icon_button(GtkWidget* button, const char* icon, const char* tooltip,
                            const char* accessible);

// A decorative icon (accessible role presentation); pixel_size 0 keeps the default.
GtkWidget* decorative_icon(const char* icon_name, int pixel_size = 0);

}  // namespace zintavel::gtk
