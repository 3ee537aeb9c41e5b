// The history dialog's row texts and figures, and which folder it opens.
#include "state/texts/history_rows.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <tuple>

namespace zintavel::gtk {
namespace {

// Builds a HistoryEntry stamped "0", which is the Unix epoch. It adds one output file per
// succeeded image, so a test that wants "nothing written" must clear output_files itself.
storage::HistoryEntry entry(uint64_t total, uint64_t ok, uint64_t failed, uint64_t in, uint64_t out,
                            uint64_t ms) {
    storage::HistoryEntry e;
    e.timestamp = "0";
    e.total = total;
    e.succeeded = ok;
    e.failed = failed;
    e.total_input_bytes = in;
    e.total_output_bytes = out;
    e.elapsed_ms = ms;
    for (uint64_t i = 0; i < ok; ++i)
        e.output_files.push_back("/out/" + std::to_string(i) + ".jpg");
    return e;
}

class HistoryRows : public ::testing::Test {
  protected:
    // Pins TZ to UTC so that the expected date strings, such as "1970-01-01 00:00" for stamp "0",
    // do not shift with the machine's local zone.
    void SetUp() override { setenv("TZ", "UTC", 1); }
};

TEST_F(HistoryRows, DurationsAndSavings) {
    // Under 1000 ms the text shows whole milliseconds. Up to 59999 ms it shows seconds with one
    // decimal, so 59999 rounds to "60.0s". From 60000 ms it shows minutes and whole seconds:
    // 125400 gives "2m 5s", with 5.4 s cut to 5. There is no hour unit, so 3600000 reads "60m 0s".
    const std::vector<std::pair<uint64_t, std::string>> durations = {
        {0, "0ms"},       {999, "999ms"},   {1000, "1.0s"},    {2500, "2.5s"},
        {59999, "60.0s"}, {60000, "1m 0s"}, {125400, "2m 5s"}, {3600000, "60m 0s"},
    };
    for (const auto& [ms, text] : durations)
        EXPECT_EQ(duration_text(ms), text) << ms;
    // Savings is the share of the input that was removed: 10,000,000 to 6,500,000 is 35%. An empty
    // input gives "N/A". Growth reads as "larger" rather than a negative saving: 1000 to 1500 is
    // "50% larger", and 1,000,000 to 4,563,000 is a factor of 4.563, shown as "4.6× larger".
    const std::vector<std::tuple<uint64_t, uint64_t, std::string>> savings = {
        {10'000'000, 6'500'000, "35% saved"},
        {1000, 0, "100% saved"},
        {1000, 1000, "0% saved"},
        {0, 5, "N/A"},
        // Grown outputs once read "-356% saved".
        {1000, 1500, "50% larger"},
        {1'000'000, 4'563'000, "4.6× larger"},
    };
    for (const auto& [in, out, text] : savings)
        EXPECT_EQ(savings_text(in, out), text) << in << " -> " << out;
}

TEST_F(HistoryRows, DatesFromUnixSeconds) {
    // Stamps are decimal Unix seconds, and a leading "+" is accepted. A minus sign, an empty
    // string, a lone "+", trailing characters and a number too large to hold all fall back to
    // "Unknown date".
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"0", "1970-01-01 00:00"},
        {"1700000000", "2023-11-14 22:13"},
        {"+1700000000", "2023-11-14 22:13"},
        {"abc", "Unknown date"},
        {"-5", "Unknown date"},
        {"", "Unknown date"},
        {"+", "Unknown date"},
        {"12x", "Unknown date"},
        {"99999999999999999999999", "Unknown date"},
    };
    for (const auto& [stamp, text] : cases)
        EXPECT_EQ(history_date_text(stamp), text) << stamp;
}

