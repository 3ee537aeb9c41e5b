// Counted nouns for what the window says: "1 image", "3 images".
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/types.hpp"

namespace zintavel::gtk {

// "1 image", "0 images", "3 images"; `many` defaults to `one` + "s".
std::string count_of(size_t n, std::string_view one, std::string_view many = {});

// A format as users write it: "JPEG", "PNG", "WebP", "AVIF", "GIF", "TIFF", "BMP".
std::string_view format_display_text(ImageFormat format);

}  // namespace zintavel::gtk
