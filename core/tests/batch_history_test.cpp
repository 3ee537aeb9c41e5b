#include "engine/batch_history.hpp"

#include <gtest/gtest.h>

namespace zintavel {
namespace {

// Every program records the same figures, and a batch stopped part-way is
// marked so the history can say it was.
TEST(BatchHistory, EntryCarriesTheFiguresAndTheStop) {
    BatchResult r;
    r.total = 5;
    r.succeeded = 3;
    r.failed = 1;
    r.total_input_bytes = 9000;
    r.total_output_bytes = 4000;
    r.elapsed_ms = 1234;
    for (const bool cancelled : {false, true}) {
        r.cancelled = cancelled;
        const storage::HistoryEntry e = batch_history_entry(r, "/in", "/in/processed", "17");
        EXPECT_EQ(e.timestamp, "17");
        EXPECT_EQ(e.input_dir, "/in");
        EXPECT_EQ(e.output_dir, "/in/processed");
        EXPECT_EQ(e.total, 5u);
        EXPECT_EQ(e.succeeded, 3u);
        EXPECT_EQ(e.failed, 1u);
        EXPECT_EQ(e.total_input_bytes, 9000u);
        EXPECT_EQ(e.total_output_bytes, 4000u);
        EXPECT_EQ(e.elapsed_ms, 1234u);
        EXPECT_EQ(e.interrupted, cancelled);
        EXPECT_FALSE(e.preset_name);
        EXPECT_TRUE(e.output_files.empty());
    }
}

}  // namespace
}  // namespace zintavel
