// The Adjustments step: orientation, colour, effects, crop and canvas
// controls over JobConfig, with a live preview of the batch's result.
#pragma once

#include "pages/page_body.hpp"
#include "state/app_state.hpp"

namespace zintavel::gtk::steps {

PageBody build_adjustments_body(const AppState& state);

}  // namespace zintavel::gtk::steps
