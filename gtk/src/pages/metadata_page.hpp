// The Metadata page: its enable switch and what to strip.
#pragma once

#include "pages/page.hpp"

namespace zintavel::gtk::steps {

PageHandle build_metadata_page(const PageContext& context);

}  // namespace zintavel::gtk::steps
