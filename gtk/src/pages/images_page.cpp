#include "pages/images_page.hpp"

#include "pages/images_grid.hpp"

namespace zintavel::gtk::steps {

// The page body is a stack: the drop zone until images are added, then the
// toolbar and the thumbnail grid.
ImagesPage build_images_page(const PageContext& context) {
    const ImagesView view = build_images_view(context.state, context.undo_toast);
    ImagesPage page;
    page.root = context.navigation_page(view.stack);
    page.stack = view.stack;
    page.loaded = view.loaded;
    // Shown again after a reset or from the Output step: the grid follows
    // the loaded files.
    page.on_shown = [stack = view.stack, state = context.state] {
        refresh_images_view(stack, state);
    };
    return page;
}

}  // namespace zintavel::gtk::steps
