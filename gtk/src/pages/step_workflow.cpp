/*
 * Builds the Choose a Workflow navigation page as an empty single-column frame tagged
 * step-workflow; the state argument is unused.
 */
#include "compat/navigation_view.hpp"
#include "pages/page_frame.hpp"
#include "pages/steps.hpp"

namespace zintavel::gtk::steps {

GtkWidget* build_workflow_page(const AppState&) {
    auto frame = single_column_frame();
    return compat::navigation_page_new(frame.root, "Choose a Workflow", "step-workflow");
}

}  // namespace zintavel::gtk::steps
