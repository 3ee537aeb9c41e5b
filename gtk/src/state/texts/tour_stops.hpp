// The guided tour's five stops: what each says, which part of the window it
// points at and on which side its popover opens; and how the tour moves on
// past parts the window lacks.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "state/model/wizard_steps.hpp"

namespace zintavel::gtk {

enum class TourTarget { Content, StepIndicator, NextButton, MenuButton, HelpButton };
enum class TourSide { Top, Bottom };

struct TourStop {
    std::string_view title;
    std::string_view text;
    TourTarget target;
    TourSide side;
};

inline constexpr std::array<TourStop, 5> kTourStops = {{
    {"Choose a Workflow",
     "Pick a preset that matches your needs, or scroll down to build a custom workflow from "
     "scratch.",
     TourTarget::Content, TourSide::Bottom},
    {"Track Your Progress",
     "This bar shows where you are in the wizard. Click any completed step to jump back to it.",
     TourTarget::StepIndicator, TourSide::Bottom},
    {"Navigation",
     "Use Back and Next to move between steps, or press Alt+Left / Alt+Right. Disabled steps are "
     "automatically skipped.",
     TourTarget::NextButton, TourSide::Top},
    {"Main Menu", "Settings, processing history, keyboard shortcuts and what's new live here.",
     TourTarget::MenuButton, TourSide::Bottom},
    {"Get Help", "Every step has a help button with detailed guidance specific to that step.",
     TourTarget::HelpButton, TourSide::Bottom},
}};
inline constexpr size_t kTourStopCount = kTourStops.size();

// The first stop from `index` on whose target the window has; none when the
// tour has run past the last stop.
template <typename HasTarget>
std::optional<size_t> next_tour_stop(size_t index, HasTarget has_target) {
    for (size_t i = index; i < kTourStopCount; ++i)
        if (has_target(kTourStops[i].target)) return i;
    return std::nullopt;
}

// What stop `index` says while the wizard shows `shown`: the stop on the
// page itself speaks of that page, the others as in the table.
struct TourStopText {
    std::string_view title;
    std::string_view text;
};
TourStopText tour_stop_text(size_t index, StepId shown);

// "● ○ ○ ○ ○": one mark per stop, filled for `index`.
std::array<std::string_view, kTourStopCount> tour_dots(size_t index);
// "2 of 5".
std::string tour_counter(size_t index);
// "Tour step 2 of 5: Track Your Progress", with the stop's title.
std::string tour_accessible_label(size_t index, std::string_view title);
bool is_last_tour_stop(size_t index);

}  // namespace zintavel::gtk
