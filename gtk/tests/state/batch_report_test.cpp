// The texts and figures of a running and a finished batch, and its history
// entry.
#include "state/job/batch_report.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace zintavel::gtk {
namespace {

TEST(BatchReport, TimeEstimate) {
    struct Case {
        double elapsed;
        size_t current, total;
        const char* text;
    } cases[] = {
        {10, 0, 10, "Estimating time remaining..."},
        {50, 5, 10, "ETA: ~50.0s"},
        {2, 1, 100, "ETA: ~3m 18s"},
        {1.5, 2, 3, "Almost done..."},  // 0.75 s left
        {3.9, 2, 3, "ETA: ~1.0s"},      // 1.95 s truncated to whole seconds
        {30, 10, 10, "Almost done..."},
        {30, 12, 10, "Almost done..."},
        {59.9, 1, 2, "ETA: ~59.0s"},
        {60, 1, 2, "ETA: ~1m 0s"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(calculate_eta(c.elapsed, c.current, c.total), c.text)
            << c.elapsed << " " << c.current << "/" << c.total;
}

TEST(BatchReport, ProgressTexts) {
    const auto t = progress_texts(3, 10, "a.jpg", "ETA: ~5.0s");
    EXPECT_DOUBLE_EQ(t.fraction, 0.3);
    EXPECT_EQ(t.bar, "3/10 - a.jpg");
    EXPECT_EQ(t.value_text, "Processing 3 of 10: a.jpg");
    EXPECT_EQ(t.count, "3 / 10 images");
    EXPECT_EQ(t.eta, "ETA: ~5.0s - a.jpg");
    EXPECT_EQ(t.log_line, "[3/10] a.jpg - Done");

    const auto last = progress_texts(10, 10, "z.png", "Almost done...");
    EXPECT_DOUBLE_EQ(last.fraction, 1.0);
    EXPECT_EQ(last.eta, "Finishing up...");
    EXPECT_DOUBLE_EQ(progress_texts(12, 10, "z", "").fraction, 1.0);
    EXPECT_DOUBLE_EQ(progress_texts(0, 0, "z", "").fraction, 0.0);
}

// `skipped` of the succeeded images found their outputs there and wrote nothing.
BatchResult result(size_t succeeded, uint64_t in, uint64_t out, uint64_t ms, size_t errors = 0,
                   size_t skipped = 0) {
    BatchResult r;
    r.total = succeeded + errors;
    r.succeeded = succeeded;
    r.failed = errors;
    for (size_t i = skipped; i < succeeded; ++i)
        r.output_files.push_back("out" + std::to_string(i) + ".jpg");
    r.total_input_bytes = in;
    r.total_output_bytes = out;
    r.elapsed_ms = ms;
    for (size_t i = 0; i < errors; ++i)
        r.errors.push_back({"bad" + std::to_string(i) + ".jpg", "Not an image file", "broken"});
    return r;
}

// The paused notice names the image that stopped the run, when known.
TEST(BatchReport, ErrorPauseNamesTheFailedImage) {
    EXPECT_EQ(paused_by_error_text("IMG 1.jpg"),
              "Paused because IMG 1.jpg could not be processed. Press Resume to go on, or "
              "Cancel to stop.");
    EXPECT_EQ(paused_by_error_text(""), kPausedByErrorText);
}

TEST(BatchReport, ResultFiguresAndToast) {
    struct Case {
        BatchResult r;
        const char* images;
        const char* space;  // the row's title
        const char* saved;
        const char* time;
        const char* errors;
        const char* toast;
    } cases[] = {
        {result(3, 1'000'000, 400'000, 12'345), "3 images", "Space saved", "60.0%", "12.3s",
         "0 errors occurred", "3 images processed, 60% space saved"},
        {result(2, 1000, 333, 1000), "2 images", "Space saved", "66.7%", "1.0s",
         "0 errors occurred", "2 images processed, 67% space saved"},
        {result(2, 1000, 1000, 10), "2 images", "Space saved", "0.0%", "10ms", "0 errors occurred",
         "2 images processed, 0% space saved"},
        // Outputs larger than their sources once read "-356.3%" under a
        // success mark: they say how much larger instead.
        {result(3, 1'000'000, 4'563'000, 950), "3 images", "Size change", "4.6× larger", "950ms",
         "0 errors occurred", "3 images processed, output 4.6× larger"},
        {result(1, 1000, 1500, 125'000), "1 image", "Size change", "50% larger", "2m 5s",
         "0 errors occurred", "1 image processed, output 50% larger"},
        {result(1, 100'000, 100'001, 10), "1 image", "Size change", "1% larger", "10ms",
         "0 errors occurred", "1 image processed, output 1% larger"},
        // Skipped images wrote nothing: they are not counted as processed.
        {result(3, 1000, 400, 10, 0, 1), "2 images", "Space saved", "60.0%", "10ms",
         "0 errors occurred", "2 images processed, 1 skipped, 60% space saved"},
        // Failures lead: the toast never reads as a plain success.
        {result(3, 1'000'000, 80'000, 10, 2), "3 images", "Space saved", "92.0%", "10ms",
         "2 errors occurred", "3 of 5 images processed, 2 failed"},
        {result(0, 0, 0, 60'000, 1), "0 images", "Space saved", "0%", "1m 0s", "1 error occurred",
         "0 of 1 image processed, 1 failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.toast);
        const auto s = result_stats(c.r);
        EXPECT_EQ(s.images, c.images);
        EXPECT_EQ(s.space_title, c.space);
        EXPECT_EQ(s.outputs_grew, std::string_view(c.space) == "Size change");
        EXPECT_EQ(s.space_saved, c.saved);
        EXPECT_EQ(s.processing_time, c.time);
        EXPECT_EQ(s.errors_title, c.errors);
        EXPECT_EQ(completion_toast_text(c.r), c.toast);
    }
    const auto s = result_stats(result(3, 1'000'000, 400'000, 10));
    EXPECT_EQ(s.original_size, "976.6 KB");
    EXPECT_EQ(s.output_size, "390.6 KB");
}

// Only an all-success batch reads as complete; failures and a stop part-way
// say how many of how many were processed.
TEST(BatchReport, ResultsTitleAndLineTellFailuresAndCancelled) {
    struct Case {
        const char* what;
        BatchResult r;
        bool cancelled;
        const char* title;
        const char* line;
        const char* toast;
    } cases[] = {
        {"all done", result(2, 10, 5, 10), false, "Processing Complete", "",
         "2 images processed, 50% space saved"},
        {"two failed", result(3, 10, 5, 10, 2), false, "Processing Finished with Errors",
         "3 of 5 images processed, 2 failed", "3 of 5 images processed, 2 failed"},
        {"cancelled", result(2, 10, 5, 10), true, "Processing Cancelled", "2 of 2 images processed",
         "Cancelled: 2 of 2 images processed"},
        // Every output existed and "Skip Existing" was chosen: it once read
        // "Processing Complete, 3 images processed" and offered Undo.
        {"all skipped", result(3, 0, 0, 10, 0, 3), false, "Nothing Processed",
         "3 images skipped (already exist)", "Nothing processed: 3 images skipped (already exist)"},
        {"one skipped", result(1, 0, 0, 10, 0, 1), false, "Nothing Processed",
         "1 image skipped (already exists)", "Nothing processed: 1 image skipped (already exists)"},
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.what);
        c.r.cancelled = c.cancelled;
        EXPECT_EQ(nothing_processed(c.r), std::string_view(c.title) == "Nothing Processed");
        EXPECT_EQ(results_need_attention(c.r), *c.line != '\0' && !nothing_processed(c.r));
        EXPECT_EQ(results_title(c.r), c.title);
        EXPECT_EQ(results_summary(c.r), c.line);
        EXPECT_EQ(completion_toast_text(c.r), c.toast);
    }
    BatchResult stopped = result(1, 10, 5, 10, 1);
    stopped.total = 6;
    stopped.cancelled = true;
    EXPECT_EQ(results_summary(stopped), "1 of 6 images processed, 1 failed, 4 not started");
}

// A failed image's log line says so, and why.
TEST(BatchReport, LogLineSaysAnImageFailed) {
    EXPECT_EQ(progress_texts(3, 10, "a.jpg", "ETA").log_line, "[3/10] a.jpg - Done");
    EXPECT_EQ(progress_texts(1, 4, "fake.jpg", "ETA", "Not an image file").log_line,
              "[1/4] fake.jpg - Failed: Not an image file");
}

// One by one, an image's line waits until it is known how the image went:
// never "Done" while it runs or while a pause stops on it.
TEST(BatchReport, OneByOneLogWritesAnImagesLineOnceItHasEnded) {
    const ImageFailure broken{"fake.jpg", "Not an image file", "starts with 0x6e"};
    OneByOneLog log;
    EXPECT_FALSE(log.on_start(1, 3, "a.jpg", std::nullopt));
    auto first = log.on_start(2, 3, "fake.jpg", std::nullopt);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->text, "[1/3] a.jpg - Done");
    EXPECT_FALSE(first->failed);
    auto second = log.on_start(3, 3, "c.jpg", broken);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->text, "[2/3] fake.jpg - Failed: Not an image file");
    EXPECT_TRUE(second->failed);

    // Paused on the running image's failure: its line comes at once, and
    // neither the next start nor the end writes it again.
    OneByOneLog paused;
    paused.on_start(2, 3, "fake.jpg", std::nullopt);
    const auto now = paused.on_pause(broken);
    ASSERT_TRUE(now);
    EXPECT_EQ(now->text, "[2/3] fake.jpg - Failed: Not an image file");
    EXPECT_TRUE(now->failed);
    EXPECT_FALSE(paused.on_pause(broken));
    EXPECT_FALSE(paused.on_start(3, 3, "c.jpg", broken));
    EXPECT_TRUE(paused.on_pause(broken));  // the last image failed too
    BatchResult last_failed;
    last_failed.failed = 2;
    last_failed.errors = {broken, broken};
    EXPECT_FALSE(paused.on_end(last_failed, 1));

    struct Case {
        const char* name;
        size_t failed_at_end;
        size_t abandoned;
        std::optional<std::string> line;
    };
    const Case cases[] = {
        {"last processed", 1, 0, "[3/3] c.jpg - Done"},
        {"last failed", 2, 0, "[3/3] c.jpg - Failed: The file is damaged or incomplete"},
        {"last abandoned by a stop", 1, 1, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OneByOneLog at_end;
        at_end.on_start(3, 3, "c.jpg", std::nullopt);
        BatchResult r;
        r.failed = c.failed_at_end;
        r.abandoned = c.abandoned;
        r.errors = {broken, {"c.jpg", "The file is damaged or incomplete", "truncated"}};
        r.errors.resize(c.failed_at_end);
        const auto line = at_end.on_end(r, 1);
        ASSERT_EQ(line.has_value(), c.line.has_value());
        if (line) {
            EXPECT_EQ(line->text, *c.line);
        }
        EXPECT_FALSE(at_end.on_end(r, 1)) << "a line is written once";
    }
}

// The entry names the folders the batch really used, also when no output
// folder was chosen, so that opening and undoing find the files.
TEST(BatchReport, HistoryEntryRecordsTheRealFolders) {
    ProcessingJob job;
    job.input_dir = "/photos/trip";
    job.output_dir = "/photos/trip/processed";
    BatchResult r = result(2, 300, 100, 42, 1);
    r.output_files = {"/photos/trip/processed/a.webp", "/photos/trip/processed/b.webp"};
    const auto e = history_entry_for(job, r, 1'700'000'000);
    EXPECT_EQ(e.timestamp, "1700000000");
    EXPECT_EQ(e.input_dir, "/photos/trip");
    EXPECT_EQ(e.output_dir, "/photos/trip/processed");
    EXPECT_FALSE(e.preset_name);
    EXPECT_EQ(e.total, 3u);
    EXPECT_EQ(e.succeeded, 2u);
    EXPECT_EQ(e.failed, 1u);
    EXPECT_EQ(e.total_input_bytes, 300u);
    EXPECT_EQ(e.total_output_bytes, 100u);
    EXPECT_EQ(e.elapsed_ms, 42u);
    EXPECT_EQ(e.output_files, r.output_files);
}

TEST(BatchReport, UndoMessageCountsWhatWasLeftAlone) {
    EXPECT_EQ(undo_toast_text({3, 0, 0}), "Undo: moved 3 files to trash");
    EXPECT_EQ(undo_toast_text({0, 0, 5}), "Undo: moved 0 files to trash");
    EXPECT_EQ(undo_toast_text({1, 2, 0}),
              "Undo: moved 1 file to trash, left 2 changed files alone");
    EXPECT_EQ(undo_toast_text({2, 1, 0}),
              "Undo: moved 2 files to trash, left 1 changed file alone");
}

}  // namespace
}  // namespace zintavel::gtk
