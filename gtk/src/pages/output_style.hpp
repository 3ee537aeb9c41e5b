// The look of the Convert and Compress steps' own widgets (format cards,
// preview thumbnails, the split view's hint), loaded once per display.
#pragma once

namespace zintavel::gtk::steps {

void ensure_output_steps_style();

}  // namespace zintavel::gtk::steps
