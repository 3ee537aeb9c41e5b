// The Resize page's width-and-height line: one line when the column is wide
// enough, else the two fields stacked with the lock beside them.
#pragma once

#include <gtk/gtk.h>

#include <array>

#include "state/display/narrow_layout.hpp"

namespace zintavel::gtk::steps {

// A line holding `parts` in `narrow::LinePart` order (letters, fields, lock,
// unit buttons); the widgets stay in that order for the keyboard and screen
// readers whichever way they are laid out.
GtkWidget* dimension_line_new(const std::array<GtkWidget*, narrow::kLineParts>& parts);

}  // namespace zintavel::gtk::steps
