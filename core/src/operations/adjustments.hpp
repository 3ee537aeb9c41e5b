// Pixel adjustments of a decoded image: crop to an aspect ratio, trim a
// uniform border, brightness, contrast, saturation, grayscale, sepia, sharpen
// and canvas padding, always in that order.
#pragma once

#include <optional>

#include "base/error.hpp"
#include "image/image.hpp"
#include "records/operation_settings.hpp"

namespace zintavel {

// Takes the image over and returns the adjusted one. Steps whose setting is
// neutral leave the image untouched. Settings never fail; the only error is
// exhausted memory, a Processing error of the "adjustments" operation.
Result<Image> apply_adjustments(Image image, const AdjustmentsConfig& config);

// The size apply_adjustments gives an image of `size`; none when it depends
// on the pixels (a trimmed border).
std::optional<Dimensions> adjusted_size(const AdjustmentsConfig& config, Dimensions size);

}  // namespace zintavel
