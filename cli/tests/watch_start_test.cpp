// The handling of one new image by `watch start`, with a fake engine and
// fake user presets.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "watch_cmd.hpp"

namespace zintavel::cli {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class NewImage : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "zintavel-newimg-XXXXXX").string();
        root_ = fs::path(::mkdtemp(tmpl.data()));
        fs::create_directories(root_ / "in/sub/processed");
        fs::create_directories(root_ / "in/processed");
        fs::create_directories(root_ / "other");
        // Two watch folders: "in" uses the preset "Mine", which the fake loader knows, and "other"
        // names "Missing", which it does not, so an image in "other" is refused when its preset
        // loads. Only "in" gets processed subfolders on disk.
        state_.active = {{root_ / "in", "Mine", true, true},
                         {root_ / "other", "Missing", false, true}};
        // Images under these processed folders are expected to be ignored silently, even in deeper
        // subfolders that do not exist.
        state_.processed = {root_ / "in/processed", root_ / "other/processed"};
        Preset mine;
        mine.name = "Mine";
        mine.resize = ResizeConfig::ByWidth{640};
        // The fake loader returns the preset only for "Mine". Any other name gives a Preset error
        // whose text the first test expects to see printed.
        presets_.load = [mine](std::string_view name) -> Result<Preset> {
            if (name == "Mine") return mine;
            return std::unexpected(ZintavelError(
                ZintavelError::Preset{"Preset '" + std::string(name) + "' not found"}));
        };
        presets_.list = [mine]() -> Result<std::vector<Preset>> { return std::vector{mine}; };
        // Records each job and the first source's size at the moment of the call. The size shows
        // how much of a growing file was taken. The fake then fails with run_error_ if one is set,
        // or returns result_.
        services_.execute = [this](const ProcessingJob& job,
                                   const ProgressCallback&) -> Result<BatchResult> {
            jobs_.push_back(job);
            std::error_code ec;
            sizes_.push_back(fs::file_size(job.sources.at(0).path, ec));
            if (run_error_) return std::unexpected(*run_error_);
            return result_;
        };
        // Records the entry but always fails, so the tests can check that a history that cannot be
        // saved is never reported.
        services_.add_history = [this](HistoryEntry e, size_t,
                                       uint32_t) -> Result<storage::HistoryTrim> {
            history_.push_back(std::move(e));
            return std::unexpected(ZintavelError::io_text("history is read-only"));
        };
    }
    void TearDown() override { fs::remove_all(root_); }

    // Each call writes through a fresh Console over the same two streams. The 10 ms default poll
    // keeps the waiting short.
    void handle(const fs::path& p, std::chrono::milliseconds poll = 10ms) {
        Console console{out_, err_};
        handle_new_image(p, state_, console, services_, presets_, poll);
    }

    fs::path root_;
    WatchState state_;
    UserPresets presets_;
    BatchServices services_;
    BatchResult result_;
    std::optional<ZintavelError> run_error_;
    std::vector<ProcessingJob> jobs_;
    // One size per entry of jobs_, in the same order.
    std::vector<uintmax_t> sizes_;
    std::vector<HistoryEntry> history_;
    std::ostringstream out_, err_;
};