TEST_F(HistoryRows, RowTextsOfAnEntry) {
    // Sizes use 1024-based units: 10,000,000 / 1,048,576 ≈ 9.54 gives "9.5 MB", and 6,500,000
    // gives "6.2 MB". Without a preset name the title falls back to "Custom workflow".
    auto e = entry(10, 8, 2, 10'000'000, 6'500'000, 2500);
    e.timestamp = "1700000000";
    auto texts = history_row_texts(e);
    EXPECT_EQ(texts.title, "Custom workflow");
    EXPECT_EQ(texts.subtitle, "2023-11-14 22:13 - 8/10 succeeded - 35% saved - 2.5s");
    EXPECT_EQ(texts.size, "9.5 MB -> 6.2 MB (35% saved)");
    EXPECT_EQ(texts.errors, "2 files failed");

    auto clean = entry(3, 3, 0, 0, 0, 999);
    // Markup characters in the preset name come through unchanged in the title text.
    clean.preset_name = "Web <Optimized> & Co";
    texts = history_row_texts(clean);
    EXPECT_EQ(texts.title, "Web <Optimized> & Co");
    EXPECT_EQ(texts.subtitle, "1970-01-01 00:00 - 3/3 succeeded - N/A - 999ms");
    EXPECT_EQ(texts.size, "0 B -> 0 B (N/A)");
    EXPECT_FALSE(texts.errors.has_value());

    // 1000 B stays in bytes, while 4600 B / 1024 ≈ 4.49 gives "4.5 KB". A single failure uses the
    // singular "file".
    texts = history_row_texts(entry(2, 1, 1, 1000, 4600, 10));
    EXPECT_EQ(texts.size, "1000 B -> 4.5 KB (4.6× larger)");
    EXPECT_EQ(texts.errors, "1 file failed");

    // Every image skipped because its output existed: nothing was written.
    auto skipped = entry(3, 3, 0, 0, 0, 40);
    // Every image counts as succeeded but no output was written. That combination is what turns
    // the subtitle into the "already exist" message instead of the "succeeded" count.
    skipped.output_files.clear();
    texts = history_row_texts(skipped);
    EXPECT_EQ(texts.subtitle,
              "1970-01-01 00:00 - Nothing processed: 3 images skipped (already exist) - 40ms");
    EXPECT_FALSE(texts.errors.has_value());

    // Cancelled after skipping its first images: the rest were never seen.
    auto cancelled = entry(5, 2, 0, 0, 0, 40);
    cancelled.output_files.clear();
    // When an interrupted run has no outputs, it keeps the plain "2/5 succeeded" form, because the
    // remaining images were never reached rather than skipped.
    cancelled.interrupted = true;
    texts = history_row_texts(cancelled);
    EXPECT_EQ(texts.subtitle, "1970-01-01 00:00 - 2/5 succeeded - N/A - 40ms");
}

TEST_F(HistoryRows, OpensOnlyTheRecordedAbsoluteFolder) {
    // Only an absolute recorded output_dir opens. Both an empty folder and the relative
    // "processed" give nullopt.
    auto e = entry(1, 1, 0, 1, 1, 1);
    // An entry without a folder must not fall back on the current folder.
    EXPECT_FALSE(history_open_folder(e).has_value());
    e.output_dir = "processed";
    EXPECT_FALSE(history_open_folder(e).has_value());
    e.output_dir = "/home/u/Pictures/processed";
    EXPECT_EQ(history_open_folder(e), std::filesystem::path("/home/u/Pictures/processed"));
}

TEST_F(HistoryRows, NewestEntryFirst) {
    // Entries are stored here with rising timestamps. The rows must put "3" first and "1" last.
    std::vector<storage::HistoryEntry> list(3);
    list[0].timestamp = "1";
    list[1].timestamp = "2";
    list[2].timestamp = "3";
    const auto rows = history_rows_order(list);
    EXPECT_EQ(rows.front().timestamp, "3");
    EXPECT_EQ(rows.back().timestamp, "1");
}

}  // namespace
}  // namespace zintavel::gtk
