// The drop-down row of every page and dialog: an AdwComboRow over strings
// whose list shows each as a start-aligned label named by its text, with a
// check mark on the chosen one, and which a screen reader opens as a click
// does.
#pragma once

#include <gtk/gtk.h>

#include <string>
#include <vector>

namespace zintavel::gtk::compat {

// A new list-item factory for the list of drop-down row `row`: each
// GtkStringObject as a start-aligned label naming its item, and a check
// mark on the item the row has chosen.
GtkListItemFactory* combo_label_factory(GtkWidget* row);
// A drop-down row over `items` with its own combo_label_factory.
GtkWidget* combo_row_new(const char* title, const char* subtitle,
                         const std::vector<std::string>& items);
// The text of the row's chosen item ("" for none).
std::string combo_row_chosen_text(GtkWidget* row);

}  // namespace zintavel::gtk::compat
