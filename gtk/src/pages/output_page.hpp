// The Output page: the operation summary, the batch size and the output folder.
#pragma once

#include "pages/page.hpp"

namespace zintavel::gtk::steps {

struct OutputPage : PageHandle {
    GtkWidget* summary_list = nullptr;  // widget name "ops-summary-list"
    GtkWidget* count_row = nullptr;     // "Images to process"
};

OutputPage build_output_page(const PageContext& context);

}  // namespace zintavel::gtk::steps
