// What a running and a finished batch tell the user: the progress texts,
// the time estimate, the figures of the results page and its toast, the
// history entry of the batch and the undo message. Pure functions.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/executor.hpp"
#include "records/job.hpp"
#include "storage/history_store.hpp"

namespace zintavel::gtk {

// The estimate after `current` of `total` images in `elapsed_seconds`.
std::string calculate_eta(double elapsed_seconds, size_t current, size_t total);

// A duration for the estimate: "{:.1}s" below a minute, else "{}m {}s".
std::string eta_duration_text(uint64_t ms);

struct ProgressTexts {
    double fraction;         // 0..1
    std::string bar;         // "3/10 - a.jpg"
    std::string value_text;  // accessible "Processing 3 of 10: a.jpg"
    std::string count;       // "3 / 10 images"
    std::string eta;         // "ETA: ~5.0s - a.jpg", or "Finishing up..."
    std::string log_line;    // "[3/10] a.jpg - Done"
};
// `failure` is the image's problem in plain words, "" when it was processed.
ProgressTexts progress_texts(size_t current, size_t total, const std::string& file_name,
                             const std::string& time_text, const std::string& failure = {});

// The activity log's line: "[3/10] a.jpg - Done", or for an image that
// failed "[3/10] a.jpg - Failed: Not an image file".
std::string log_line_text(size_t current, size_t total, const std::string& file_name,
                          const std::string& failure);

// The paused state's explanation, by cause.
inline constexpr const char* kPausedByUserText = "Paused. Images already started will finish.";
inline constexpr const char* kPausedByErrorText =
    "Paused because an image could not be processed. Press Resume to go on, or Cancel to stop.";
// The same, naming the image; the general text when the name is unknown.
std::string paused_by_error_text(const std::string& file_name);

// Follows a run's progress: how it runs, and the failures counted so far
// (the end tells from it whether the last image, run one by one, failed).
struct FailureTracker {
    bool one_by_one = false;
    size_t failed_seen = 0;

    void on_progress(size_t failed) { failed_seen = failed; }
};

// One by one, each update comes before its image, so an image's log line
// is written once it is known how the image went: when the next one starts,
// when the batch pauses on its failure, or when the batch ends. Until then
// its line is not shown at all, never "Done" for an image still running.
class OneByOneLog {
  public:
    struct Line {
        std::string text;
        bool failed = false;
    };
    // The finished image's line, if one was running; `previous_failure` is
    // the update's failure (the finished image's).
    std::optional<Line> on_start(size_t current, size_t total, const std::string& file_name,
                                 const std::optional<ImageFailure>& previous_failure);
    // The running image's line once the batch paused on its failure, so the
    // log names it while the pause lasts; the next start or the end then
    // writes nothing more for it.
    std::optional<Line> on_pause(const ImageFailure& failure);
    // The last image's line at the end, unless it was abandoned by a stop.
    // `failed_before` is the failure count the last update gave.
    std::optional<Line> on_end(const BatchResult& result, size_t failed_before);

  private:
    size_t current_ = 0;
    size_t total_ = 0;
    std::string file_name_;
};

struct ResultStats {
    std::string images;  // "3 images": those written, not those skipped
    std::string original_size;
    std::string output_size;
    // "Space saved" with "60.0%" ("0%" without input bytes); when the
    // outputs grew, "Size change" with "4.6× larger".
    std::string space_title;
    std::string space_saved;
    bool outputs_grew = false;
    std::string processing_time;  // "950ms", "12.3s", "2m 5s"
    std::string errors_title;     // "1 error occurred"
};
ResultStats result_stats(const BatchResult& result);

// Images skipped because their outputs existed: counted as succeeded, they
// wrote nothing.
size_t skipped_images(const BatchResult& result);
// Every image was skipped: the batch wrote nothing and nothing failed.
bool nothing_processed(const BatchResult& result);

// Whether the batch needs a second look: an image failed, or it was
// cancelled or interrupted part-way. The results page then leads with it.
bool results_need_attention(const BatchResult& result);

// "3 images processed, 60% space saved", or without the saving; "2 images
// processed, 1 skipped, ..." when some outputs existed; "Nothing processed:
// 3 images skipped (already exist)" when all did; with failures "3 of 5
// images processed, 2 failed", and cancelled "Cancelled: 3 of 5 images
// processed, 2 not started".
std::string completion_toast_text(const BatchResult& result);

// The results page's title: complete, complete with failures, cancelled,
// or nothing processed.
std::string results_title(const BatchResult& result);
// The line under the title when the batch needs attention or wrote
// nothing, else "": "3 of 5 images processed, 2 failed", "3 images
// skipped (already exist)".
std::string results_summary(const BatchResult& result);

inline constexpr const char* kNotificationTitle = "Zintavel - Processing Complete";
inline constexpr const char* kNotificationId = "batch-complete";

// The history entry of a finished (or cancelled) batch: the job's real input
// and output folders, the figures and the files it wrote.
storage::HistoryEntry history_entry_for(const ProcessingJob& job, const BatchResult& result,
                                        uint64_t unix_seconds);

struct UndoCount {
    size_t moved = 0;
    size_t left_alone = 0;  // changed or replaced since the batch
    size_t missing = 0;     // already gone
};
std::string undo_toast_text(const UndoCount& count);

}  // namespace zintavel::gtk
