// Stands in for AdwPreferencesDialog (libadwaita 1.5) over
// AdwPreferencesWindow: pages of preference groups presented over a parent.
#pragma once

#include <adwaita.h>

namespace zintavel::gtk::compat {

GtkWidget* preferences_dialog_new(const char* title);
void preferences_dialog_add(GtkWidget* dialog, GtkWidget* preferences_page);
void preferences_dialog_present(GtkWidget* dialog, GtkWidget* parent);

}  // namespace zintavel::gtk::compat
