// Where a batch of the wizard writes, as the Output page shows it: the
// chosen folder, else the real default folder of the images loaded now.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "records/config.hpp"
#include "state/job/output_folder.hpp"
#include "state/model/app_state.hpp"

namespace zintavel::gtk {

// The folders a batch of `included` writes with, from the window state: the
// chosen folder, the settings' subfolder and the private folders.
BatchFolders batch_folders_of(const AppState& state,
                              const std::vector<std::filesystem::path>& included);

// The chosen folder; else the settings' subfolder inside the folder holding
// every included image (the default output location for pasted and
// downloaded ones); with no image loaded, a description of that rule.
std::string output_location_text(const AppState& state);

// The folder a new window's batches write to until another is chosen: the
// settings' fixed output folder, when one is set (an empty text sets none).
std::optional<std::filesystem::path> starting_output_dir(const config::AppConfig& settings);

// Where a new window's batches write without a chosen folder: the settings'
// subfolder, and for images without a folder of their own the fixed folder,
// else `pictures` (given when it exists), else `home`.
OutputDefaults starting_output_defaults(const config::AppConfig& settings,
                                        const std::optional<std::filesystem::path>& pictures,
                                        const std::filesystem::path& home);

}  // namespace zintavel::gtk
