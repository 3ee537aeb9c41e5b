#include "batch.hpp"

namespace zintavel::cli {

BatchServices engine_services() {
    // The batch engine and the history store are not linked into this
    // program yet; a run reports that instead of pretending to succeed.
    BatchServices s;
    s.execute = [](const ProcessingJob&, const ProgressCallback&) -> Result<BatchResult> {
        return std::unexpected(ZintavelError(ZintavelError::Processing{
            "executor", "the batch engine is not available in this build"}));
    };
    s.add_history = [](HistoryEntry, size_t, uint32_t) -> Result<void> {
        return std::unexpected(
            ZintavelError::io_text("the history store is not available in this build"));
    };
    return s;
}

}  // namespace zintavel::cli
