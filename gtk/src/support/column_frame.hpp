// A column of readable width: the shape of the single-column pages and of
// the dialogs laid out like them.
#pragma once

#include <gtk/gtk.h>

namespace zintavel::gtk {

// `child` in a clamp `width` pixels wide at most, narrowing from three
// quarters of it.
GtkWidget* readable_width(GtkWidget* child, int width);

// A scrolled single column; `content` receives the page's groups.
struct SingleColumnFrame {
    GtkWidget* root;
    GtkWidget* content;
};
SingleColumnFrame single_column_frame();

}  // namespace zintavel::gtk
