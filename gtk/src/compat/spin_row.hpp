// Stands in for AdwSpinRow (libadwaita 1.4): an AdwActionRow with a
// GtkSpinButton as suffix and activatable widget.
#pragma once

#include <gtk/gtk.h>

#include <functional>

namespace zintavel::gtk::compat {

GtkWidget* spin_row_new(const char* title, const char* subtitle, double min, double max,
                        double step, unsigned digits);
GtkSpinButton* spin_row_get_spin_button(GtkWidget* row);
double spin_row_get_value(GtkWidget* row);
void spin_row_set_value(GtkWidget* row, double value);
void spin_row_on_value_changed(GtkWidget* row, std::function<void(double)> on_change);

}  // namespace zintavel::gtk::compat
