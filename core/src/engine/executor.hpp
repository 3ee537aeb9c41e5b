// The batch engine: PipelineExecutor runs a ProcessingJob one image at a time
// or on a pool of worker threads, reporting progress and returning a
// BatchResult. The per-image work itself is process_single_static.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/error.hpp"
#include "engine/output_plan.hpp"
#include "records/job.hpp"
#include "storage/history_store.hpp"

namespace zintavel {

// An image the batch could not process: what went wrong in plain words,
// and the engine's own text for those who need the detail.
struct ImageFailure {
    std::string file_name;
    std::string problem;  // ZintavelError::plain_text()
    std::string message;  // ZintavelError::message()

    static ImageFailure from(std::string file_name, const ZintavelError& error);
    // One line for a log or a terminal: "Not an image file (Failed to load …)".
    std::string text() const { return problem + " (" + message + ")"; }
    friend bool operator==(const ImageFailure&, const ImageFailure&) = default;
};

struct ProgressUpdate {
    size_t current = 0;
    size_t total = 0;
    std::string file_name;
    size_t succeeded = 0;
    size_t failed = 0;
    // (file name, message) of the warnings images gave since the previous
    // update, in the order they came. With workers each update follows its
    // image, so it carries that image's warnings; one by one each update
    // comes before its image, so it carries the previous image's, and the
    // last image's are only in BatchResult::warnings.
    std::vector<std::pair<std::string, std::string>> warnings;
    // The image that failed since the previous update, as the warnings: with
    // workers this update's own image, one by one the previous image.
    std::optional<ImageFailure> failure;
};

struct BatchResult {
    std::vector<ImageFailure> errors;
    // (file name, message) of every image's warnings, in the order the
    // progress updates delivered them.
    std::vector<std::pair<std::string, std::string>> warnings;
    std::vector<std::string> output_files;
    // Every output the batch named, with the identity of the file it wrote,
    // read when the name was given: what its history entry records.
    std::vector<storage::OutputIdentity> outputs;
    size_t total = 0;
    size_t succeeded = 0;
    size_t failed = 0;
    uint64_t total_input_bytes = 0;
    uint64_t total_output_bytes = 0;
    uint64_t elapsed_ms = 0;
    bool cancelled = false;
    // Images still running when the batch was stopped were given up: the
    // batch returned without waiting for them, and they write nothing.
    size_t abandoned = 0;
    // Outputs whose name was cut to fit the file system's name limit.
    size_t names_shortened = 0;
};

using SharedFlag = std::shared_ptr<std::atomic<bool>>;
using ProgressCallback = std::function<void(ProgressUpdate)>;

class PipelineExecutor {
  public:
    SharedFlag cancel;
    SharedFlag pause;
    size_t thread_count;
    bool pause_on_error = false;
    // Called on the calling thread each time the batch pauses itself on an
    // error, with the image that failed, after the pause flag is set and the
    // failed image's progress update (with workers) was delivered: one by
    // one no update follows until the batch resumes, so a caller waiting for
    // messages learns of the pause, and of the failure, here.
    std::function<void(const ImageFailure&)> on_pause;
    // What the images of a batch may hold at once, from decode to write, in
    // bytes; 0 is the machine's limits (default_memory_limits). Images wait
    // for room; one above it runs alone while the others wait.
    uint64_t memory_budget = 0;
    // What one image may hold running alone; only one above it fails. 0 is
    // the machine's limit for one image with the machine's budget, else the
    // budget.
    uint64_t memory_ceiling = 0;

    // Own flags, one worker per available processor.
    PipelineExecutor();
    static PipelineExecutor with_cancel_and_pause(SharedFlag cancel, SharedFlag pause);
    // 0 means one worker per available processor.
    void set_thread_count(size_t count);

    // Runs the job: one by one on this thread when thread_count < 2 (progress
    // before each image), else on exactly thread_count workers (progress
    // after each image, always delivered on this thread). Fails only when the
    // workers cannot be started. With workers, cancel returns at once: the
    // images still running are abandoned (their workers end on their own
    // and publish nothing), so the caller need not wait for an encoder.
    Result<BatchResult> execute(const ProcessingJob& job, const ProgressCallback& progress) const;

    // Output path under the rename settings; the planning lives in
    // engine/output_plan.hpp, where previews call it without the runner.
    static std::filesystem::path compute_renamed_path(const std::filesystem::path& output_dir,
                                                      const RenameConfig& rename,
                                                      const std::filesystem::path& source,
                                                      std::string_view extension, size_t index,
                                                      std::optional<Dimensions> size) {
        return zintavel::compute_renamed_path(output_dir, rename, source, extension, index, size);
    }

    // Pool workers of every batch of the process still alive: after a
    // stopped batch, those of its abandoned images. A program ending while
    // some are alive leaves without running destructors under their feet
    // (std::_Exit).
    static size_t workers_alive();

    // Available parallelism, or 1 when the system does not report it.
    static size_t available_parallelism();
};

// The source's file name for reports, or "unknown".
std::string report_file_name(const std::filesystem::path& path);

}  // namespace zintavel
