/*
 * Undo of processing batches is tested here. The helper batch writes files into out/ under a
 * private root and records their identities with record_outputs. undo_batch and undo_last then run
 * with a trash function, and the tests check which files move, why others are skipped, how
 * relative paths of older entries are placed, and how entries shrink to the files the trash
 * refused. The last test calls the real trash with names near the file-name length limit.
 */
#include "storage/undo.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <fstream>

#include "storage/store_io.hpp"
#include "storage/trash.hpp"
#include "test_env.hpp"

namespace zintavel::storage {
namespace {

namespace fs = std::filesystem;

class Undo : public zintavel::testing::FileTest {
  protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "zintavel-undo-XXXXXX").string();
        root_ = ::mkdtemp(tmpl.data());
    }
    void TearDown() override {
        std::error_code ec;
        // The error_code overload keeps a failed cleanup from throwing during teardown.
        fs::remove_all(root_, ec);
    }

    // A batch that wrote `names` into out/, identities recorded.
    HistoryEntry batch(const std::vector<std::string>& names) {
        // The timestamp is the current time in seconds, and every output path is absolute under
        // root_/out. record_outputs fills e.outputs, one entry per file.
        HistoryEntry e;
        e.timestamp = std::to_string(std::time(nullptr));
        e.input_dir = (root_ / "in").native();
        e.output_dir = (root_ / "out").native();
        std::vector<std::string> files;
        for (const auto& n : names) {
            write(root_ / "out" / n, "pixels of " + n);
            files.push_back((root_ / "out" / n).native());
        }
        e.total = names.size();
        record_outputs(e, files);
        return e;
    }

    // A trash that only notes what it was given.
    TrashFunction noting_trash() {
        // The trash records the path and reports success without moving anything, so the test sees
        // exactly what undo chose to trash.
        return [this](const fs::path& p) -> Result<void> {
            trashed_.push_back(p.native());
            return {};
        };
    }

    fs::path root_;
    std::vector<std::string> trashed_;
};

// Guards that undo takes back only what is still the batch's own file.
TEST_F(Undo, OnlyTheBatchsOwnFilesGoToTheTrash) {
    struct Case {
        const char* what;
        void (*change)(const fs::path&);
        std::optional<UndoSkip> skip;  // none: trashed
    };
    const Case cases[] = {
        {"untouched", [](const fs::path&) {}, std::nullopt},
        {"edited", [](const fs::path& p) { std::ofstream(p, std::ios::app) << "more"; },
         UndoSkip::Changed},
        {"touched",
         [](const fs::path& p) {
             // UTIME_OMIT keeps the access time. Only the modification time is set, to 1 second
             // after the epoch, and the content stays the same, yet undo must see the file as
             // Changed.
             struct timespec times[2] = {{0, UTIME_OMIT}, {1, 0}};
             ::utimensat(AT_FDCWD, p.c_str(), times, 0);
         },
         UndoSkip::Changed},
        {"replaced by a file",
         [](const fs::path& p) {
             // Written beside it first, so the new file cannot reuse the inode.
             std::ofstream(p.native() + ".new") << "pixels of a.webp";
             // The new file has exactly the text the batch wrote, so only its identity differs,
             // and undo must report Replaced rather than Changed.
             fs::rename(p.native() + ".new", p);
         },
         UndoSkip::Replaced},
        {"replaced by a folder",
         [](const fs::path& p) {
             fs::remove(p);
             // A folder now stands at the output's path, holding a user file, so undo must leave
             // it and report NotAFile.
             fs::create_directories(p / "user files");
             std::ofstream(p / "user files/keep.txt") << "mine";
         },
         UndoSkip::NotAFile},
        {"replaced by a link",
         [](const fs::path& p) {
             const fs::path target = p.parent_path() / "elsewhere.txt";
             std::ofstream(target) << "x";
             fs::remove(p);
             // A symbolic link also counts as NotAFile, even though it points to a regular file.
             fs::create_symlink(target, p);
         },
         UndoSkip::NotAFile},
        {"removed", [](const fs::path& p) { fs::remove(p); }, UndoSkip::Missing},
    };
    for (const Case& c : cases) {
        trashed_.clear();
        // Each case builds a fresh batch, because the previous one's out/ was removed at the end
        // of the loop.
        const HistoryEntry e = batch({"a.webp"});
        ASSERT_EQ(e.outputs.size(), 1u);
        EXPECT_TRUE(fs::path(e.output_files[0]).is_absolute());
        const fs::path file = e.output_files[0];
        c.change(file);
        const BatchUndo report = undo_batch(e, noting_trash());
        if (!c.skip) {
            EXPECT_EQ(report.moved, 1) << c.what;
            EXPECT_EQ(trashed_, std::vector<std::string>{file.native()}) << c.what;
        } else {
            EXPECT_EQ(report.moved, 0) << c.what;
            EXPECT_TRUE(trashed_.empty()) << c.what;
            ASSERT_EQ(report.skipped.size(), 1u) << c.what;
            EXPECT_EQ(report.skipped[0].why, *c.skip) << c.what;
            // The test expects left_alone to count a skipped entry only when something still sits
            // at its path: 0 for Missing, 1 for every other reason.
            EXPECT_EQ(report.left_alone(), *c.skip == UndoSkip::Missing ? 0u : 1u) << c.what;
        }
        fs::remove_all(root_ / "out");
    }
}

