// The moves between wizard steps and everything that follows them
// (indicator, pages, header subtitle, accessible texts, focus, buttons, the
// shown page's refresh).
#pragma once

#include <cstdint>

#include "window/window_context.hpp"

namespace zintavel::gtk {

// The handlers of the next-step, prev-step and goto-step actions.
void go_next_step(WindowContext& context);
void go_prev_step(WindowContext& context);
void go_to_step(WindowContext& context, int32_t n);
// Brings the wizard to `step` and marks it visited, whatever was visited before.
void show_step(WindowContext& context, StepId step);

// Brings the window to `step`, whose current_step the caller has set.
void navigate_to_step(WindowContext& context, size_t step);
void update_nav_buttons(size_t current, size_t count, GtkWidget* back, GtkWidget* next);
// Enables or disables prev-step and next-step of the widget's main window.
void set_nav_actions_enabled(GtkWidget* any_widget, bool enabled);
// Prepares the wizard for a new batch.
void reset_wizard(WindowContext& context);
// Turns the Next button into "Process More" (the results page is up).
void show_process_more(WindowContext& context);

}  // namespace zintavel::gtk
