// The Adjustments page: its enable switch, the adjustment controls and a live preview.
#pragma once

#include "pages/page.hpp"

namespace zintavel::gtk::steps {

PageHandle build_adjustments_page(const PageContext& context);

}  // namespace zintavel::gtk::steps
