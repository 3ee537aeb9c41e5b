// Keeps text-editing keys with the text field that has the focus. The
// window's accelerators run before the focused widget sees a key, so without
// this Ctrl+V in an entry would paste images and Ctrl+Z undo a whole batch.
#pragma once

#include <gtk/gtk.h>

namespace zintavel::gtk {

enum class TextCommand { Paste, SelectAll, SelectNone, Undo };

// When the window's focus is an editable text field, runs `command` in that
// field and returns true; otherwise returns false and does nothing.
bool forward_to_text_field(GtkWidget* window, TextCommand command);

// A number typed into a spin button counts once the field is left or Enter
// is pressed, and an accelerator does neither: when the window's focus is in
// a spin button, its typed number is taken now.
void take_typed_number(GtkWidget* window);

// Escape typed in a text field of `widget`'s window leaves the field and the
// window as they are; elsewhere it goes on to the window's own Escape.
void keep_escape_in_text_fields(GtkWidget* widget);

}  // namespace zintavel::gtk
