#include "batch.hpp"

#include <algorithm>

#include "stop_signals.hpp"

namespace zintavel::cli {

BatchServices engine_services() {
    BatchServices s;
    // One worker per available processor; every signal that would end the
    // program (stop_signal_numbers) stops the batch between images.
    s.execute = [](const ProcessingJob& job, const ProgressCallback& progress) {
        PipelineExecutor executor;
        const StopSignals stop(executor.cancel);
        return executor.execute(job, [&](ProgressUpdate u) { progress(u); });
    };
    s.add_history = [](HistoryEntry entry, size_t max_entries, uint32_t max_days) {
        return storage::HistoryStore().add(std::move(entry), max_entries, max_days);
    };
    s.remove_history = [](const HistoryEntry& entry) {
        return storage::HistoryStore().update([&](std::vector<HistoryEntry>& entries) {
            const auto it = std::find(entries.begin(), entries.end(), entry);
            if (it == entries.end()) return false;
            entries.erase(it);
            return true;
        });
    };
    return s;
}

}  // namespace zintavel::cli
