// The Watermark page: text or logo, position grid, colour, font, opacity,
// rotation, tiling, margin and scale, with a live preview drawn by the
// engine's watermark.
#pragma once

#include "pages/page.hpp"

namespace zintavel::gtk::steps {

PageHandle build_watermark_page(const PageContext& context);

}  // namespace zintavel::gtk::steps
