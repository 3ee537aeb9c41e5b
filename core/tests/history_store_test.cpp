/*
 * Tests the history store and its JSON form: the age filter over timestamps, the exact JSON text
 * written and the errors reported on reading, refusal of files that are not regular or are too
 * large, trimming to a size limit, the trim warning text, and listing, adding, clearing, pruning
 * and locked updates. The HistoryStoreTest fixture comes from testing::ConfigHome, whose dir()
 * holds the default store's history.json, and its write and read helpers put raw text into that
 * file without going through the store. The store tests depend on that so they can plant broken,
 * blank or oversized files.
 */
#include "storage/history_store.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <set>
#include <thread>

#include "test_env.hpp"

namespace zintavel::storage {
namespace {

// Only the timestamp varies between entries, so the equality checks in these tests turn on the
// timestamp and on default field values.
HistoryEntry entry(std::string timestamp) {
    HistoryEntry e;
    e.timestamp = std::move(timestamp);
    e.input_dir = "/in";
    e.output_dir = "/out";
    return e;
}

// Returns the timestamps in order, so a single comparison checks both which entries are present
// and their order.
std::vector<std::string> stamps(const std::vector<HistoryEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries)
        out.push_back(e.timestamp);
    return out;
}

// Only stamps that read as a whole decimal number, optionally with one leading '+', that fits in
// 64 bits and is below the cutoff are dropped; every other stamp is kept.
TEST(HistoryPrune, AgeFilterKeepsUnparsableStamps) {
    const uint64_t cutoff = 1000;
    std::vector<HistoryEntry> entries;
    for (const char* t :
         {"1000", "999", "+999", "+1000", "0", "", "+", "-", "-5", " 5", "5 ", "5.0", "1e3", "abc",
          "++5", "18446744073709551615", "18446744073709551616", "00000999"})
        entries.push_back(entry(t));
    retain_recent_entries(entries, cutoff);
    // "00000999" reads as 999 and is dropped, "+1000" equals the cutoff and stays, and
    // "18446744073709551616", one past the 64-bit maximum, does not read as a number and so stays.
    EXPECT_EQ(stamps(entries), (std::vector<std::string>{
                                   "1000", "+1000", "", "+", "-", "-5", " 5", "5 ", "5.0", "1e3",
                                   "abc", "++5", "18446744073709551615", "18446744073709551616"}));

    std::vector<HistoryEntry> all = {entry("0"), entry("1")};
    // With a cutoff of 0 no stamp can fall below it, so both entries remain.
    retain_recent_entries(all, 0);
    EXPECT_EQ(all.size(), 2u);
}

// Whole seconds since the system clock's epoch, the same scale as the stamps the age filter
// compares.
uint64_t now_seconds() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                     std::chrono::system_clock::now().time_since_epoch())
                                     .count());
}

// Pins the exact text: two-space indentation, fixed field order, null for a missing preset name,
// the 64-bit maximum written in full, and interrupted and outputs written even when they hold
// defaults.
TEST(HistoryJson, WrittenExactly) {
    HistoryEntry e = entry("1700000000");
    e.preset_name = "Blog Photos";
    e.total = 2;
    e.succeeded = 1;
    e.failed = 1;
    e.total_input_bytes = 18446744073709551615u;
    e.total_output_bytes = 0;
    e.elapsed_ms = 1234;
    e.output_files = {"/out/a.jpg"};
    HistoryEntry bare = entry("x");
    EXPECT_EQ(history_to_json({e, bare}).value(), R"([
  {
    "timestamp": "1700000000",
    "input_dir": "/in",
    "output_dir": "/out",
    "preset_name": "Blog Photos",
    "total": 2,
    "succeeded": 1,
    "failed": 1,
    "total_input_bytes": 18446744073709551615,
    "total_output_bytes": 0,
    "elapsed_ms": 1234,
    "output_files": [
      "/out/a.jpg"
    ],
    "interrupted": false,
    "outputs": []
  },
  {
    "timestamp": "x",
    "input_dir": "/in",
    "output_dir": "/out",
    "preset_name": null,
    "total": 0,
    "succeeded": 0,
    "failed": 0,
    "total_input_bytes": 0,
    "total_output_bytes": 0,
    "elapsed_ms": 0,
    "output_files": [],
    "interrupted": false,
    "outputs": []
  }
])");
    // An empty history is written as "[]" on one line.
    EXPECT_EQ(history_to_json({}).value(), "[]");
}

