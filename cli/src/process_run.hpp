// The second half of `process`: run the finished job with a progress line,
// print the summary and record the batch in the history.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "batch.hpp"
#include "commands.hpp"
#include "records/job.hpp"

namespace zintavel::cli {

// "999ms", "1.5s", "2m 5s".
std::string format_duration(uint64_t ms);

struct RunInput {
    ProcessingJob job;
    std::vector<std::filesystem::path> images;
    std::filesystem::path input_dir;
    std::filesystem::path output_dir;
    std::optional<std::string> preset;
};

// The exit status: 1 when the run itself failed, else 0 (also when images
// failed or the history could not be saved).
int run_process(RunInput input, Console& console, const BatchServices& services);

}  // namespace zintavel::cli