// Images in processed folders produce no output at all. Every other refusal prints "New image"
// first and then its reason on the error stream. None of them may start a job.
TEST_F(NewImage, SkippedOrRefusedWithoutRunning) {
    std::ofstream(root_ / "secret.jpg") << "private";
    // The link points outside the watched folder, at a file the batch must not read.
    fs::create_symlink(root_ / "secret.jpg", root_ / "in/link.jpg");
    std::ofstream(root_ / "stray.jpg") << "x";
    std::ofstream(root_ / "other/b.jpg") << "x";
    struct Case {
        fs::path path;
        std::string out, err;
    };
    const std::string link = (root_ / "in/link.jpg").string();
    const std::string stray = (root_ / "stray.jpg").string();
    const std::string other = (root_ / "other/b.jpg").string();
    const Case cases[] = {
        {root_ / "in/processed/a.jpg", "", ""},
        {root_ / "other/processed/deeper/a.jpg", "", ""},
        // Written by a batch of a recursively watched subfolder.
        {root_ / "in/sub/processed/a.jpg", "", ""},
        {root_ / "in/link.jpg", "New image: " + link + "\n",
         "  Skipped: " + link + " is not a regular file\n"},
        {root_ / "stray.jpg", "New image: " + stray + "\n",
         "  Warning: no matching watch folder for " + stray + ", skipping\n"},
        {root_ / "other/b.jpg", "New image: " + other + "\n",
         "  Preset 'Missing' not found, skipping\n"},
    };
    // Both streams are emptied before each case, so each expectation sees only that case's lines.
    for (const auto& c : cases) {
        out_.str("");
        err_.str("");
        handle(c.path);
        EXPECT_EQ(out_.str(), c.out) << c.path;
        EXPECT_EQ(err_.str(), c.err) << c.path;
    }
    EXPECT_TRUE(jobs_.empty());
    EXPECT_TRUE(history_.empty());
}

TEST_F(NewImage, OneImageBatchBesideTheImageAndItsHistoryEntry) {
    const fs::path image = root_ / "in/sub/photo.jpg";
    std::ofstream(image) << "jpeg bytes";
    result_.total = 1;
    result_.succeeded = 1;
    // The sizes are chosen so the report shows both units: 2048 bytes prints as "2.0 KB", and 1000
    // bytes stays "1000 B".
    result_.total_input_bytes = 2048;
    result_.total_output_bytes = 1000;
    result_.elapsed_ms = 12;
    result_.output_files = {(root_ / "in/sub/processed/photo.jpg").string()};
    result_.outputs = {{(root_ / "in/sub/processed/photo.jpg").string(), 1, 2, 3, 4}};
    handle(image);
    EXPECT_EQ(out_.str(), "New image: " + image.string() + "\n  Processed: 2.0 KB -> 1000 B\n");
    // A history that cannot be saved is not reported.
    EXPECT_EQ(err_.str(), "");
    ASSERT_EQ(jobs_.size(), 1u);
    // The batch runs in the image's own subfolder rather than the watch root. Its output goes to
    // that subfolder's processed folder, the one the first test ignores.
    EXPECT_EQ(jobs_[0].input_dir, root_ / "in/sub");
    EXPECT_EQ(jobs_[0].output_dir, root_ / "in/sub/processed");
    ASSERT_EQ(jobs_[0].sources.size(), 1u);
    EXPECT_EQ(jobs_[0].sources[0].path, image);
    EXPECT_TRUE(jobs_[0].resize.has_value());
    ASSERT_EQ(history_.size(), 1u);
    const HistoryEntry& h = history_[0];
    EXPECT_EQ(h.input_dir, (root_ / "in/sub").string());
    EXPECT_EQ(h.output_dir, (root_ / "in/sub/processed").string());
    EXPECT_EQ(h.preset_name, "Mine");
    // The history entry copies the batch result field by field. The failed count is 0, since
    // result_ never set it.
    EXPECT_EQ(std::tie(h.total, h.succeeded, h.failed, h.total_input_bytes, h.total_output_bytes,
                       h.elapsed_ms),
              std::make_tuple(1u, 1u, 0u, 2048u, 1000u, 12u));
    EXPECT_EQ(h.output_files, result_.output_files);
    EXPECT_EQ(h.outputs, result_.outputs);

    // The second run fails. The failure is printed, no "Processed" line appears, and no history
    // entry is added.
    run_error_ = ZintavelError(ZintavelError::Processing{"output", "disk full"});
    out_.str("");
    // Rewriting the file changes its size from 10 to 14 bytes, so it counts as changed and is
    // taken again.
    std::ofstream(image) << "new jpeg bytes";
    handle(image);
    EXPECT_EQ(out_.str(), "New image: " + image.string() + "\n");
    EXPECT_EQ(err_.str(), "  Failed: Processing error in 'output': disk full\n");
    EXPECT_EQ(history_.size(), 1u);
}