TEST(HistoryJson, Reading) {
    const std::string counts =
        R"("total": 1, "succeeded": 1, "failed": 0, "total_input_bytes": 5, "total_output_bytes": 4, "elapsed_ms": 3)";
    const std::string base = R"({"timestamp": "1", "input_dir": "/i", "output_dir": "/o", )";
    struct Case {
        std::string in;
        std::string error;  // empty: reads
    };
    // Unknown fields such as "extra" are ignored, and the positional array form reads with 11
    // values but is refused with 10. The expected errors give exact line and column positions, so
    // any change to the reader's messages shows up here.
    const Case cases[] = {
        {"[" + base + counts + R"(, "output_files": [], "extra": {"a": 1}}])", ""},
        {"[" + base + R"("preset_name": null, )" + counts + R"(, "output_files": ["a"]}])", ""},
        {R"([["1", "/i", "/o", null, 1, 1, 0, 5, 4, 3, []]])", ""},
        {"{}", "invalid type: map, expected a sequence at line 1 column 0"},
        {"[" + base + counts + "}]", "missing field `output_files` at line 1 column 165"},
        {R"([["1", "/i", "/o", null, 1, 1, 0, 5, 4, 3]])",
         "invalid length 10, expected struct HistoryEntry with 13 elements at line 1 column 42"},
        {R"(["x"])", "invalid type: string \"x\", expected struct HistoryEntry at line 1 column 4"},
        {R"([{"total": -1}])", "invalid value: integer `-1`, expected usize at line 1 column 13"},
        {R"([{"elapsed_ms": 1.5}])",
         "invalid type: floating point `1.5`, expected u64 at line 1 column 19"},
        {R"([{"timestamp": "1", "timestamp": "2"}])",
         "duplicate field `timestamp` at line 1 column 31"},
        {"[] x", "trailing characters at line 1 column 4"},
    };
    // Every case that reads must give exactly one entry, and that entry must come back unchanged
    // after a write and a second read.
    for (const auto& c : cases) {
        const auto got = history_from_json(c.in);
        if (c.error.empty()) {
            ASSERT_TRUE(got) << c.in << ": " << got.error();
            ASSERT_EQ(got->size(), 1u);
            EXPECT_EQ(history_from_json(history_to_json(*got).value()).value(), *got);
        } else {
            ASSERT_FALSE(got) << c.in;
            EXPECT_EQ(got.error(), c.error) << c.in;
        }
    }
}

class HistoryStoreTest : public testing::ConfigHome {};

// Guards that histories written before identities and the interrupted mark
// still read, and that both survive a rewrite.
TEST(HistoryJson, LaterFieldsAreOptionalAndRoundTrip) {
    // The interrupted and outputs fields are left out of this text, so the reader must fill them
    // with false and empty.
    const auto old = history_from_json(
        R"([{"timestamp": "1", "input_dir": "/i", "output_dir": "/o", "preset_name": null,
             "total": 2, "succeeded": 1, "failed": 0, "total_input_bytes": 5,
             "total_output_bytes": 4, "elapsed_ms": 3, "output_files": ["out/a.jpg"]}])");
    ASSERT_TRUE(old) << old.error();
    EXPECT_FALSE((*old)[0].interrupted);
    EXPECT_TRUE((*old)[0].outputs.empty());

    HistoryEntry e = entry("7");
    e.interrupted = true;
    e.output_files = {"/o/a.jpg"};
    // The last value is above 2^53, so the round trip would fail if the number went through a
    // double anywhere along the way.
    e.outputs = {OutputIdentity{"/o/a.jpg", 2049, 1234567, 9876, 1700000000123456789}};
    const auto text = history_to_json({e});
    ASSERT_TRUE(text);
    EXPECT_EQ(history_from_json(*text).value(), std::vector<HistoryEntry>{e});
}

