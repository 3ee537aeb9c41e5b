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

#include "base/error.hpp"
#include "engine/executor.hpp"
#include "records/job.hpp"
#include "storage/history_store.hpp"

namespace zintavel::cli {

// The engine's own records: the seam only decides who produces them.
using ProgressUpdate = zintavel::ProgressUpdate;
using BatchResult = zintavel::BatchResult;

using storage::HistoryEntry;

using ProgressCallback = std::function<void(const ProgressUpdate&)>;

struct BatchServices {
    // Runs every source of the job, calling back on the calling thread.
    std::function<Result<BatchResult>(const ProcessingJob&, const ProgressCallback&)> execute;
    // Appends the entry to the shared history, keeping at most `max_entries`
    // entries of at most `max_days` days; says what was left out to keep
    // the file within its size limit.
    std::function<Result<storage::HistoryTrim>(HistoryEntry, size_t max_entries, uint32_t max_days)>
        add_history;
    // Removes an entry equal to `entry` from the shared history, if any.
    std::function<Result<void>(const HistoryEntry& entry)> remove_history;
};

// The engine's executor and the history store of the configuration folder.
BatchServices engine_services();

}  // namespace zintavel::cli
