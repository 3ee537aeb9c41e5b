/*
 * Builds a storage history entry from a finished batch result, moving in the caller's folder texts
 * and timestamp and copying its counts, byte totals and elapsed time; preset and outputs are not
 * filled here.
 */
#include "engine/batch_history.hpp"

#include <utility>

namespace zintavel {

storage::HistoryEntry batch_history_entry(const BatchResult& result, std::string input_dir,
                                          std::string output_dir, std::string timestamp) {
    storage::HistoryEntry entry;
    entry.timestamp = std::move(timestamp);
    entry.input_dir = std::move(input_dir);
    entry.output_dir = std::move(output_dir);
    entry.total = result.total;
    entry.succeeded = result.succeeded;
    entry.failed = result.failed;
    entry.total_input_bytes = result.total_input_bytes;
    entry.total_output_bytes = result.total_output_bytes;
    entry.elapsed_ms = result.elapsed_ms;
    // A cancelled batch is recorded as interrupted.
    entry.interrupted = result.cancelled;
    return entry;
}

}  // namespace zintavel