// Guards against a history that is a device, a pipe or far too large: the
// read fails at once with the file named instead of blocking or filling memory.
TEST_F(HistoryStoreTest, OnlyARegularFileOfBoundedSizeIsRead) {
    const HistoryStore store;
    std::filesystem::create_directories(dir());
    // native() gives the full path string, which the expected messages contain word for word.
    const std::string path = (dir() / "history.json").native();
    struct Case {
        const char* what;
        void (*make)(const std::string&);
        std::string error;
    };
    // Reading /dev/zero would never end, and opening a FIFO for reading blocks until a writer
    // appears, so only a check of the file type made before reading keeps these cases fast.
    const Case cases[] = {
        {"device", [](const std::string& p) { std::filesystem::create_symlink("/dev/zero", p); },
         "I/O error: " + path + " is not a regular file"},
        {"pipe", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); },
         "I/O error: " + path + " is not a regular file"},
        {"huge",
         [](const std::string& p) {
             std::ofstream f(p);
             f << "[";
             // Seeks to 512 << 20 = 536870912 and writes one byte there, so the file is one byte
             // over 512 MiB. On most filesystems it takes little real disk space.
             f.seekp(std::streamoff{512} << 20);
             f << "]";
         },
         "I/O error: " + path + " is larger than 512 MiB"},
    };
    for (const Case& c : cases) {
        c.make(path);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(store.list().error().message(), c.error) << c.what;
        // add must fail with the same message, which shows it reads the history before writing
        // anything.
        EXPECT_EQ(store.add(entry("1"), 50, 30).error().message(), c.error) << c.what;
        // Five seconds is far more than a check of the file type needs, but far less than a
        // blocked FIFO or an endless read would take.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << c.what;
        // Each case has to create its own kind of file at the same path.
        std::filesystem::remove(path);
    }
}

// A batch that wrote `files` outputs, each recorded with its identity.
HistoryEntry batch_of(std::string timestamp, size_t files) {
    HistoryEntry e = entry(std::move(timestamp));
    // Each path is unique per timestamp and index, and only the third identity field differs
    // between files.
    e.total = e.succeeded = files;
    for (size_t i = 0; i < files; ++i) {
        const std::string path = "/out/" + e.timestamp + "/image-" + std::to_string(i) + ".jpg";
        e.output_files.push_back(path);
        e.outputs.push_back(OutputIdentity{path, 2049, 1000000 + i, 123456, 1700000000123456789});
    }
    return e;
}

uint64_t file_size_of(const std::filesystem::path& p) {
    return std::filesystem::file_size(p);
}

