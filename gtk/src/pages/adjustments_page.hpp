// The Adjustments page: orientation, colour, effects, crop and canvas
// controls over JobConfig, with a live preview of what the batch writes.
#pragma once

#include "pages/page.hpp"

namespace zintavel::gtk::steps {

PageHandle build_adjustments_page(const PageContext& context);

}  // namespace zintavel::gtk::steps
