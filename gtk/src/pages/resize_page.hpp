// The Resize page: size presets, width and height in pixels or percent with
// an aspect lock, mode, upscaling, filter and resolution, with a live
// preview of the job's resize.
#pragma once

#include "pages/page.hpp"

namespace zintavel::gtk::steps {

PageHandle build_resize_page(const PageContext& context);

}  // namespace zintavel::gtk::steps