// Guards the history that grew past what its reader takes: from then on
// every batch failed to save, and listing and undo failed. A save keeps the
// file within the limit, taking the output lists of the oldest batches
// first, then the oldest batches, says what it took, and what it leaves
// reads back. (A small limit stands for the real 64 MiB.)
TEST_F(HistoryStoreTest, SavesStayWithinTheSizeLimit) {
    // 64 << 10 = 65536 bytes.
    constexpr uint64_t kLimit = 64 << 10;
    const HistoryStore store(dir() / "history.json", kLimit);
    // About 8 KiB a batch: from the ninth on, each save takes a list or two.
    std::vector<HistoryEntry> added;
    size_t lists_taken = 0;
    // Becomes true once the untrimmed JSON of every batch added so far is over the limit, and
    // stays true from then on.
    bool over = false;
    for (int i = 0; i < 12; ++i) {
        added.push_back(batch_of("b" + std::to_string(10 + i), 40));
        over = over || history_to_json(added).value().size() > kLimit;
        // The arguments are an entry count of 50 and an age of 30 days. Stamps like "b10" do not
        // read as numbers, so the age rule never removes them and only the size limit trims here.
        const auto trim = store.add(added.back(), 50, 30);
        ASSERT_TRUE(trim) << i << ": " << trim.error().message();
        EXPECT_LE(file_size_of(store.path()), kLimit) << i;
        EXPECT_EQ(trim->entries, 0u) << i;
        // Lists are taken on exactly the saves where the full text would not fit, and never
        // earlier.
        EXPECT_EQ(trim->file_lists > 0, over) << i;
        lists_taken += trim->file_lists;
    }
    const auto listed = store.list();
    ASSERT_TRUE(listed) << listed.error().message();
    ASSERT_EQ(stamps(*listed), stamps(added));
    // The oldest lost their lists, the newest kept theirs whole, so undo
    // still takes them back.
    for (size_t i = 0; i < added.size(); ++i) {
        SCOPED_TRACE(i);
        // Lists go oldest first, so the first lists_taken entries are exactly the ones without
        // lists.
        if (i < lists_taken) {
            EXPECT_TRUE((*listed)[i].output_files.empty());
            EXPECT_TRUE((*listed)[i].outputs.empty());
            HistoryEntry bare = added[i];
            bare.output_files.clear();
            bare.outputs.clear();
            EXPECT_EQ((*listed)[i], bare);
        } else {
            EXPECT_EQ((*listed)[i], added[i]);
        }
    }
    EXPECT_GE(lists_taken, 3u);

    // A batch larger than the limit alone keeps its entry without its list.
    const auto big = store.add(batch_of("huge", 400), 50, 30);
    ASSERT_TRUE(big) << big.error().message();
    // The fields are file lists, then entries. With lists_taken = 4, the result is 12 - 4 + 1 = 9:
    // every list still left, including the new batch's own, is taken and no entry is removed.
    EXPECT_EQ(*big, (HistoryTrim{added.size() - lists_taken + 1, 0}));
    EXPECT_LE(file_size_of(store.path()), kLimit);
    HistoryEntry listless = batch_of("huge", 400);
    listless.output_files.clear();
    listless.outputs.clear();
    EXPECT_EQ(store.list().value().back(), listless);

    // Once no list is left, the oldest entries go.
    const HistoryStore tiny(dir() / "tiny.json", 1024);
    std::vector<HistoryTrim> trims;
    for (int i = 0; i < 6; ++i) {
        const auto trim = tiny.add(batch_of("t" + std::to_string(i), 1), 50, 30);
        ASSERT_TRUE(trim) << trim.error().message();
        EXPECT_LE(file_size_of(tiny.path()), 1024u);
        trims.push_back(*trim);
    }
    const auto kept = tiny.list();
    ASSERT_TRUE(kept) << kept.error().message();
    ASSERT_FALSE(kept->empty());
    // The newest entry comes through whole, with its list.
    EXPECT_EQ(kept->back(), batch_of("t5", 1));
    size_t removed = 0;
    for (const auto& t : trims)
        removed += t.entries;
    // Each of the six additions is either still listed or counted as removed in a trim.
    EXPECT_EQ(kept->size() + removed, 6u);
    EXPECT_GT(removed, 0u);
}

// Guards the histories older versions let grow past the limit: they read
// (up to eight times the limit), and the next save brings them within it.
TEST_F(HistoryStoreTest, AnOversizedHistoryReadsAndIsCutDownByTheNextSave) {
    constexpr uint64_t kLimit = 64 << 10;
    const HistoryStore store(dir() / "history.json", kLimit);
    std::vector<HistoryEntry> old;
    for (int i = 0; i < 20; ++i)
        old.push_back(batch_of("o" + std::to_string(10 + i), 40));
    std::filesystem::create_directories(dir());
    // Written straight to the file, bypassing the store's own size limit.
    write(store.path(), history_to_json(old).value());
    // More than twice the limit, so the reader must accept files that exceed the save limit.
    ASSERT_GT(file_size_of(store.path()), 2 * kLimit);
    EXPECT_EQ(store.list().value(), old);

    // Undo's rewrite, a plain rewrite and an addition all land within it.
    ASSERT_TRUE(store.update([](std::vector<HistoryEntry>& entries) {
        entries.pop_back();
        return true;
    }));
    EXPECT_LE(file_size_of(store.path()), kLimit);
    EXPECT_EQ(store.list().value().back(), old[18]);
    // write_all trims too, and the newest entry keeps its place at the end.
    ASSERT_TRUE(store.write_all(old));
    EXPECT_LE(file_size_of(store.path()), kLimit);
    EXPECT_EQ(store.list().value().back(), old.back());

    write(store.path(), history_to_json(old).value());
    const auto trim = store.add(batch_of("new", 40), 50, 30);
    ASSERT_TRUE(trim) << trim.error().message();
    // Twenty batches of about 8 KiB each mean well over ten lists have to go before the file fits
    // in 64 KiB.
    EXPECT_GT(trim->file_lists, 10u);
    EXPECT_LE(file_size_of(store.path()), kLimit);
    EXPECT_EQ(store.list().value().back(), batch_of("new", 40));
}

