/*
 * Words a running and a finished batch for the window: progress bar and ETA texts while it runs, a
 * per-image log kept by OneByOneLog, then the results page, toast, history entry and undo toast.
 * OneByOneLog holds the image in progress, so each log line is written only once that image's
 * outcome is known: at the next start, at a pause or at the batch's end.
 */
#include "state/job/batch_report.hpp"

#include <fmt/format.h>

#include <cmath>
#include <limits>
#include <utility>

#include "base/text.hpp"
#include "engine/batch_history.hpp"
#include "state/model/app_state.hpp"
#include "state/texts/wording.hpp"

namespace zintavel::gtk {

namespace {

// Share of input bytes not in the output: 1000 in and 400 out give 60. Callers check that
// total_input_bytes is nonzero first.
double saved_percent(const BatchResult& r) {
    return (1.0 -
            static_cast<double>(r.total_output_bytes) / static_cast<double>(r.total_input_bytes)) *
           100.0;
}

}  // namespace

std::string eta_duration_text(uint64_t ms) {
    // Under a minute shows tenths of a second; from a minute on, whole minutes and seconds: 125000
    // ms gives "2m 5s".
    if (ms < 60000) return fmt::format("{:.1f}s", static_cast<double>(ms) / 1000.0);
    return fmt::format("{}m {}s", ms / 60000, (ms % 60000) / 1000);
}

std::string calculate_eta(double elapsed_seconds, size_t current, size_t total) {
    if (current == 0) return "Estimating time remaining...";
    if (current >= total) return "Almost done...";
    const double remaining =
        static_cast<double>(total - current) * (elapsed_seconds / static_cast<double>(current));
    // Written negated so a NaN estimate also reads as almost done.
    if (!(remaining >= 1.0)) return "Almost done...";
    // The seconds are capped so that seconds * 1000 cannot overflow uint64_t.
    constexpr double kMaxSeconds = static_cast<double>(std::numeric_limits<uint64_t>::max() / 1000);
    const uint64_t seconds = remaining >= kMaxSeconds
                                 ? static_cast<uint64_t>(kMaxSeconds)
                                 : static_cast<uint64_t>(std::floor(remaining));
    return fmt::format("ETA: ~{}", eta_duration_text(seconds * 1000));
}

std::string paused_by_error_text(const std::string& file_name) {
    if (file_name.empty()) return kPausedByErrorText;
    return fmt::format(
        "Paused because {} could not be processed. Press Resume to go on, or Cancel to stop.",
        file_name);
}

std::string log_line_text(size_t current, size_t total, const std::string& file_name,
                          const std::string& failure) {
    if (failure.empty()) return fmt::format("[{}/{}] {} - Done", current, total, file_name);
    return fmt::format("[{}/{}] {} - Failed: {}", current, total, file_name, failure);
}

std::optional<OneByOneLog::Line> OneByOneLog::on_start(
    size_t current, size_t total, const std::string& file_name,
    const std::optional<ImageFailure>& previous_failure) {
    std::optional<Line> finished;
    // current_ 0 means no image is open (first start, or after a pause or the end), so nothing has
    // finished yet.
    if (current_ != 0) {
        // The failure passed in belongs to the previous image, whose number and name are still
        // held.
        const std::string problem = previous_failure ? previous_failure->problem : std::string();
        finished = Line{log_line_text(current_, total_, file_name_, problem), !problem.empty()};
    }
    current_ = current;
    total_ = total;
    file_name_ = file_name;
    return finished;
}

std::optional<OneByOneLog::Line> OneByOneLog::on_pause(const ImageFailure& failure) {
    // Nothing open means the line was already written, so a second pause adds none.
    if (current_ == 0) return std::nullopt;
    Line line{log_line_text(current_, total_, file_name_, failure.problem), true};
    current_ = 0;
    return line;
}

std::optional<OneByOneLog::Line> OneByOneLog::on_end(const BatchResult& result,
                                                     size_t failed_before) {
    // With any abandoned image no final line is written and the open image stays recorded.
    if (current_ == 0 || result.abandoned > 0) return std::nullopt;
    // The last image failed only when the failure count rose past failed_before; its error is then
    // the last in the list.
    const bool failed = result.failed > failed_before && !result.errors.empty();
    const std::string problem = failed ? result.errors.back().problem : std::string();
    Line line{log_line_text(current_, total_, file_name_, problem), failed};
    current_ = 0;
    return line;
}

ProgressTexts progress_texts(size_t current, size_t total, const std::string& file_name,
                             const std::string& time_text, const std::string& failure) {
    ProgressTexts t;
    // Clamped to 0..1, and 0 for an empty batch, so a count past the total cannot overfill the
    // bar.
    t.fraction =
        total == 0 ? 0.0 : std::min(1.0, static_cast<double>(current) / static_cast<double>(total));
    t.bar = fmt::format("{}/{} - {}", current, total, file_name);
    t.value_text = fmt::format("Processing {} of {}: {}", current, total, file_name);
    t.count = fmt::format("{} / {}", current, count_of(total, "image"));
    t.eta = current >= total ? std::string("Finishing up...")
                             : fmt::format("{} - {}", time_text, file_name);
    t.log_line = log_line_text(current, total, file_name, failure);
    return t;
}

ResultStats result_stats(const BatchResult& r) {
    ResultStats s;
    // Skipped images succeeded without writing a file, so they are not counted as processed.
    s.images = count_of(r.succeeded - skipped_images(r), "image");
    s.original_size = format_size(r.total_input_bytes);
    s.output_size = format_size(r.total_output_bytes);
    const auto grew = growth_text(r.total_input_bytes, r.total_output_bytes);
    s.outputs_grew = grew.has_value();
    s.space_title = grew ? "Size change" : "Space saved";
    if (grew)
        s.space_saved = *grew;
    else
        s.space_saved =
            r.total_input_bytes == 0 ? std::string("0%") : fmt::format("{:.1f}%", saved_percent(r));
    const uint64_t ms = r.elapsed_ms;
    // Under a second in whole milliseconds, under a minute in tenths of a second, else minutes and
    // seconds.
    if (ms < 1000)
        s.processing_time = fmt::format("{}ms", ms);
    else if (ms >= 60000)
        s.processing_time = fmt::format("{}m {}s", ms / 60000, (ms % 60000) / 1000);
    else
        s.processing_time = fmt::format("{:.1f}s", static_cast<double>(ms) / 1000.0);
    s.errors_title = fmt::format("{} occurred", count_of(r.errors.size(), "error"));
    return s;
}

size_t skipped_images(const BatchResult& r) {
    // Each success beyond the output files counts as a skip; more output files than successes
    // gives 0 rather than wrapping.
    return r.succeeded > r.output_files.size() ? r.succeeded - r.output_files.size() : 0;
}

bool nothing_processed(const BatchResult& r) {
    // Only a clean run in which every success was a skip, e.g. 5 succeeded and no output files.
    return !results_need_attention(r) && r.succeeded > 0 && skipped_images(r) == r.succeeded;
}

bool results_need_attention(const BatchResult& r) {
    return r.failed > 0 || r.cancelled;
}

std::string completion_toast_text(const BatchResult& r) {
    // Cancelled is checked before failures, so a cancelled run with failures still says Cancelled.
    if (r.cancelled) return "Cancelled: " + results_summary(r);
    if (r.failed > 0) return results_summary(r);
    if (nothing_processed(r)) return "Nothing processed: " + skipped_text(skipped_images(r));
    const size_t skipped = skipped_images(r);
    std::string done = count_of(r.succeeded - skipped, "image") + " processed";
    if (skipped > 0) done += fmt::format(", {} skipped", skipped);
    if (r.total_input_bytes == 0) return done;
    if (const auto grew = growth_text(r.total_input_bytes, r.total_output_bytes))
        return fmt::format("{}, output {}", done, *grew);
    return fmt::format("{}, {:.0f}% space saved", done, saved_percent(r));
}

std::string results_title(const BatchResult& r) {
    if (r.cancelled) return "Processing Cancelled";
    if (r.failed > 0) return "Processing Finished with Errors";
    if (nothing_processed(r)) return "Nothing Processed";
    return "Processing Complete";
}

std::string results_summary(const BatchResult& r) {
    if (nothing_processed(r)) return skipped_text(skipped_images(r));
    if (!results_need_attention(r)) return {};
    std::string text = fmt::format("{} of {} processed", r.succeeded, count_of(r.total, "image"));
    if (r.failed > 0) text += fmt::format(", {} failed", r.failed);
    if (r.cancelled) {
        // Images that neither succeeded nor failed were never started, and min keeps the
        // subtraction from wrapping: 20 total, 8 succeeded, 2 failed give 10 not started.
        const size_t left = r.total - std::min(r.total, r.succeeded + r.failed);
        if (left > 0) text += fmt::format(", {} not started", left);
    }
    return text;
}

storage::HistoryEntry history_entry_for(const ProcessingJob& job, const BatchResult& r,
                                        uint64_t unix_seconds) {
    storage::HistoryEntry e = batch_history_entry(
        r, display_path(job.input_dir), display_path(job.output_dir), std::to_string(unix_seconds));
    // The result's output file list is copied onto the entry built by batch_history_entry.
    e.output_files = r.output_files;
    return e;
}

std::string undo_toast_text(const UndoCount& c) {
    std::string text = fmt::format("Undo: moved {} to trash", count_of(c.moved, "file"));
    // Files left alone are mentioned only when there are any.
    if (c.left_alone > 0)
        text += fmt::format(", left {} alone", count_of(c.left_alone, "changed file"));
    return text;
}

}  // namespace zintavel::gtk
