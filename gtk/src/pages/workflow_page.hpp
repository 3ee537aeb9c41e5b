// The Workflow page: preset cards and the operation switches of a custom run.
#pragma once

#include "pages/page.hpp"

namespace zintavel::gtk::steps {

PageHandle build_workflow_page(const PageContext& context);

}  // namespace zintavel::gtk::steps