TEST(HistoryTrim, Warning) {
    const std::string head =
        "the history (history.json) reached its size limit (64.0 MB): to keep it readable, ";
    // The fields are file lists, then entries. Removed entries are named first and the lost lists
    // follow as "more", with singular and plural wording both pinned.
    const std::pair<HistoryTrim, std::string> cases[] = {
        {{0, 0}, ""},
        {{1, 0},
         head + "the oldest batch lost its list of output files, so it can no longer be undone"},
        {{3, 0},
         head + "the 3 oldest batches lost their lists of output files, so they can no longer be "
                "undone"},
        {{0, 1}, head + "the oldest batch was removed from it"},
        {{0, 4}, head + "the 4 oldest batches were removed from it"},
        {{1, 2},
         head + "the 2 oldest batches were removed from it and 1 more batch lost its list of "
                "output files, so it can no longer be undone"},
        {{5, 1},
         head + "the oldest batch was removed from it and 5 more batches lost their lists of "
                "output files, so they can no longer be undone"},
    };
    for (const auto& [trim, text] : cases)
        EXPECT_EQ(trim.warning(), text) << trim.file_lists << " " << trim.entries;
    // The limit is printed with one decimal and a unit that follows its size: 64 << 10 prints as
    // 64.0 KB, while the default prints as 64.0 MB.
    EXPECT_TRUE((HistoryTrim{1, 0})
                    .warning(64 << 10)
                    .starts_with("the history (history.json) reached its size limit (64.0 KB):"));
}

TEST_F(HistoryStoreTest, ListAddAndClear) {
    const HistoryStore store;
    EXPECT_EQ(store.path(), dir() / "history.json");
    EXPECT_TRUE(store.list().value().empty());
    // Pruning a missing history succeeds without creating the folder.
    ASSERT_TRUE(store.prune(50, 30));
    EXPECT_FALSE(std::filesystem::exists(dir()));

    // A current stamp, so the 30-day age rule keeps it.
    const std::string now = std::to_string(now_seconds());
    ASSERT_TRUE(store.add(entry(now), 50, 30));
    EXPECT_EQ(store.list().value(), std::vector<HistoryEntry>{entry(now)});

    // Whitespace, including a no-break space and an ideographic space, and an empty array all read
    // as an empty history.
    for (const char* blank : {"", " \n\t\r\n", "\u00a0\u3000", "[]", " [ ] \n"}) {
        write(store.path(), blank);
        EXPECT_TRUE(store.list().value().empty()) << blank;
    }

    write(store.path(), "{}");
    EXPECT_EQ(store.list().error().message(),
              "Configuration error: invalid type: map, expected a sequence at line 1 column 0");
    // A broken file stops add but not clear.
    EXPECT_TRUE(store.add(entry(now), 50, 30).error().is<ZintavelError::Config>());
    EXPECT_EQ(read(store.path()), "{}");
    // clear does not read the old content, so it still works on a broken file.
    ASSERT_TRUE(store.clear());
    EXPECT_EQ(read(store.path()), "[]");

    // A lone 0xFF byte is not valid UTF-8, and it is reported as an I/O error rather than a
    // configuration error.
    write(store.path(), "[\"\xff\"]");
    EXPECT_TRUE(store.list().error().is<ZintavelError::Io>());
    std::filesystem::remove(store.path());
    std::filesystem::create_directory(store.path());
    // A directory at the path gives the operating system's own message, number included.
    EXPECT_EQ(store.list().error().message(), "I/O error: Is a directory (os error 21)");
}

TEST_F(HistoryStoreTest, PruneByAge) {
    const HistoryStore store;
    const uint64_t now = now_seconds();
    // The age is counted in days of 86400 seconds.
    const uint64_t cutoff = now - 30 * 86400;
    const std::vector<std::string> all = {std::to_string(cutoff - 1),
                                          "+" + std::to_string(cutoff - 1),
                                          std::to_string(cutoff + 60),
                                          "",
                                          "abc",
                                          "-5",
                                          "1.5",
                                          "1e3",
                                          "99999999999999999999",
                                          std::to_string(now + 100)};
    std::vector<HistoryEntry> entries;
    for (const auto& t : all)
        entries.push_back(entry(t));
    ASSERT_TRUE(store.write_all(entries));

    // The largest 32-bit day count goes back further than the clock does, so nothing is removed.
    ASSERT_TRUE(store.prune(100, 4294967295u));
    EXPECT_EQ(stamps(store.list().value()), all);

    // With 30 days, only the two stamps one second before the cutoff go; the stamp 60 seconds
    // after it, the unreadable stamps and the future stamp all stay.
    ASSERT_TRUE(store.prune(100, 30));
    auto kept = std::vector<std::string>(all.begin() + 2, all.end());
    EXPECT_EQ(stamps(store.list().value()), kept);

    // Age 0 removes every parsable stamp older than the current second.
    ASSERT_TRUE(store.prune(100, 0));
    kept.erase(kept.begin());
    EXPECT_EQ(stamps(store.list().value()), kept);
}

