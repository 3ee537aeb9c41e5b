// What a wizard page is given and what it gives back. A page builder gets a
// PageContext (the shared state, its step, toasts and navigation requests)
// and returns a handle with its navigation page and a hook the window runs
// each time the page is shown. Pages know nothing of the window.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string_view>

#include "preview/preview_render.hpp"
#include "state/model/app_state.hpp"
#include "state/model/wizard_steps.hpp"

namespace zintavel::gtk::steps {

struct PageContext {
    AppState state;
    const WizardStep* step = nullptr;  // the step this page is built for
    // Shows a toast on the main window; 0 seconds keeps the default timeout.
    std::function<void(std::string_view text, int timeout_seconds)> toast;
    // Shows a toast with an Undo button that runs `undo`.
    std::function<void(std::string_view text, std::function<void()> undo)> undo_toast;
    // Brings the wizard to a step, as the step dots do, but without the
    // visited check (a preset card sends the user on to Images).
    std::function<void(StepId)> show_step;
    // Moves on as Next does.
    std::function<void()> go_next;
    // The decoded sources of the Resize, Adjustments and Watermark previews,
    // shared so that an image is decoded once for the three of them.
    std::shared_ptr<preview::PreviewSourceCache> preview_sources =
        std::make_shared<preview::PreviewSourceCache>();

    // The navigation page around `body`, titled and tagged from the step table.
    GtkWidget* navigation_page(GtkWidget* body) const;
};

struct PageHandle {
    GtkWidget* root = nullptr;  // the navigation page
    // Run by the window each time it brings the page to the top.
    std::function<void()> on_shown;
};

}  // namespace zintavel::gtk::steps
