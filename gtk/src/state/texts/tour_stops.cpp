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

std::string tour_accessible_label(size_t index) {
    return fmt::format("Tour step {} of {}: {}", index + 1, kTourStopCount,
                       index < kTourStopCount ? kTourStops[index].title : "");
}

bool is_last_tour_stop(size_t index) {
    return index + 1 >= kTourStopCount;
}

}  // namespace zintavel::gtk
