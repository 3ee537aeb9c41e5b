// Resizing a decoded image to the size a ResizeConfig asks for, with the
// job's resampling filter (ResizeConfig::target_for is defined here too).
#pragma once

#include "base/error.hpp"
#include "image/image.hpp"
#include "records/operation_settings.hpp"

namespace zintavel {

// The resized image, always 8-bit RGBA; when the target equals the image's
// size, a copy of the image in its own layout. Failures are Processing
// errors of the "resize" operation. The input image is only read.
Result<Image> resize_image_with_algorithm(const Image& image, const ResizeConfig& config,
                                          ResizeAlgorithm algorithm);

// Same, handing the image itself back, without a copy, when the size does not
// change. The image is moved from only on that path.
Result<Image> resize_image_with_algorithm(Image&& image, const ResizeConfig& config,
                                          ResizeAlgorithm algorithm);

}  // namespace zintavel
