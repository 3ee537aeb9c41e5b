// The `process` command: inputs expanded into an image list, the input and
// output folders fixed, the base job (a preset's or an empty one) with the
// options laid over it, then the run.
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "batch.hpp"
#include "commands.hpp"
#include "common.hpp"

namespace zintavel::cli {

struct ExpandedInputs {
    std::vector<std::filesystem::path> images;
    // Folder the images are taken to be relative to: the first input that
    // gave images when it is a folder, else the parent of the first image.
    std::filesystem::path input_dir;
    std::filesystem::path output_dir;
};

// Step 1 and 2: warnings for skipped inputs go to `err`. A recursive walk
// never enters the output folder.
ExpandedInputs expand_inputs(const ProcessArgs& args, std::ostream& err);

int process_with(const ProcessArgs& args, Console& console, const BatchServices& services,
                 const UserPresets& presets);

}  // namespace zintavel::cli
