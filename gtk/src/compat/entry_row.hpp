// Stands in for AdwEntryRow, which GTK 4.8 leaves silent to assistive
// technologies: the focus goes to its inner GtkText, and GTK reports that
// focus change on the text's parent, an internal widget that never holds
// the focus, so nothing on the accessibility bus becomes focused or says its
// name. Here the text sits in a GtkEntry named after the row's title, which
// GTK reports as focused. The row is a GtkEditable through that entry: text,
// position and "changed" work on the row as on an AdwEntryRow, and it emits
// "entry-activated" when Enter is pressed in it. The "error", "warning" and
// "success" style classes set on the row show on the entry.
#pragma once

#include <gtk/gtk.h>

namespace zintavel::gtk::compat {

// A row titled `title` (plain text) whose entry is named `title` too.
GtkWidget* entry_row_new(const char* title);
// Whether `widget` is such a row.
bool is_entry_row(GtkWidget* widget);
// The entry that takes the keyboard focus.
GtkWidget* entry_row_get_entry(GtkWidget* row);

}  // namespace zintavel::gtk::compat
