// The main window's in-memory state: the wizard's step state, the editable
// job settings every page writes, and the bundle of shared cells handed to
// pages and dialogs. Main thread only; a copy of AppState shares its cells.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "state/intake/image_intake.hpp"
#include "state/job/output_folder.hpp"
#include "state/model/batch_queue.hpp"
#include "state/model/job_config.hpp"
#include "state/model/wizard_steps.hpp"

namespace zintavel::gtk {

template <typename T>
using Shared = std::shared_ptr<T>;

// The window's shared state. Each part is a reference-counted cell owned by
// the main thread; copies of AppState share the same cells.
struct AppState {
    Shared<WizardState> wizard = std::make_shared<WizardState>();
    Shared<std::vector<std::filesystem::path>> loaded_files =
        std::make_shared<std::vector<std::filesystem::path>>();
    Shared<std::set<std::filesystem::path>> excluded_files =
        std::make_shared<std::set<std::filesystem::path>>();
    Shared<std::map<std::filesystem::path, uint64_t>> file_sizes =
        std::make_shared<std::map<std::filesystem::path, uint64_t>>();
    Shared<std::optional<std::filesystem::path>> output_dir =
        std::make_shared<std::optional<std::filesystem::path>>();
    // Where batches write without a chosen folder, from the settings at start.
    Shared<OutputDefaults> output_defaults = std::make_shared<OutputDefaults>();
    Shared<JobConfig> job_config = std::make_shared<JobConfig>();
    Shared<BatchQueue> batch_queue = std::make_shared<BatchQueue>();
    Shared<std::map<std::string, bool>> expanded_sections =
        std::make_shared<std::map<std::string, bool>>();
    Shared<bool> bulk_selection_update = std::make_shared<bool>(false);
    // Private folders of pasted and downloaded images, removed with the window.
    Shared<PrivateFolder> clipboard_folder = std::make_shared<PrivateFolder>("zintavel-clipboard");
    Shared<PrivateFolder> download_folder = std::make_shared<PrivateFolder>("zintavel-downloads");
    bool detailed_mode = false;

    // The remembered expanded state of a collapsible section, else the
    // skill level's default.
    bool is_section_expanded(std::string_view key) const;
    void track_section_expanded(std::string_view key, bool expanded) const;
    // The loaded images not excluded, in loading order.
    std::vector<std::filesystem::path> included_files() const;
    // The private folders made so far for pasted and downloaded images.
    std::vector<std::filesystem::path> private_folders() const;
};

// Keys of the collapsible sections whose state is remembered.
namespace section_keys {
inline constexpr std::string_view kResizeAdvanced = "resize-advanced";
inline constexpr std::string_view kCompressPerFormat = "compress-performat";
inline constexpr std::string_view kWatermarkAdvanced = "watermark-advanced";
inline constexpr std::string_view kRenameAdvanced = "rename-advanced";
inline constexpr std::string_view kRenameVariables = "rename-variables";
}  // namespace section_keys

}  // namespace zintavel::gtk
