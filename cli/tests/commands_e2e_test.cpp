// `preset`, `history` and `undo` through the built program.
#include <algorithm>

#include "e2e_home.hpp"
#include "records/preset.hpp"
#include "storage/file_lock.hpp"
#include "storage/history_store.hpp"
#include "storage/preset_store.hpp"
#include "storage/undo.hpp"

namespace zintavel {
namespace {

namespace fs = std::filesystem;
using storage::HistoryEntry;
using testing::Ran;

class Commands : public testing::ScratchHome {
  protected:
    // Opens the same history file the program reads; tests seed it with write_all and check what
    // undo left behind with list.
    storage::HistoryStore history() const {
        return storage::HistoryStore(config_dir() / "history.json");
    }
    storage::PresetStore presets() const { return storage::PresetStore(config_dir() / "presets"); }

    // Expected text of "preset list" when no user preset exists: a header, then one indented "name
    // - description" line per built-in, in the order all_builtins returns them. The later list
    // check appends the user section to this string.
    static std::string builtin_section() {
        std::string s = "Built-in presets:\n";
        for (const Preset& p : Preset::all_builtins())
            s += "  " + p.name + " - " + p.description + "\n";
        return s;
    }

    // A batch whose output files are created in work/<name>/.
    HistoryEntry batch(const std::string& name, const std::vector<std::string>& files,
                       const std::vector<std::string>& missing = {}) {
        HistoryEntry e;
        // A fixed stamp keeps printed batch times stable; the undo test expects it shown as
        // 2023-11-14 22:13:20 UTC.
        e.timestamp = "1700000000";
        e.input_dir = "/photos/" + name;
        e.output_dir = (work() / name).string();
        // The total counts missing names too, so batch("c", {"c1.jpg"}, {"c2.jpg"}) reports 2
        // images though only one file exists.
        e.total = files.size() + missing.size();
        e.succeeded = e.total;
        // The folder is made even when no files are given, so an empty batch still has a real
        // output folder.
        fs::create_directories(work() / name);
        for (const auto& f : files) {
            // The content is the batch name plus the file name, for example "aa1.jpg", so no two
            // outputs are identical.
            std::ofstream(work() / name / f) << name << f;
            e.output_files.push_back((work() / name / f).string());
        }
        // Missing names are recorded as outputs but never written, which lets a test check that
        // undo passes over files already gone.
        for (const auto& f : missing)
            e.output_files.push_back((work() / name / f).string());
        // record_outputs gets a fresh copy of the list rather than the vector the entry holds.
        storage::record_outputs(e, std::vector<std::string>(e.output_files));
        return e;
    }

    // trash_files is Trash/files under the scratch XDG_DATA_HOME, so a trashed file is looked for
    // there under its own name.
    bool trashed(const std::string& file_name) const {
        return fs::exists(trash_files() / file_name);
    }
};

TEST_F(Commands, PresetRoundTripsAndRefusals) {
    Ran list = run({"preset", "list"});
    EXPECT_EQ(list.status, 0);
    EXPECT_EQ(list.out, builtin_section());

    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out, err;
    };
    // The cases run in order and depend on each other: Blog2 is created, exported, deleted and
    // imported again, and web.json is written before it is imported. Built-in names match in any
    // case ("blog photos", "BLOG PHOTOS"). Export echoes the name as typed, while import reports
    // the stored name. "gone/web.json" fails because work/gone does not exist.
    const Case cases[] = {
        {{"preset", "create", "blog photos"},
         1,
         "",
         "Cannot create preset 'blog photos': conflicts with a built-in preset name\n"},
        {{"preset", "create", "Blog2", "--description", "Mine"}, 0, "Created preset 'Blog2'\n", ""},
        {{"preset", "delete", "BLOG PHOTOS"},
         1,
         "",
         "Cannot delete built-in preset 'BLOG PHOTOS'\n"},
        {{"preset", "delete", "Nope"},
         1,
         "",
         "Failed to delete preset 'Nope': Preset error: Preset 'Nope' not found\n"},
        {{"preset", "export", "Nope", "-o", "x.json"},
         1,
         "",
         "Preset 'Nope' not found. Use 'zintavel preset list' to see available presets.\n"},
        {{"preset", "export", "web optimization", "-o", "gone/web.json"},
         1,
         "",
         "Failed to export preset: I/O error: No such file or directory (os error 2)\n"},
        {{"preset", "import", "gone.json"},
         1,
         "",
         "Failed to import preset: I/O error: No such file or directory (os error 2)\n"},
        {{"preset", "export", "web optimization", "-o", "web.json"},
         0,
         "Exported 'web optimization' to 'web.json'\n",
         ""},
        {{"preset", "export", "blog2", "-o", "blog2.json"},
         0,
         "Exported 'blog2' to 'blog2.json'\n",
         ""},
        {{"preset", "delete", "Blog2"}, 0, "Deleted preset 'Blog2'\n", ""},
        {{"preset", "import", "blog2.json"}, 0, "Imported preset 'Blog2'\n", ""},
        {{"preset", "import", "web.json"}, 0, "Imported preset 'Web Optimization'\n", ""},
    };
    for (const auto& c : cases) {
        Ran r = run(c.args);
        // Every case has at least three arguments, so args[1] and args[2] always exist to name the
        // failing case.
        EXPECT_EQ(r.status, c.status) << c.args[1] << " " << c.args[2];
        EXPECT_EQ(r.out, c.out) << c.args[1] << " " << c.args[2];
        EXPECT_EQ(r.err, c.err) << c.args[1] << " " << c.args[2];
    }

