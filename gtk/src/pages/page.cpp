/*
 * Wraps a page body in a navigation page whose title and tag come from the context's step. With no
 * step, both are empty.
 */
#include "pages/page.hpp"

#include <string>

#include "compat/navigation_view.hpp"

namespace zintavel::gtk::steps {

GtkWidget* PageContext::navigation_page(GtkWidget* body) const {
    // Copied into std::string to get terminated C strings for the C call.
    const std::string title(step ? step->title : "");
    const std::string key(step ? step->key : "");
    return compat::navigation_page_new(body, title.c_str(), key.c_str());
}

}  // namespace zintavel::gtk::steps
