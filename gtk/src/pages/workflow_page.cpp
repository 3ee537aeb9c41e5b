#include "pages/workflow_page.hpp"

#include "pages/page_frame.hpp"

namespace zintavel::gtk::steps {

PageHandle build_workflow_page(const PageContext& context) {
    auto frame = single_column_frame();
    return {context.navigation_page(frame.root), {}};
}

}  // namespace zintavel::gtk::steps