    // Both came back whole: the empty preset and every operation of the
    // built-in one, now as user presets.
    Preset blog2;
    // Only name, description and is_custom are set, so the round trip must keep an otherwise
    // default preset unchanged.
    blog2.name = "Blog2";
    blog2.description = "Mine";
    blog2.is_custom = true;
    EXPECT_EQ(presets().load("Blog2"), blog2);
    // The imported built-in must equal the original in every field except is_custom, which is now
    // true.
    Preset web = Preset::builtin_web_optimization();
    web.is_custom = true;
    EXPECT_EQ(presets().load("Web Optimization"), web);

    // User presets follow the built-ins after a blank line, Blog2 before Web Optimization.
    list = run({"preset", "list"});
    EXPECT_EQ(list.out, builtin_section() +
                            "\nUser presets:\n  Blog2 - Mine\n  Web Optimization - " +
                            web.description + "\n");

    // A folder named like a preset file makes import fail with the system's error and status 1.
    fs::create_directories(work() / "dir.json");
    Ran bad = run({"preset", "import", "dir.json"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.err, "Failed to import preset: I/O error: Is a directory (os error 21)\n");
}

TEST_F(Commands, HistoryListsNewestFirstWithDurations) {
    Ran empty = run({"history"});
    EXPECT_EQ(empty.status, 0);
    EXPECT_EQ(empty.out, "No processing history yet.\n");

    std::vector<HistoryEntry> entries(3);
    // Each row holds the stamp text, elapsed milliseconds, succeeded and total. "0" and "+86400"
    // print as UTC dates a day apart, while "abc" is shown as it stands. 999 ms prints as "999ms".
    // 59999 ms is 59.999 s, which prints as "60.0s" with one decimal. 125500 ms is 125.5 s, which
    // prints as "2m 5s".
    const std::tuple<const char*, uint64_t, uint64_t, uint64_t> rows[] = {
        {"0", 999, 3, 4}, {"+86400", 59999, 4, 4}, {"abc", 125500, 0, 1}};
    for (size_t i = 0; i < 3; ++i) {
        auto [stamp, ms, ok, total] = rows[i];
        entries[i].timestamp = stamp;
        entries[i].input_dir = "/in" + std::to_string(i);
        entries[i].output_dir = "/out" + std::to_string(i);
        entries[i].elapsed_ms = ms;
        entries[i].succeeded = ok;
        entries[i].total = total;
    }
    ASSERT_TRUE(history().write_all(entries));
    Ran r = run({"history"});
    EXPECT_EQ(r.status, 0);
    // Entries are listed newest first and numbered by their position in the file, so the last
    // stored entry is 3.
    EXPECT_EQ(r.out,
              "3. [abc] /in2 -> /out2 (0/1 succeeded, 2m 5s)\n"
              "2. [1970-01-02 00:00:00 UTC] /in1 -> /out1 (4/4 succeeded, 60.0s)\n"
              "1. [1970-01-01 00:00:00 UTC] /in0 -> /out0 (3/4 succeeded, 999ms)\n");

    // This is valid JSON, but an object rather than a list, so both history and undo must fail
    // reading it with the same message and status 1.
    std::ofstream(config_dir() / "history.json") << "{}";
    for (const char* cmd : {"history", "undo"}) {
        Ran broken = run({cmd});
        EXPECT_EQ(broken.status, 1);
        EXPECT_EQ(broken.err,
                  "Failed to read history: Configuration error: invalid type: map, expected a "
                  "sequence at line 1 column 0\n")
            << cmd;
    }
}

TEST_F(Commands, UndoTrashesTheNewestBatches) {
    // Zero batches is refused with status 1. With no history at all, undo succeeds and says there
    // is nothing to undo.
    Ran zero = run({"undo", "--last", "0"});
    EXPECT_EQ(zero.status, 1);
    EXPECT_EQ(zero.err, "Must undo at least 1 batch\n");
    Ran none = run({"undo"});
    EXPECT_EQ(none.status, 0);
    EXPECT_EQ(none.out, "No processing history to undo.\n");

    const HistoryEntry a = batch("a", {"a1.jpg", "a2.jpg"});
    // b records no output files but claims 2 images. Undo reports it by its time and leaves it in
    // history.
    HistoryEntry b = batch("b", {});
    b.total = 2;
    const HistoryEntry c = batch("c", {"c1.jpg"}, {"c2.jpg"});
    ASSERT_TRUE(history().write_all({a, b, c}));

    // The newest batch; its missing file is passed over.
    Ran one = run({"undo"});
    EXPECT_EQ(one.status, 0);
    EXPECT_EQ(one.out, "Undoing batch: 2 images from /photos/c\n1 files moved to trash\n");
    EXPECT_EQ(one.err, "");
    EXPECT_FALSE(fs::exists(work() / "c/c1.jpg"));
    EXPECT_TRUE(trashed("c1.jpg"));
    EXPECT_EQ(history().list(), (std::vector<HistoryEntry>{a, b}));

    // Asking for 5 of the 2 left warns on stderr and still processes both. Only a's two files are
    // counted; b is reported and kept.
    Ran more = run({"undo", "--last", "5"});
    EXPECT_EQ(more.status, 0);
    EXPECT_EQ(more.err, "Warning: requested 5 batches but only 2 available\n");
    EXPECT_EQ(more.out,
              "Undoing batch: 2 images from /photos/a\n"
              "Batch from 2023-11-14 22:13:20 UTC has no recorded output files - cannot undo\n"
              "2 files moved to trash\n");
    EXPECT_TRUE(trashed("a1.jpg") && trashed("a2.jpg"));
    EXPECT_EQ(history().list(), (std::vector<HistoryEntry>{b}));
}

// Guards names whose trash information file would pass the name limit: they
// go to the trash under a shorter name.
TEST_F(Commands, UndoTrashesNamesAtTheLengthLimit) {
    // The name is 254 characters: short enough for a file, but too long once the trash information
    // file's suffix is added.
    const std::string long_name = std::string(250, 'x') + ".jpg";
    HistoryEntry d = batch("d", {"d1.jpg", long_name});
    // This batch's only output was never written. It is still undone and removed from history,
    // unlike b in the previous test, which had no recorded outputs at all.
    HistoryEntry gone = batch("gone", {}, {"g1.jpg"});
    ASSERT_TRUE(history().write_all({gone, d}));
    Ran r = run({"undo", "--last", "2"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "Undoing batch: 1 images from /photos/gone\n"
              "Undoing batch: 2 images from /photos/d\n"
              "2 files moved to trash\n");
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(trashed("d1.jpg"));
    // The long file is only checked as gone from work, because the shorter name it gets in the
    // trash is not predicted.
    EXPECT_FALSE(fs::exists(work() / "d" / long_name));
    EXPECT_EQ(history().list().value(), std::vector<HistoryEntry>{});
}

TEST_F(Commands, UndoKeepsABatchRecordedWhileItWaits) {
    const HistoryEntry a = batch("a", {"a1.jpg"});
    const HistoryEntry b = batch("b", {"b1.jpg"});
    ASSERT_TRUE(history().write_all({a, b}));
    // The test holds the history lock, starts undo, and waits 500 ms so that undo is blocked on
    // the lock. It then rewrites history to add late, and releases the lock at the end of the
    // block. Undo must read history only after taking the lock, so it undoes late, not b.
    pid_t pid = 0;
    // late's file exists on disk before the lock is taken, but it is not recorded until the
    // rewrite under the lock.
    const HistoryEntry late = batch("late", {"l1.jpg"});
    {
        auto lock = storage::FileLock::acquire(config_dir() / "history.lock");
        ASSERT_TRUE(lock);
        pid = spawn({"undo"});
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        // Another program records a batch while undo waits for the lock.
        auto text = storage::history_to_json({a, b, late});
        ASSERT_TRUE(text);
        std::ofstream(config_dir() / "history.json") << *text;
    }
    // The spawned undo can finish only after the block above released the lock.
    Ran r = finish(pid);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Undoing batch: 1 images from /photos/late\n1 files moved to trash\n");
    EXPECT_TRUE(trashed("l1.jpg"));
    // b was the newest batch when undo started waiting, yet it stays untouched.
    EXPECT_TRUE(fs::exists(work() / "b/b1.jpg"));
    EXPECT_EQ(history().list(), (std::vector<HistoryEntry>{a, b}));
}

}  // namespace
}  // namespace zintavel
