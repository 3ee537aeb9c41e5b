// Where a batch writes when no output folder was chosen: the settings'
// subfolder next to the images. Pasted and downloaded images have no folder
// of their own (they wait in private folders the window deletes), so for
// them "next to the images" is the default output location instead.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/job.hpp"

namespace zintavel::gtk {

struct OutputDefaults {
    // Made next to the images.
    std::filesystem::path subfolder{kProcessedFolder};
    // For images without a folder of their own; empty: none known, and
    // they are treated as any other.
    std::filesystem::path default_location;
};

// The settings' subfolder when it names a folder below the images' own
// (relative, not climbing out), else "processed".
std::filesystem::path usable_subfolder(std::string_view stored);

// The settings' fixed folder, else the user's Pictures folder (given only
// when it exists), else home.
std::filesystem::path default_output_location(const std::optional<std::string>& fixed_folder,
                                              const std::optional<std::filesystem::path>& pictures,
                                              const std::filesystem::path& home);

// Whether `file` lies inside one of `folders`.
bool in_private_folder(const std::filesystem::path& file,
                       const std::vector<std::filesystem::path>& folders);

struct BatchFolders {
    std::filesystem::path input;
    std::filesystem::path output;
    // The private folders of pasted and downloaded images: what waits there
    // is the program's own file.
    std::vector<std::filesystem::path> private_folders;
};
// The input folder is the deepest folder holding every image that has a
// folder of its own (all of them when none has); the output folder the
// chosen one, else the subfolder inside the input folder, else, when every
// image waits in a private folder, the default output location.
BatchFolders batch_folders(const std::vector<std::filesystem::path>& included,
                           const std::optional<std::filesystem::path>& chosen,
                           const OutputDefaults& defaults,
                           const std::vector<std::filesystem::path>& private_folders);

}  // namespace zintavel::gtk
