// The drop-down row of every page and dialog: an AdwComboRow over strings
// whose list shows each as a start-aligned label named by its text, and
// which a screen reader opens as a click does.
#pragma once

#include <gtk/gtk.h>

#include <string>
#include <vector>

namespace zintavel::gtk::compat {

// A new list-item factory that shows each GtkStringObject as a start-aligned
// label and names the item by it.
GtkListItemFactory* combo_label_factory();
// A drop-down row over `items` with its own combo_label_factory.
GtkWidget* combo_row_new(const char* title, const char* subtitle,
                         const std::vector<std::string>& items);

}  // namespace zintavel::gtk::compat
