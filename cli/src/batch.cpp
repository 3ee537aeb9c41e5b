#include "batch.hpp"

namespace zintavel::cli {

BatchServices engine_services() {
    // The batch engine is not linked into this program yet; a run reports
    // that instead of pretending to succeed.
    BatchServices s;
    s.execute = [](const ProcessingJob&, const ProgressCallback&) -> Result<BatchResult> {
        return std::unexpected(ZintavelError(ZintavelError::Processing{
            "executor", "the batch engine is not available in this build"}));
    };
    s.add_history = [](HistoryEntry entry, size_t max_entries, uint32_t max_days) {
        return storage::HistoryStore().add(std::move(entry), max_entries, max_days);
    };
    return s;
}

}  // namespace zintavel::cli