// Guards a writer that closes the file and appends later: the image is
// taken again once it changed, never twice unchanged, and a failed image
// is reported as failed.
TEST_F(NewImage, TakenAgainOnlyAfterItChanged) {
    const fs::path image = root_ / "in/two.jpg";
    std::ofstream(image) << "first half";
    result_.total = 1;
    result_.failed = 1;
    result_.errors = {
        {"two.jpg", "The file is damaged or incomplete", "Failed to load image: truncated"}};
    handle(image);
    EXPECT_EQ(out_.str(), "New image: " + image.string() + "\n");
    EXPECT_EQ(err_.str(),
              "  Failed: two.jpg - The file is damaged or incomplete (Failed to load image: "
              "truncated)\n");
    // The same unchanged file must not start a second job.
    handle(image);
    EXPECT_EQ(jobs_.size(), 1u);

    std::this_thread::sleep_for(20ms);
    // The append brings the file from 10 bytes ("first half") to 23 bytes, adding the 13 bytes of
    // " and the rest".
    std::ofstream(image, std::ios::app) << " and the rest";
    result_ = BatchResult{};
    result_.total = 1;
    result_.succeeded = 1;
    result_.total_input_bytes = 23;
    result_.total_output_bytes = 10;
    out_.str("");
    err_.str("");
    handle(image);
    EXPECT_EQ(out_.str(), "New image: " + image.string() + "\n  Processed: 23 B -> 10 B\n");
    EXPECT_EQ(jobs_.size(), 2u);
    // The fake saw all 23 bytes, so the whole appended file was taken.
    EXPECT_EQ(sizes_.back(), 23u);
}

// The writer appends every few milliseconds for several polls; a poll is
// long next to the gap between appends, so a busy machine that delays the
// writer a little does not look like a finished file. One that held the
// writer up for a whole poll made a pause the wait rightly takes as the end.
TEST_F(NewImage, WaitsUntilTheSizeStopsChanging) {
    const fs::path image = root_ / "in/growing.png";
    std::ofstream(image) << "";
    // The writer thread appends 1000 bytes about every 5 ms for 450 ms. It records the longest gap
    // between its appends.
    std::atomic<bool> done = false;
    std::atomic<uint64_t> written = 0;
    auto longest_gap = std::chrono::steady_clock::duration::zero();
    std::thread writer([&] {
        auto last = std::chrono::steady_clock::now();
        const auto until = last + 450ms;
        while (std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(5ms);
            std::ofstream(image, std::ios::app) << std::string(1000, 'x');
            written += 1000;
            const auto now = std::chrono::steady_clock::now();
            longest_gap = std::max(longest_gap, now - last);
            last = now;
        }
        done = true;
    });
    // With a 150 ms poll, handle should return only after the writer has stopped, as long as no
    // gap came close to a poll.
    handle(image, 150ms);
    const bool finished_first = done.load();
    writer.join();
    ASSERT_EQ(sizes_.size(), 1u);
    // Checked only when the writer was never held up for 120 ms or more, since such a pause is
    // taken as the end of writing.
    if (longest_gap < 120ms) {
        EXPECT_TRUE(finished_first);
        // The size seen at execute equals every byte the writer appended.
        EXPECT_EQ(sizes_[0], written.load());
    }

    // An empty file is taken after ten polls all the same.
    std::ofstream(root_ / "in/empty.png") << "";
    const auto before = std::chrono::steady_clock::now();
    // Ten polls of 20 ms each make at least 200 ms before the empty file is taken.
    handle(root_ / "in/empty.png", 20ms);
    EXPECT_GE(std::chrono::steady_clock::now() - before, 200ms);
    EXPECT_EQ(sizes_.size(), 2u);
}

}  // namespace
}  // namespace zintavel::cli