TEST_F(HistoryStoreTest, PruneByCount) {
    const HistoryStore store;
    std::vector<HistoryEntry> entries;
    for (int i = 0; i < 50; ++i)
        entries.push_back(entry("x" + std::to_string(i)));
    ASSERT_TRUE(store.write_all(entries));
    // The 51st addition drops the oldest entry.
    ASSERT_TRUE(store.add(entry("new"), 50, 30));
    const auto listed = store.list().value();
    ASSERT_EQ(listed.size(), 50u);
    EXPECT_EQ(listed.front().timestamp, "x1");
    EXPECT_EQ(listed.back().timestamp, "new");

    // A count of 0 empties the history, and it is written as "[]".
    ASSERT_TRUE(store.prune(0, 30));
    EXPECT_EQ(read(store.path()), "[]");
    // An empty history is not rewritten.
    std::filesystem::remove(store.path());
    // Whitespace reads as empty, and pruning an empty history does not rewrite the file.
    write(store.path(), " ");
    ASSERT_TRUE(store.prune(0, 30));
    EXPECT_EQ(read(store.path()), " ");
}

TEST_F(HistoryStoreTest, UpdateRewritesUnderTheLock) {
    const HistoryStore store;
    ASSERT_TRUE(store.write_all({entry("a"), entry("b"), entry("c")}));
    ASSERT_TRUE(store.update([](std::vector<HistoryEntry>& entries) {
        entries.erase(entries.begin() + 1);
        return true;
    }));
    EXPECT_EQ(stamps(store.list().value()), (std::vector<std::string>{"a", "c"}));
    // The store cannot read this as a history, so update fails before the callback can change
    // anything, and the file keeps its text.
    write(store.path(), "[1]");
    EXPECT_FALSE(store.update([](auto&) { return true; }));
    EXPECT_EQ(read(store.path()), "[1]");
}

// Guards against lost updates: several processes adding at once must all
// find their entries in the file afterwards.
TEST_F(HistoryStoreTest, ConcurrentAddsFromProcessesAllSurvive) {
    constexpr int kProcesses = 6;
    constexpr int kAdds = 15;
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // Each child opens its own store, so only the lock on the file, not shared memory, keeps
        // the adds apart.
        if (pid == 0) {
            const HistoryStore store;
            int failures = 0;
            for (int i = 0; i < kAdds; ++i)
                if (!store.add(entry("p" + std::to_string(p * 1000 + i)), 1000, 30)) ++failures;
            ::_exit(failures);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const auto listed = HistoryStore().list().value();
    std::set<std::string> seen;
    for (const auto& e : listed)
        seen.insert(e.timestamp);
    // A lost update would make the count fall short, and a doubled write would make the set of
    // stamps smaller than the list.
    EXPECT_EQ(listed.size(), static_cast<size_t>(kProcesses * kAdds));
    EXPECT_EQ(seen.size(), static_cast<size_t>(kProcesses * kAdds));
}

TEST_F(HistoryStoreTest, ConcurrentAddsFromThreadsAllSurvive) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            // Every thread has its own store object, so the adds must stay serialised across
            // separate objects within one process.
            const HistoryStore store;
            for (int i = 0; i < 10; ++i)
                EXPECT_TRUE(store.add(entry("t" + std::to_string(t * 100 + i)), 1000, 30));
        });
    for (auto& t : threads)
        t.join();
    // 4 threads × 10 adds, with none lost.
    EXPECT_EQ(HistoryStore().list().value().size(), 40u);
}

}  // namespace
}  // namespace zintavel::storage
