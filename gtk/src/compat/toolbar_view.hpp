// Stands in for AdwToolbarView (libadwaita 1.4): top bars, a content that
// takes the remaining height, and bottom bars, stacked vertically.
#pragma once

#include <gtk/gtk.h>

namespace zintavel::gtk::compat {

GtkWidget* toolbar_view_new();
void toolbar_view_add_top_bar(GtkWidget* view, GtkWidget* bar);
void toolbar_view_set_content(GtkWidget* view, GtkWidget* content);
void toolbar_view_add_bottom_bar(GtkWidget* view, GtkWidget* bar);

}  // namespace zintavel::gtk::compat
