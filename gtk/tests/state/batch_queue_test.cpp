/*
 * These tests cover a queue of image batches. Each add stores its own copy of the files, the
 * output folder and the job settings, names the batch after its place in the queue at that moment,
 * and returns an identity. Later calls to remove and finish pick a batch by that identity.
 * start_next hands out pending batches in the order they were added, and only one at a time.
 * finish acts only on the batch that is running. The tests also check the default output folder
 * and whether a folder's files are still needed by a queued or running batch.
 */
#include "state/model/batch_queue.hpp"

#include <gtest/gtest.h>

namespace zintavel::gtk {
namespace {

namespace fs = std::filesystem;

// Resize is turned on so that resize_width can show which batch's settings a later assertion
// reads.
JobConfig config_with_width(uint32_t width) {
    JobConfig c;
    c.resize_enabled = true;
    c.resize_width = width;
    return c;
}

TEST(BatchQueue, AddNamesEachBatchAndKeepsCopies) {
    BatchQueue q;
    // An empty file list queues nothing and uses up no number, because the next batch is still
    // named "Batch 1".
    EXPECT_FALSE(q.add({}, "out", {}));  // nothing to queue
    JobConfig settings = config_with_width(640);
    const auto first = q.add({"/a/x/1.jpg"}, "/out/one", settings);
    // The assertion that the first batch still reads 640 shows that add stored a copy of the
    // settings.
    settings.resize_width = 1280;  // later edits never reach the queued copy
    const auto second = q.add({"/b/2.png", "/b/3.png"}, "/out/two", settings);
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    ASSERT_EQ(q.batches().size(), 2u);
    EXPECT_EQ(q.batches()[0].name, "Batch 1");
    EXPECT_EQ(q.batches()[1].name, "Batch 2");
    EXPECT_EQ(q.batches()[0].job_config.resize_width, 640u);
    EXPECT_EQ(q.batches()[1].job_config.resize_width, 1280u);
    // The subtitle joins the file count and the status text.
    EXPECT_EQ(q.batches()[1].subtitle(), "2 images - Pending");
}

// Rows share names once a batch is removed; the identity picks the row's own.
TEST(BatchQueue, RemoveTakesTheBatchWithThatIdentityOnly) {
    BatchQueue q;
    // one is named "Batch 1" and two "Batch 2". After one is removed the queue holds one row, so
    // three is also named "Batch 2".
    const auto one = *q.add({"/a/1.jpg"}, "o", {});
    const auto two = *q.add({"/a/2.jpg"}, "o", {});
    ASSERT_TRUE(q.remove(one));
    const auto three = *q.add({"/a/3.jpg"}, "o", {});
    ASSERT_EQ(q.batches()[0].name, q.batches()[1].name);  // both "Batch 2"
    ASSERT_TRUE(q.remove(three));
    ASSERT_EQ(q.batches().size(), 1u);
    EXPECT_EQ(q.batches()[0].id, two);
    // Removing an identity that is no longer queued returns false and changes nothing.
    EXPECT_FALSE(q.remove(three));  // already gone

    // A started batch stays.
    ASSERT_TRUE(q.start_next());
    // two is now running, so remove refuses it and the row stays.
    EXPECT_FALSE(q.remove(two));
    EXPECT_EQ(q.batches().size(), 1u);
}

TEST(BatchQueue, RunsEachPendingBatchOnceInOrder) {
    // Each case gives the outcome passed to finish and the status, text and icon it should show.
    // When a failure has no error text, "Unknown error" is shown.
    struct Case {
        const char* name;
        bool success;
        std::optional<std::string> error;
        BatchStatus status;
        const char* text;
        const char* icon;
    };
    const Case cases[] = {
        {"done", true, std::nullopt, BatchStatus::Completed, "Completed", "emblem-ok-symbolic"},
        {"failed", false, "disk full", BatchStatus::Failed, "Failed: disk full",
         "dialog-error-symbolic"},
        {"failed without text", false, std::nullopt, BatchStatus::Failed, "Failed: Unknown error",
         "dialog-error-symbolic"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BatchQueue q;
        const auto a = *q.add({"/a/1.jpg"}, "/o/a", config_with_width(100));
        const auto b = *q.add({"/b/1.jpg"}, "/o/b", config_with_width(200));
        EXPECT_FALSE(q.running());

        const auto first = q.start_next();
        ASSERT_TRUE(first);
        EXPECT_EQ(first->id, a);
        EXPECT_EQ(first->output_dir, "/o/a");
        EXPECT_EQ(first->job_config.resize_width, 100u);
        EXPECT_EQ(q.batches()[0].status_text(), "Processing...");
        // b is pending, but start_next returns nothing while a runs.
        EXPECT_FALSE(q.start_next());  // one at a time
        EXPECT_EQ(q.running(), a);

        // Finishing a batch that is not running is ignored, so b stays Pending.
        q.finish(b, true);  // not running: nothing changes
        EXPECT_EQ(q.batches()[1].status, BatchStatus::Pending);
        q.finish(a, c.success, c.error);
        EXPECT_EQ(q.batches()[0].status, c.status);
        EXPECT_EQ(q.batches()[0].status_text(), c.text);
        EXPECT_STREQ(q.batches()[0].status_icon(), c.icon);
        // Ending a batch a second time cannot flip its recorded outcome.
        q.finish(a, !c.success);  // a second end changes nothing
        EXPECT_EQ(q.batches()[0].status, c.status);

        const auto second = q.start_next();
        ASSERT_TRUE(second);
        EXPECT_EQ(second->id, b);
        EXPECT_EQ(second->job_config.resize_width, 200u);
        q.finish(b, true);
        // Both batches have ended, so nothing is left to start and finished rows are never handed
        // out again.
        EXPECT_FALSE(q.start_next());  // never a batch twice
        EXPECT_FALSE(q.has_pending());
        EXPECT_EQ(q.batches().size(), 2u);  // done rows stay listed
    }
}

TEST(BatchQueue, OutputFolderAndFilesStillNeeded) {
    // With no chosen folder, the output goes to "processed" inside the first file's folder; the
    // other files' folders are ignored. A bare file name has "." as its folder.
    EXPECT_EQ(queued_output_dir({"/a/x/1.jpg", "/a/y/2.jpg"}, std::nullopt), "/a/x/processed");
    EXPECT_EQ(queued_output_dir({"1.jpg"}, std::nullopt), fs::path(".") / "processed");
    EXPECT_EQ(queued_output_dir({"/a/1.jpg"}, fs::path("/chosen")), "/chosen");

    BatchQueue q;
    const auto pasted = *q.add({"/tmp/zintavel-clipboard/paste.png"}, "o", {});
    EXPECT_TRUE(q.needs_files_in("/tmp/zintavel-clipboard"));
    EXPECT_FALSE(q.needs_files_in("/tmp/zintavel-downloads"));
    // "/tmp/zintavel-clip" is only a text prefix of the pasted file's folder, not a folder that
    // holds it, so the answer is no.
    EXPECT_FALSE(q.needs_files_in("/tmp/zintavel-clip"));
    ASSERT_TRUE(q.start_next());
    EXPECT_TRUE(q.needs_files_in("/tmp/zintavel-clipboard"));  // still running
    q.finish(pasted, true);
    // Once the only batch using the folder has finished, its files are no longer needed.
    EXPECT_FALSE(q.needs_files_in("/tmp/zintavel-clipboard"));
}

}  // namespace
}  // namespace zintavel::gtk
