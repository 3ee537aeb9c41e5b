// The main window's wizard: the bundle of window parts every window action
// holds, and the moves between steps with everything that follows them
// (indicator, pages, header subtitle, accessible texts, focus, buttons, the
// Output summary).
#pragma once

#include <adwaita.h>

#include <memory>
#include <vector>

#include "state/app_state.hpp"
#include "window/step_indicator.hpp"

namespace zintavel::gtk {

// Where a main window keeps its "win" action group.
inline constexpr const char* kWinGroupKey = "zintavel-win-group";

struct WizardUi {
    GtkWidget* nav_view = nullptr;
    std::shared_ptr<StepIndicator> step_indicator;
    GtkWidget* back_button = nullptr;
    GtkWidget* next_button = nullptr;
    GtkWidget* title = nullptr;  // AdwWindowTitle
    std::vector<GtkWidget*> pages;
    GtkWidget* toast_overlay = nullptr;
    GtkWidget* queue_toggle = nullptr;
    GtkWidget* queue_list = nullptr;
    AppState state;
};

// The handlers of the next-step, prev-step and goto-step actions.
void go_next_step(const WizardUi& ui);
void go_prev_step(const WizardUi& ui);
void go_to_step(const WizardUi& ui, int32_t n);

// Brings the window to `step`, whose current_step the caller has set.
void navigate_to_step(const WizardUi& ui, size_t step);
void update_nav_buttons(size_t current, size_t count, GtkWidget* back, GtkWidget* next);
// Enables or disables prev-step and next-step of the widget's main window.
void set_nav_actions_enabled(GtkWidget* any_widget, bool enabled);
// Prepares the wizard for a new batch.
void reset_wizard(const WizardUi& ui);
// Writes the Output page's summary list and image count.
void write_output_summary(const WizardUi& ui);

// Shows a toast whose text is shown verbatim.
void show_toast(GtkWidget* toast_overlay, std::string_view text, int timeout_seconds = 0);

}  // namespace zintavel::gtk
