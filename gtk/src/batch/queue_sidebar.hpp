// The batch-queue sidebar beside the wizard: its heading, a hint while
// nothing is queued and the list the queue fills.
#pragma once

#include <gtk/gtk.h>

namespace zintavel::gtk {

struct QueueSidebar {
    GtkWidget* root;
    GtkWidget* list;
};

QueueSidebar build_queue_sidebar();

}  // namespace zintavel::gtk
