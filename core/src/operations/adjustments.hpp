// Pixel adjustments of a decoded image: crop to an aspect ratio, trim a
// uniform border, brightness, contrast, saturation, grayscale, sepia, sharpen
// and canvas padding, always in that order.
#pragma once

#include "base/error.hpp"
#include "image/image.hpp"
#include "records/operation_settings.hpp"

namespace zintavel {

// Takes the image over and returns the adjusted one. Steps whose setting is
// neutral leave the image untouched. Settings never fail; the only error is
// exhausted memory, a Processing error of the "adjustments" operation.
Result<Image> apply_adjustments(Image image, const AdjustmentsConfig& config);

}  // namespace zintavel
