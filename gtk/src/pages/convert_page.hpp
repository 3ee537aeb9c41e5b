// The Convert page: its enable switch and the output-format choices.
#pragma once

#include "pages/page.hpp"

namespace zintavel::gtk::steps {

PageHandle build_convert_page(const PageContext& context);

}  // namespace zintavel::gtk::steps
