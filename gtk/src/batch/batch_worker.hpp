// The desktop batch worker: runs a job on the engine's executor (the same
// batch loop as the command line) on its own thread and reports through a
// channel that the main loop drains without waiting. No GTK here.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <variant>

#include "base/channel.hpp"
#include "engine/executor.hpp"
#include "records/config.hpp"
#include "records/job.hpp"
#include "storage/history_store.hpp"

namespace zintavel::gtk {

struct ProcessingMessage {
    struct Progress {
        size_t current = 0;
        size_t total = 0;
        std::string file_name;
        size_t failed = 0;
        // As ProgressUpdate::failure: with workers this image, one by one
        // the previous one.
        std::optional<ImageFailure> failure;
    };
    struct Done {
        BatchResult result;
        // The outputs as the history records them: absolute paths and what
        // each file was right after the run, for a guarded undo.
        std::vector<std::string> output_files;
        std::vector<storage::OutputIdentity> identities;
    };
    // The batch paused itself on this image's failure. One by one no
    // update follows until Resume, so this is the first word of it.
    struct Paused {
        ImageFailure failure;
    };
    struct Error {
        std::string text;
    };
    std::variant<Progress, Paused, Done, Error> value;
};

// Thread count and error behaviour of a run, from the settings.
struct RunSettings {
    size_t thread_count = 0;  // 0: one per processor
    bool pause_on_error = false;
};
RunSettings run_settings_from(const config::AppConfig& settings);

// One run. The flags are shared with the executor; the main thread stores
// into them (Pause, Resume, Cancel) and drains `receiver`.
class BatchWorker {
  public:
    BatchWorker(const BatchWorker&) = delete;
    BatchWorker& operator=(const BatchWorker&) = delete;
    ~BatchWorker();

    // Starts the run; a thread that cannot be started reports Error at once.
    // A gated run waits (at most kGateLimitMs) until open_gate or cancel.
    // `wake` is called on the worker thread after each message (a pause on
    // an error sends Paused) and once the channel is closed.
    static std::unique_ptr<BatchWorker> start(ProcessingJob job, RunSettings settings,
                                              bool gated = false, std::function<void()> wake = {});
    static constexpr int kGateLimitMs = 250;

    SharedFlag cancel = std::make_shared<std::atomic<bool>>(false);
    SharedFlag pause = std::make_shared<std::atomic<bool>>(false);
    SharedFlag gate = std::make_shared<std::atomic<bool>>(true);
    void open_gate() { gate->store(true); }
    Receiver<ProcessingMessage> receiver;

    // Waits for the thread; it has ended or is about to once Done or Error
    // arrived.
    void join();
    bool finished() const { return finished_->load(); }

  private:
    explicit BatchWorker(Receiver<ProcessingMessage> r) : receiver(std::move(r)) {}
    std::thread thread_;
    std::shared_ptr<std::atomic<bool>> finished_ = std::make_shared<std::atomic<bool>>(false);
};

// The loop the worker thread runs, on the calling thread: progress and
// error pauses, then Done or Error. Catches everything.
void run_batch(const ProcessingJob& job, const RunSettings& settings, const SharedFlag& cancel,
               const SharedFlag& pause, Sender<ProcessingMessage>& sender,
               const std::function<void()>& wake = {});

}  // namespace zintavel::gtk
