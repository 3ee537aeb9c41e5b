// The Resize page: its enable switch, the resize controls and a live preview.
#pragma once

#include "pages/page.hpp"

namespace zintavel::gtk::steps {

PageHandle build_resize_page(const PageContext& context);

}  // namespace zintavel::gtk::steps
