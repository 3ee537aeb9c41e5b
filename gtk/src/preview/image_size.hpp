// The stored size of an image from its header only, for the Resize page's
// reference size and caption: cheap enough for the main loop.
#pragma once

#include <filesystem>
#include <optional>

#include "base/types.hpp"

namespace zintavel::gtk::preview {

// None when the extension is not one the engine decodes or the header
// cannot be read.
std::optional<Dimensions> read_image_size(const std::filesystem::path& path);

}  // namespace zintavel::gtk::preview
