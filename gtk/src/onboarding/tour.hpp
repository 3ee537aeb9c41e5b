// The guided tour: five popovers, one after the other, each pointing at a
// part of the main window and saying what it is for. It starts after the
// first-launch welcome closes, unless it was completed before, and records
// its completion in config.json (never over a file that cannot be read).
#pragma once

#include <gtk/gtk.h>

#include <cstddef>
#include <functional>

#include "state/texts/tour_stops.hpp"

namespace zintavel::gtk {

// What the tour asks of the main window.
struct TourWindow {
    // The part of the window a stop points at, or null when it has none.
    std::function<GtkWidget*(TourTarget target)> target;
    // False once the window has closed: the tour then ends quietly.
    std::function<bool()> is_open;
    // The wizard step shown now, which the stop on the page speaks of.
    std::function<StepId()> shown_step;
};

// Starts the tour 400 ms from now unless the settings say it was completed.
void show_tutorial_if_needed(const TourWindow& window);
// Shows stop `index`, or the next one whose part the window has; past the
// last stop the tour is marked complete.
void show_tour_stop(const TourWindow& window, size_t index);
void mark_tutorial_complete();

}  // namespace zintavel::gtk
