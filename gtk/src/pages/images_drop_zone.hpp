// What the Images page shows until images are added: a card to drop them
// on, with a Browse Files button.
#pragma once

#include <gtk/gtk.h>

namespace zintavel::gtk::steps {

GtkWidget* build_drop_zone();

}  // namespace zintavel::gtk::steps
