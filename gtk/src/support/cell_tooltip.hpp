// Tooltips for list cells made by the hundred.
#pragma once

#include <gtk/gtk.h>

#include <string>

namespace zintavel::gtk {

// Gives `widget` a tooltip whose text is handed over only when it is about
// to show. gtk_widget_set_tooltip_text asks the display where the pointer is
// at once, a round trip to the X server per call: list cells, made and bound
// by the hundred, set theirs with this.
void set_cell_tooltip(GtkWidget* widget, const char* text);
// The text set by set_cell_tooltip, "" when none was.
std::string cell_tooltip(GtkWidget* widget);

}  // namespace zintavel::gtk
