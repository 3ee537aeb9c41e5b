// The Adjustments page's fields as stored: the colour sliders and the
// padding field, with their ranges.
#pragma once

#include <cstdint>

#include "state/forms/field_range.hpp"

namespace zintavel::gtk::adjustments_form {

// Brightness, contrast and saturation.
inline constexpr FieldRange kColourRange{-100, 100, 1, 10};
// The canvas padding, in pixels.
inline constexpr FieldRange kPaddingRange{0, 500, 1, 10};

// A colour slider's value as stored: rounded half away from zero into
// kColourRange; not-a-number counts as 0.
int32_t slider_value(double value);
// The padding field's value as stored: cut toward zero, within kPaddingRange.
uint32_t padding_value(double value);

}  // namespace zintavel::gtk::adjustments_form
