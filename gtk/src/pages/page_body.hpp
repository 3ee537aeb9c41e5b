// A page body as the previewing pages build it: its widget tree and the
// hook that re-syncs its controls from JobConfig and refreshes the preview
// each time the page is shown.
#pragma once

#include <gtk/gtk.h>

#include <functional>

namespace zintavel::gtk::steps {

struct PageBody {
    GtkWidget* root = nullptr;
    std::function<void()> on_shown;
};

}  // namespace zintavel::gtk::steps