TEST_F(Undo, OlderEntriesArePlacedAndCheckedByTime) {
    // Relative paths were relative to the folder the batch ran in.
    struct Case {
        std::string recorded, output_dir;
        std::optional<std::string> placed;
    };
    // A recorded relative path is resolved against the output folder's parent, as in
    // "out/drop.webp" to "/home/u/proj/out/drop.webp". A bare name goes into the output folder,
    // and an absolute path stands. A path outside the output folder, one using "..", or a relative
    // output folder cannot be placed.
    const Case cases[] = {
        {"out/drop.webp", "/home/u/proj/out", "/home/u/proj/out/drop.webp"},
        {"./out/sub/x.jpg", "/home/u/out", "/home/u/out/sub/x.jpg"},
        {"drop.webp", "/home/u/out", "/home/u/out/drop.webp"},
        {"/abs/x.png", "/whatever", "/abs/x.png"},
        {"other/x.jpg", "/home/u/out", std::nullopt},
        {"../out/x.jpg", "/home/u/out", std::nullopt},
        {"out/x.jpg", "relative/out", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto got = placed_output_path(c.recorded, c.output_dir);
        EXPECT_EQ(got ? std::optional<std::string>(got->native()) : std::nullopt, c.placed)
            << c.recorded;
    }

    // Without identities, a file changed after the batch's time stays.
    HistoryEntry e = batch({"old.jpg", "edited.jpg"});
    // Without identities, undo falls back to comparing each file's modification time with the
    // batch timestamp.
    e.outputs.clear();
    e.output_files = {"out/old.jpg", "out/edited.jpg", "elsewhere/x.jpg"};
    const std::time_t now = std::time(nullptr);
    e.timestamp = std::to_string(now);
    // old.jpg is dated 60 seconds before the batch and edited.jpg 60 seconds after it.
    struct timespec before[2] = {{0, UTIME_OMIT}, {now - 60, 0}};
    struct timespec after[2] = {{0, UTIME_OMIT}, {now + 60, 0}};
    ::utimensat(AT_FDCWD, (root_ / "out/old.jpg").c_str(), before, 0);
    ::utimensat(AT_FDCWD, (root_ / "out/edited.jpg").c_str(), after, 0);
    const BatchUndo report = undo_batch(e, noting_trash());
    EXPECT_EQ(trashed_, std::vector<std::string>{(root_ / "out/old.jpg").native()});
    // Skips are listed in the order of output_files: edited.jpg as Changed, then elsewhere/x.jpg
    // as Unplaceable.
    ASSERT_EQ(report.skipped.size(), 2u);
    EXPECT_EQ(report.skipped[0].why, UndoSkip::Changed);
    EXPECT_EQ(report.skipped[1].why, UndoSkip::Unplaceable);
}

TEST_F(Undo, EntriesKeepOnlyWhatTheTrashRefused) {
    // This entry has no files but a total of 2, so its report says it had no outputs.
    const HistoryEntry none = [&] {
        HistoryEntry e = batch({});
        e.total = 2;
        return e;
    }();
    const HistoryEntry older = batch({"o1.jpg"});
    const HistoryEntry newer = batch({"n1.jpg", "n2.jpg"});
    std::vector<HistoryEntry> entries{older, none, newer};
    const TrashFunction trash = [](const fs::path& p) -> Result<void> {
        // Only n2.jpg is refused, and the refusal comes back as an I/O error with the text
        // "refused".
        if (p.filename() == "n2.jpg") return std::unexpected(ZintavelError::io_text("refused"));
        return {};
    };
    // A count of 2 takes the last two entries, none and newer, and their reports come back in that
    // same order.
    const auto reports = undo_last(entries, 2, trash);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_FALSE(reports[0].had_outputs);
    EXPECT_EQ(reports[1].moved, 1);
    ASSERT_EQ(reports[1].failed.size(), 1u);
    EXPECT_EQ(reports[1].failed[0].message, "refused");
    HistoryEntry left = newer;
    left.output_files = {newer.output_files[1]};
    left.outputs = {newer.outputs[1]};
    // The entries change in place. newer keeps only the refused n2.jpg in both output_files and
    // outputs, while older and none stay as they were.
    EXPECT_EQ(entries, (std::vector<HistoryEntry>{older, none, left}));
}

// Guards the trash of names whose information file would pass 255 bytes.
TEST_F(Undo, NamesAtTheLengthLimitGoToTheTrash) {
    // The caller's XDG_DATA_HOME is saved, pointed at root_/data so the trash lands there, and
    // restored at the end.
    const char* old = std::getenv("XDG_DATA_HOME");
    const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
    ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    // With ".trashinfo" added, a 246-byte name already needs 256 bytes. 255 is the largest name
    // length allowed.
    for (size_t length : {246u, 255u}) {
        // length - 5 'e' characters plus ".webp" make the name exactly length bytes long.
        const std::string name = std::string(length - 5, 'e') + ".webp";
        const fs::path file = root_ / "out" / name;
        write(file, "content");
        ASSERT_TRUE(move_to_trash(file)) << length;
        EXPECT_FALSE(fs::exists(file));
        size_t found = 0;
        for (const auto& entry : fs::directory_iterator(root_ / "data/Trash/info")) {
            const std::string info = read(entry.path());
            // The info file is found by its Path= line, since its own name may not match the
            // original.
            if (info.find("Path=" + file.native() + "\n") == std::string::npos) continue;
            ++found;
            EXPECT_LE(entry.path().filename().native().size(), 255u);
            // stem drops the ".trashinfo" suffix, which gives the name the file was stored under
            // in files/.
            fs::path stored = root_ / "data/Trash/files" / entry.path().stem();
            EXPECT_EQ(read(stored), "content");
        }
        EXPECT_EQ(found, 1u) << length;
    }
    if (saved)
        ::setenv("XDG_DATA_HOME", saved->c_str(), 1);
    else
        ::unsetenv("XDG_DATA_HOME");
}

}  // namespace
}  // namespace zintavel::storage
