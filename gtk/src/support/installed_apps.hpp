// The applications installed on the desktop, as GIO lists them.
#pragma once

#include <string>
#include <vector>

namespace zintavel::gtk {

// The ids of the installed applications (GIO).
std::vector<std::string> installed_application_ids();

}  // namespace zintavel::gtk
