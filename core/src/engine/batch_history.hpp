// The history entry of a finished batch, made the same way by every program.
#pragma once

#include <string>

#include "engine/executor.hpp"
#include "storage/history_store.hpp"

namespace zintavel {

// The entry of `result` stamped `timestamp` (Unix seconds as digits), for
// the folders as the caller shows them: its counts, sizes, time and whether
// it was stopped part-way. The caller adds the preset and the outputs.
storage::HistoryEntry batch_history_entry(const BatchResult& result, std::string input_dir,
                                          std::string output_dir, std::string timestamp);

}  // namespace zintavel
