// The Rename page: its enable switch, the naming rules and the name preview.
#pragma once

#include "pages/page.hpp"

namespace zintavel::gtk::steps {

PageHandle build_rename_page(const PageContext& context);

}  // namespace zintavel::gtk::steps
