#include "process_run.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "base/text.hpp"
#include "common.hpp"
#include "engine/batch_history.hpp"
#include "stop_signals.hpp"
#include "storage/config_store.hpp"
#include "storage/undo.hpp"

namespace zintavel::cli {

namespace {

// The canonical absolute form when the system can resolve it, else as given.
std::string resolved_text(const std::filesystem::path& p) {
    std::error_code ec;
    auto canonical = std::filesystem::canonical(p, ec);
    return display_path(ec ? p : canonical);
}

std::string size_line(uint64_t in, uint64_t out) {
    const double i = static_cast<double>(in), o = static_cast<double>(out);
    if (in > 0 && out > in)
        return fmt::format("  Size:      {} -> {} (+{:.0f}% increase)\n", format_size(in),
                           format_size(out), (o / i - 1.0) * 100.0);
    const double reduction = in == 0 ? 0.0 : (1.0 - o / i) * 100.0;
    return fmt::format("  Size:      {} -> {} ({:.0f}% reduction)\n", format_size(in),
                       format_size(out), reduction);
}

}  // namespace

std::string format_duration(uint64_t ms) {
    if (ms < 1000) return fmt::format("{}ms", ms);
    if (ms < 60000) return fmt::format("{:.1f}s", static_cast<double>(ms) / 1000.0);
    return fmt::format("{}m {}s", ms / 60000, (ms % 60000) / 1000);
}

int run_process(RunInput in, Console& console, const BatchServices& services) {
    for (const auto& path : in.images)
        in.job.sources.push_back(ImageSource::from_path(path));
    // Each image's warnings show as soon as an update brings them; the last
    // image's, when the run goes one by one, come with the result.
    size_t warnings_shown = 0;
    const ProgressCallback progress = [&](const ProgressUpdate& u) {
        for (const auto& [file, message] : u.warnings)
            console.err << "Warning: " << message << "\n";
        warnings_shown += u.warnings.size();
        console.err << fmt::format("\r[{}/{}] {}...", u.current, u.total, u.file_name);
        console.err.flush();
    };
    // From the run until the entry is written a stop signal only waits for
    // the entry: the batch's own handlers end with the run, and a signal
    // between them and the entry would lose the record undo needs.
    const StopSignals until_recorded(nullptr, kSavingNote);
    auto result = services.execute(in.job, progress);
    if (!result) {
        console.err << "\nProcessing failed: " << result.error().message() << "\n";
        return 1;
    }
    const BatchResult& r = *result;
    for (size_t i = warnings_shown; i < r.warnings.size(); ++i)
        console.err << "Warning: " << r.warnings[i].second << "\n";
    console.err << "\n";
    std::string s = "\nProcessing complete:\n";
    s += fmt::format("  Succeeded: {}\n", r.succeeded);
    if (r.failed > 0) s += fmt::format("  Failed:    {}\n", r.failed);
    if (r.cancelled)
        s += fmt::format("  Stopped:   {} not processed (interrupted)\n",
                         r.total - std::min(r.total, r.succeeded + r.failed));
    s += size_line(r.total_input_bytes, r.total_output_bytes);
    s += "  Time:      " + format_duration(r.elapsed_ms) + "\n";
    s += "  Output:    " + display_path(in.output_dir) + "\n";
    // Said once for the batch: each such name was cut the same way.
    if (r.names_shortened > 0)
        s += fmt::format("  Shortened: {} output {} too long for the file system\n",
                         r.names_shortened, r.names_shortened == 1 ? "name" : "names");
    if (!r.errors.empty()) {
        s += "\nErrors:\n";
        for (const auto& failure : r.errors)
            s += "  " + failure.file_name + " - " + failure.text() + "\n";
    }
    console.out << s;
    console.out.flush();

    HistoryEntry entry = batch_history_entry(r, resolved_text(in.input_dir),
                                             resolved_text(in.output_dir), unix_timestamp());
    entry.preset_name = in.preset;
    storage::record_outputs(entry, r.outputs);
    const config::AppConfig settings = storage::ConfigStore().load_or_default();
    if (auto saved = services.add_history(std::move(entry), settings.history_max_entries,
                                          settings.history_max_days);
        !saved)
        console.err << "Warning: failed to save history (undo may not work): "
                    << saved.error().message() << "\n";
    else if (saved->any())
        console.err << "Warning: " << saved->warning() << "\n";
    return 0;
}

}  // namespace zintavel::cli
