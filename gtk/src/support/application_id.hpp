// The application id: the single-instance name on the session bus, the
// desktop entry's name and the window icon's name.
#pragma once

namespace zintavel::gtk {

inline constexpr const char* kApplicationId = "io.github.zintavel.Zintavel";

}  // namespace zintavel::gtk
