#include "preview/image_size.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "engine/orientation_step.hpp"

namespace zintavel::gtk::preview {

std::optional<Dimensions> read_image_size(const std::filesystem::path& path,
                                          preview_settings::JobTurn turn) {
    // The engine picks its decoder by the extension; a file it would refuse
    // has no size here either.
    const ImageSource source = ImageSource::from_path(path);
    if (!source.original_format || *source.original_format == ImageFormat::Avif)
        return std::nullopt;
    int width = 0, height = 0;
    if (!gdk_pixbuf_get_file_info(path.c_str(), &width, &height) || width <= 0 || height <= 0)
        return std::nullopt;
    const OrientationStep step = OrientationStep::for_file(path, turn.rotation, turn.flip);
    return step.shown(Dimensions{static_cast<uint32_t>(width), static_cast<uint32_t>(height)});
}

}  // namespace zintavel::gtk::preview
