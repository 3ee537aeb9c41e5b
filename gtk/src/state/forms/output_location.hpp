// Where a batch of the wizard writes, as the Output page shows it: the
// chosen folder, else the real default folder of the images loaded now.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "records/config.hpp"
#include "state/model/app_state.hpp"

namespace zintavel::gtk {

// The chosen folder; else `processed` inside the folder holding every
// included image; with no image loaded, a description of that rule.
std::string output_location_text(const AppState& state);

// The folder a new window's batches write to until another is chosen: the
// settings' fixed output folder, when one is set (an empty text sets none).
std::optional<std::filesystem::path> starting_output_dir(const config::AppConfig& settings);

}  // namespace zintavel::gtk
