// Where a batch of the wizard writes, as the Output page shows it: the
// chosen folder, else the real default folder of the images loaded now.
#pragma once

#include <string>

#include "state/app_state.hpp"

namespace zintavel::gtk {

// The chosen folder; else `processed` inside the folder holding every
// included image; with no image loaded, a description of that rule.
std::string output_location_text(const AppState& state);

}  // namespace zintavel::gtk
