// The read-only help windows: keyboard shortcuts, the help of one wizard
// step and What's New. Each opening builds a new dialog over the window.
#pragma once

#include <gtk/gtk.h>

#include <cstddef>

namespace zintavel::gtk {

GtkWidget* show_shortcuts_window(GtkWindow* parent);
// The help of the step at `step`; a short fallback past the last step.
GtkWidget* show_step_help(GtkWindow* parent, size_t step);
GtkWidget* show_whats_new_dialog(GtkWindow* parent);

}  // namespace zintavel::gtk
