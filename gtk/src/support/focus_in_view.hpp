// Keeping the keyboard focus where the user can see it. GTK 4.8 scrolls a
// scrolled window to the focus at most once, as the focus moves, from the
// layout of that moment: a page still being laid out (rows added as it
// is shown, a window the window manager made shorter) leaves the focused
// control below what shows, under the bottom bar.
#pragma once

#include <gtk/gtk.h>

namespace zintavel::gtk {

// Scrolls each scrolled window holding `widget` so that it lies inside the
// window's visible area (its start, when it is larger). Returns whether
// anything scrolled.
bool scroll_into_view(GtkWidget* widget);

// From now on, whenever the focus of `window` moves, the new focus is
// scrolled into view over the next frames, as the layout settles.
void keep_focus_in_view(GtkWindow* window);

}  // namespace zintavel::gtk
