// The Images page: a stack showing "empty" until images are added, then
// "loaded" with the thumbnail grid.
#pragma once

#include "pages/page.hpp"

namespace zintavel::gtk::steps {

struct ImagesPage : PageHandle {
    GtkWidget* stack = nullptr;   // children "empty" and "loaded"
    GtkWidget* loaded = nullptr;  // holds the grid and its check buttons
};

ImagesPage build_images_page(const PageContext& context);

}  // namespace zintavel::gtk::steps
