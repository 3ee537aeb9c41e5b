/*
 * Turns the tour table into what each popover shows: progress dots, a position counter, an
 * accessible label and the stop's wording. The content stop's wording follows the wizard page
 * being shown.
 */
#include "state/texts/tour_stops.hpp"

#include <fmt/format.h>

namespace zintavel::gtk {

std::array<std::string_view, kTourStopCount> tour_dots(size_t index) {
    std::array<std::string_view, kTourStopCount> dots{};
    for (size_t i = 0; i < kTourStopCount; ++i)
        dots[i] = i == index ? "●" : "○";
    return dots;
}

std::string tour_counter(size_t index) {
    return fmt::format("{} of {}", index + 1, kTourStopCount);
}

TourStopText tour_stop_text(size_t index, StepId shown) {
    // An index past the table yields empty title and text.
    if (index >= kTourStopCount) return {};
    const TourStop& stop = kTourStops[index];
    // Only the Content stop adapts to the page. Workflow keeps the table's wording, Images and
    // Output get their own, and every other step gets its page title with generic text.
    if (stop.target != TourTarget::Content) return {stop.title, stop.text};
    switch (shown) {
        case StepId::Workflow:
            return {stop.title, stop.text};
        case StepId::Images:
            return {"Add Your Images",
                    "Drop images or folders here, or press Browse Files. Untick a thumbnail to "
                    "leave that image out."};
        case StepId::Output:
            return {"Output & Process",
                    "Choose where the processed images go and what happens to files that "
                    "already exist, then press Process."};
        default:
            return {wizard_step(shown).title,
                    "This step's settings apply to every image of the batch. Turn the step off "
                    "to skip it."};
    }
}

std::string tour_accessible_label(size_t index, std::string_view title) {
    return fmt::format("Tour step {} of {}: {}", index + 1, kTourStopCount, title);
}

bool is_last_tour_stop(size_t index) {
    // This is also true for any index past the end.
    return index + 1 >= kTourStopCount;
}

}  // namespace zintavel::gtk
