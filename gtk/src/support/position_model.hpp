// A list model of `n` interchangeable items, for list views whose rows read
// their data by position from elsewhere: resizing it announces only the
// positions added or removed at the end, and it holds no object per row, so
// a list of thousands costs nothing until rows come on screen.
#pragma once

#include <gio/gio.h>

namespace zintavel::gtk {

// A new model of `n` items (a full reference).
GListModel* position_model_new(guint n);
// Grows or shrinks the model at its end; nothing is announced when `n` is
// the current size.
void position_model_set_size(GListModel* model, guint n);

}  // namespace zintavel::gtk
