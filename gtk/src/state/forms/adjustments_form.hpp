// The Adjustments page's fields as stored: the colour sliders and the
// padding field.
#pragma once

#include <cstdint>

namespace zintavel::gtk::adjustments_form {

// A colour slider's value as stored: rounded half away from zero into
// -100..100; not-a-number counts as 0.
int32_t slider_value(double value);
// The padding field's value as stored: cut toward zero, within 0..500.
uint32_t padding_value(double value);

}  // namespace zintavel::gtk::adjustments_form
