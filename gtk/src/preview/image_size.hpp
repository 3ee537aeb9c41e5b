// The size of an image as a batch sees it, from the header and the EXIF
// orientation only, for the Resize page's reference size and caption: cheap
// enough for the main loop.
#pragma once

#include <filesystem>
#include <optional>

#include "base/types.hpp"
#include "state/job/preview_settings.hpp"

namespace zintavel::gtk::preview {

// The stored size set upright by the file's EXIF orientation, then turned
// as `turn` asks, through the batch's own orientation step. None when the
// extension is not one the engine decodes or the header cannot be read.
std::optional<Dimensions> read_image_size(const std::filesystem::path& path,
                                          preview_settings::JobTurn turn = {});

}  // namespace zintavel::gtk::preview
