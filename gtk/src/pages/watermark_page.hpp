// The Watermark page: its enable switch, the watermark controls and a live preview.
#pragma once

#include "pages/page.hpp"

namespace zintavel::gtk::steps {

PageHandle build_watermark_page(const PageContext& context);

}  // namespace zintavel::gtk::steps
