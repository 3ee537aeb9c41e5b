// Makes a grid of items (a flow box, a list or grid view) one Tab stop:
// Tab enters it at its current item, arrow keys, Home and End move between
// items as the container does natively, and the next Tab leaves it.
#pragma once

#include <gtk/gtk.h>

#include <functional>

namespace zintavel::gtk {

// Called with the focused item (the container's own child) when Space or
// Enter is typed on it; returns whether it handled the key.
using ItemKey = std::function<bool(GtkWidget* item)>;

// Tab and Shift+Tab first move among the focused item's own controls (a
// card's buttons), then leave the container for the next control outside.
void make_single_tab_stop(GtkWidget* container, ItemKey on_press = {});

}  // namespace zintavel::gtk
