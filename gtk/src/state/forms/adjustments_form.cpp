/*
 * Turns raw field values into stored integers, mapping NaN and out-of-range input into each
 * field's range.
 */
#include "state/forms/adjustments_form.hpp"

#include <algorithm>
#include <cmath>

namespace zintavel::gtk::adjustments_form {

int32_t slider_value(double value) {
    if (std::isnan(value)) return 0;
    return static_cast<int32_t>(
        std::clamp(std::round(value), kColourRange.lower, kColourRange.upper));
}

uint32_t padding_value(double value) {
    if (std::isnan(value) || value <= 0) return 0;
    // 12.9 stores as 12, and anything above 500 stores as 500.
    return static_cast<uint32_t>(std::min(std::trunc(value), kPaddingRange.upper));
}

}  // namespace zintavel::gtk::adjustments_form
