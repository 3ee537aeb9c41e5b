// The Compress page: its enable switch and the quality settings.
#pragma once

#include "pages/page.hpp"

namespace zintavel::gtk::steps {

PageHandle build_compress_page(const PageContext& context);

}  // namespace zintavel::gtk::steps
