// The seam between the process command and the batch engine: the progress
// and result records of a run and the two calls the command makes (run the
// job, add the history entry). Tests give fakes; the program wires in the
// engine's executor and the history store.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "error.hpp"
#include "pipeline.hpp"
#include "stores/history_store.hpp"

namespace zintavel::cli {

struct ProgressUpdate {
    size_t current = 0;
    size_t total = 0;
    std::string file_name;
    size_t succeeded = 0;
    size_t failed = 0;
};

struct BatchResult {
    // File name and error text of each failed image.
    std::vector<std::pair<std::string, std::string>> errors;
    std::vector<std::string> output_files;
    size_t total = 0;
    size_t succeeded = 0;
    size_t failed = 0;
    uint64_t total_input_bytes = 0;
    uint64_t total_output_bytes = 0;
    uint64_t elapsed_ms = 0;
    bool cancelled = false;
};

using storage::HistoryEntry;

using ProgressCallback = std::function<void(const ProgressUpdate&)>;

struct BatchServices {
    // Runs every source of the job, calling back on the calling thread.
    std::function<Result<BatchResult>(const ProcessingJob&, const ProgressCallback&)> execute;
    // Appends the entry to the shared history, keeping at most `max_entries`
    // entries of at most `max_days` days.
    std::function<Result<void>(HistoryEntry, size_t max_entries, uint32_t max_days)> add_history;
};

// The engine's executor and the history store of the configuration folder.
BatchServices engine_services();

}  // namespace zintavel::cli
