// Stands in for AdwSwitchRow (libadwaita 1.4): an AdwActionRow whose
// activatable widget is a GtkSwitch. Titles and subtitles are plain text.
#pragma once

#include <gtk/gtk.h>

#include <functional>

namespace zintavel::gtk::compat {

GtkWidget* switch_row_new(const char* title, const char* subtitle);
GtkSwitch* switch_row_get_switch(GtkWidget* row);
bool switch_row_get_active(GtkWidget* row);
void switch_row_set_active(GtkWidget* row, bool active);
// Calls `on_change` with the new state each time the switch changes.
void switch_row_on_toggled(GtkWidget* row, std::function<void(bool)> on_change);

}  // namespace zintavel::gtk::compat
