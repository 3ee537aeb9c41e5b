#include "engine/executor.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "base/text.hpp"
#include "encoder_test_util.hpp"
#include "engine/batch_schedule.hpp"
#include "engine/image_task.hpp"
#include "image/codecs/codecs.hpp"
#include "image/encoder.hpp"
#include "image/loader.hpp"
#include "image/memory_budget.hpp"
#include "storage/undo.hpp"

namespace zintavel {
namespace {

namespace fs = std::filesystem;

class Executor : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "zintavel-exec-XXXXXX").string();
        dir_ = ::mkdtemp(tmpl.data());
        job_.input_dir = dir_ / "in";
        job_.output_dir = dir_ / "out";
        fs::create_directories(job_.input_dir);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Adds `count` small PNG sources (plus `missing` ones that fail to load).
    void add_sources(int count, int missing = 0, const std::string& stem = "img") {
        auto img = Image::allocate(8, 6, PixelLayout::Rgb8);
        std::memset(img->data(), 120, img->size_bytes());
        for (int i = 0; i < count; ++i) {
            const fs::path p = job_.input_dir / (stem + std::to_string(i) + ".png");
            ASSERT_TRUE(OutputEncoder().encode_to_file(*img, p, ImageFormat::Png, std::nullopt));
            job_.sources.push_back(ImageSource::from_path(p));
        }
        for (int i = 0; i < missing; ++i)
            job_.sources.push_back(
                ImageSource::from_path(job_.input_dir / ("gone" + std::to_string(i) + ".png")));
    }

    fs::path dir_;
    ProcessingJob job_;
};

TEST_F(Executor, EmptyJobReturnsAtOnce) {
    for (size_t threads : {1u, 4u}) {
        PipelineExecutor ex;
        ex.thread_count = threads;
        int calls = 0;
        auto r = ex.execute(job_, [&](ProgressUpdate) { ++calls; });
        ASSERT_TRUE(r);
        EXPECT_EQ(r->total, 0u);
        EXPECT_EQ(r->elapsed_ms, 0u);
        EXPECT_EQ(calls, 0);
    }
}

TEST_F(Executor, OneByOneReportsBeforeEachImage) {
    add_sources(2, 1);
    PipelineExecutor ex;
    ex.thread_count = 1;
    std::vector<ProgressUpdate> seen;
    auto r = ex.execute(job_, [&](ProgressUpdate u) { seen.push_back(u); });
    ASSERT_TRUE(r);
    ASSERT_EQ(seen.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(seen[i].current, i + 1);
        EXPECT_EQ(seen[i].total, 3u);
        EXPECT_EQ(seen[i].succeeded + seen[i].failed, i);
    }
    EXPECT_EQ(seen[2].file_name, "gone0.png");
    EXPECT_EQ(r->succeeded, 2u);
    EXPECT_EQ(r->failed, 1u);
    ASSERT_EQ(r->errors.size(), 1u);
    EXPECT_EQ(r->errors[0].file_name, "gone0.png");
    EXPECT_EQ(r->errors[0].problem, "The file or folder no longer exists");
    // The last image's failure has no update after it: only the result has it.
    for (const auto& u : seen)
        EXPECT_FALSE(u.failure);
    EXPECT_EQ(r->output_files.size(), 2u);
    EXPECT_GT(r->total_output_bytes, 0u);
}

TEST_F(Executor, PoolReportsAfterEachImageWithCounts) {
    add_sources(5, 2);
    PipelineExecutor ex;
    ex.thread_count = 4;
    std::vector<ProgressUpdate> seen;
    const auto caller = std::this_thread::get_id();
    bool on_caller = true;
    auto r = ex.execute(job_, [&](ProgressUpdate u) {
        on_caller = on_caller && std::this_thread::get_id() == caller;
        seen.push_back(u);
    });
    ASSERT_TRUE(r);
    EXPECT_TRUE(on_caller);
    ASSERT_EQ(seen.size(), 7u);
    std::set<size_t> currents;
    for (const auto& u : seen)
        currents.insert(u.current);
    EXPECT_EQ(currents, (std::set<size_t>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(r->succeeded, 5u);
    EXPECT_EQ(r->failed, 2u);
    EXPECT_EQ(r->errors.size(), 2u);
    EXPECT_FALSE(r->cancelled);
    // Each update names its own image's failure, so a log can say which failed.
    size_t failures = 0;
    for (const auto& u : seen) {
        if (!u.failure) continue;
        ++failures;
        EXPECT_EQ(u.failure->file_name, u.file_name);
        EXPECT_EQ(u.failure->problem, "The file or folder no longer exists");
    }
    EXPECT_EQ(failures, 2u);
}

// Per-image warnings used to go straight to standard error from the engine,
// where the desktop program never sees them: they must arrive as data only.
TEST_F(Executor, WarningsArriveInUpdatesAndResultNotOnStandardError) {
    add_sources(3);
    job_.metadata = MetadataConfig::KeepAll{};
    job_.convert = ConvertConfig::SingleFormat{ImageFormat::Gif};
    const auto message = [&](int i) {
        return "metadata cannot be preserved for gif format (" +
               display_path(job_.output_dir / ("img" + std::to_string(i) + ".gif")) + ")";
    };
    for (size_t threads : {1u, 3u}) {
        fs::remove_all(job_.output_dir);
        PipelineExecutor ex;
        ex.thread_count = threads;
        std::vector<ProgressUpdate> seen;
        ::testing::internal::CaptureStderr();
        auto r = ex.execute(job_, [&](ProgressUpdate u) { seen.push_back(u); });
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << threads;
        ASSERT_TRUE(r);
        ASSERT_EQ(seen.size(), 3u);
        std::set<std::pair<std::string, std::string>> want;
        for (int i = 0; i < 3; ++i)
            want.emplace("img" + std::to_string(i) + ".png", message(i));
        EXPECT_EQ(std::set(r->warnings.begin(), r->warnings.end()), want) << threads;
        EXPECT_EQ(r->warnings.size(), 3u);
        // Updates deliver the result's warnings in its order: all of them
        // with workers, all but the last image's one by one.
        std::vector<std::pair<std::string, std::string>> delivered;
        for (const auto& u : seen) {
            if (threads > 1 && !u.warnings.empty()) {
                EXPECT_EQ(u.warnings.size(), 1u);
                EXPECT_EQ(u.warnings[0].first, u.file_name);
            }
            delivered.insert(delivered.end(), u.warnings.begin(), u.warnings.end());
        }
        const size_t undelivered = threads > 1 ? 0 : 1;
        ASSERT_EQ(delivered.size() + undelivered, r->warnings.size()) << threads;
        EXPECT_TRUE(std::equal(delivered.begin(), delivered.end(), r->warnings.begin()));
        if (threads == 1) {
            EXPECT_TRUE(seen[0].warnings.empty());
            EXPECT_EQ(seen[1].warnings, (decltype(delivered){{"img0.png", message(0)}}));
        }
    }
}

TEST_F(Executor, CancelBeforeStart) {
    add_sources(3);
    for (size_t threads : {1u, 3u}) {
        PipelineExecutor ex;
        ex.thread_count = threads;
        ex.cancel->store(true);
        int calls = 0;
        auto r = ex.execute(job_, [&](ProgressUpdate) { ++calls; });
        ASSERT_TRUE(r);
        EXPECT_TRUE(r->cancelled);
        EXPECT_EQ(r->succeeded + r->failed, 0u);
        EXPECT_EQ(calls, 0);
    }
    EXPECT_FALSE(fs::exists(job_.output_dir));
}

// Guards that a cancel returns while images are still encoding: they are
// abandoned, write nothing under a final name and leave no temporary file,
// their workers end on their own, and what was named earlier is listed with
// the identity of the file written.
TEST_F(Executor, CancelAbandonsImagesStillEncoding) {
    // Noise is slow to encode as AVIF.
    auto noise = Image::allocate(1200, 900, PixelLayout::Rgb8);
    uint32_t state = 1;
    for (size_t i = 0; i < noise->size_bytes(); ++i) {
        state = state * 1664525u + 1013904223u;
        noise->data()[i] = static_cast<uint8_t>(state >> 24);
    }
    for (int i = 0; i < 3; ++i) {
        const fs::path p = job_.input_dir / ("noise" + std::to_string(i) + ".png");
        ASSERT_TRUE(OutputEncoder().encode_to_file(*noise, p, ImageFormat::Png, std::nullopt));
        job_.sources.push_back(ImageSource::from_path(p));
    }
    add_sources(1, 0, "quick");
    job_.convert = ConvertConfig::SingleFormat{ImageFormat::Avif};
    for (const size_t threads : {1u, 2u}) {
        SCOPED_TRACE(threads);
        fs::remove_all(job_.output_dir);
        PipelineExecutor ex;
        ex.thread_count = threads;
        std::vector<std::string> reported;
        // With workers, largest first: the noise starts on both, and the small
        // image comes when one is free, which it will not be before the cancel.
        // One by one, the small image comes first and is listed.
        std::thread cancel_when_encoding([&] {
            while (!fs::exists(job_.output_dir))
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ex.cancel->store(true);
        });
        auto r = ex.execute(job_, [&](ProgressUpdate u) { reported.push_back(u.file_name); });
        cancel_when_encoding.join();
        ASSERT_TRUE(r);
        EXPECT_TRUE(r->cancelled);
        EXPECT_GE(r->abandoned, 1u);
        EXPECT_EQ(r->succeeded, r->outputs.size());
        EXPECT_EQ(r->output_files.size(), r->outputs.size());
        for (const auto& id : r->outputs) {
            struct stat st;
            ASSERT_EQ(::lstat(id.path.c_str(), &st), 0) << id.path;
            EXPECT_EQ(id.inode, static_cast<uint64_t>(st.st_ino));
            EXPECT_EQ(id.size, static_cast<uint64_t>(st.st_size));
        }
        // The abandoned workers end by themselves; their images stay unwritten.
        while (PipelineExecutor::workers_alive() > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        size_t files = 0;
        for (const auto& e : fs::directory_iterator(job_.output_dir)) {
            EXPECT_FALSE(e.path().filename().native().starts_with(".")) << e.path();
            ++files;
        }
        EXPECT_EQ(files, r->outputs.size());
    }
}

// Guards that a batch's entry holds what the batch wrote, read when each
// output was named: a file the user saved over an output before the entry
// is made is never taken back, and of two batches overwriting one folder
// only the newer one's entry lists the files now there.
TEST_F(Executor, EntriesHoldTheFilesTheBatchWroteNotWhatIsThereLater) {
    add_sources(3);
    job_.convert = ConvertConfig::SingleFormat{ImageFormat::WebP};
    job_.overwrite = OverwriteAction::Overwrite;
    PipelineExecutor ex;
    ex.thread_count = 2;
    auto first = ex.execute(job_, {});
    ASSERT_TRUE(first);
    ASSERT_EQ(first->outputs.size(), 3u);
    // The user saves over one output before the entry is made.
    const fs::path saved = first->outputs[0].path;
    std::ofstream(saved, std::ios::app) << "the user's own";
    auto second = ex.execute(job_, {});
    ASSERT_TRUE(second);
    ASSERT_EQ(second->outputs.size(), 3u);
    for (const auto& a : first->outputs)
        for (const auto& b : second->outputs)
            EXPECT_FALSE(a.path == b.path && a.inode == b.inode) << a.path;

    storage::HistoryEntry older, newer;
    storage::record_outputs(older, first->outputs);
    storage::record_outputs(newer, second->outputs);
    std::vector<fs::path> trashed;
    const auto trash = [&](const fs::path& p) -> Result<void> {
        trashed.push_back(p);
        return {};
    };
    const auto undone_older = storage::undo_batch(older, trash);
    EXPECT_EQ(undone_older.moved, 0);
    EXPECT_EQ(undone_older.left_alone(), 3u);
    const auto undone_newer = storage::undo_batch(newer, trash);
    EXPECT_EQ(undone_newer.moved, 3);
    EXPECT_EQ(trashed.size(), 3u);
}

TEST_F(Executor, PauseOnErrorWaitsUntilCancelled) {
    job_.sources.push_back(ImageSource::from_path(job_.input_dir / "missing.png"));
    // Enough images that a second worker cannot finish them all before the
    // first one's failure pauses the batch, even when a busy machine leaves
    // the first worker waiting for a while.
    add_sources(150);
    for (size_t threads : {1u, 2u}) {
        auto cancel = std::make_shared<std::atomic<bool>>(false);
        auto pause = std::make_shared<std::atomic<bool>>(false);
        auto ex = PipelineExecutor::with_cancel_and_pause(cancel, pause);
        ex.thread_count = threads;
        ex.pause_on_error = true;
        // The pause is announced on the calling thread, after the flag is
        // set and, with workers, after the failed image's update, naming
        // the image that failed.
        std::mutex lock;
        std::condition_variable changed;
        size_t announced = 0;
        bool failure_seen = false, flag_set = true, after_failure = true;
        std::string paused_on;
        const auto caller = std::this_thread::get_id();
        ex.on_pause = [&](const ImageFailure& failure) {
            paused_on = failure.file_name;
            flag_set = flag_set && pause->load();
            after_failure = after_failure && (threads == 1 || failure_seen);
            EXPECT_EQ(std::this_thread::get_id(), caller);
            std::lock_guard hold(lock);
            ++announced;
            changed.notify_all();
        };
        std::thread stopper([&] {
            {
                std::unique_lock hold(lock);
                changed.wait_for(hold, std::chrono::seconds(30), [&] { return announced > 0; });
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            cancel->store(true);
        });
        const auto start = std::chrono::steady_clock::now();
        auto r = ex.execute(job_, [&](ProgressUpdate u) { failure_seen |= u.failure.has_value(); });
        stopper.join();
        ASSERT_TRUE(r);
        EXPECT_TRUE(pause->load());
        EXPECT_EQ(announced, 1u);
        EXPECT_EQ(paused_on, "missing.png");
        EXPECT_TRUE(flag_set);
        EXPECT_TRUE(after_failure);
        EXPECT_EQ(r->failed, 1u);
        // Cancelled with images left; with two workers the other one may
        // (rarely) have finished every image before the failure came.
        if (threads == 1) {
            EXPECT_EQ(r->succeeded, 0u);
        }
        EXPECT_EQ(r->cancelled, r->succeeded + r->failed < r->total);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
        fs::remove_all(job_.output_dir);
    }
}

// A failure pauses the batch also when the failing image is the last to
// run: once it paused, a batch ends only when resumed or cancelled. (The
// last failure once ended the batch at once, unpaused.) A small damaged file
// runs last on the pool, which starts the largest files first.
TEST_F(Executor, PauseOnErrorHoldsWhenTheLastImageRunFails) {
    add_sources(4);
    const fs::path damaged = job_.input_dir / "damaged.png";
    std::ofstream(damaged) << "not a picture";
    job_.sources.push_back(ImageSource::from_path(damaged));
    job_.convert = ConvertConfig::SingleFormat{ImageFormat::Png};  // decoded, not copied
    struct Case {
        size_t threads;
        bool resume;  // else cancel
    };
    for (const Case c : {Case{1, true}, Case{3, true}, Case{1, false}, Case{3, false}}) {
        SCOPED_TRACE(::testing::Message()
                     << c.threads << " workers, " << (c.resume ? "resumed" : "cancelled"));
        auto cancel = std::make_shared<std::atomic<bool>>(false);
        auto pause = std::make_shared<std::atomic<bool>>(false);
        auto ex = PipelineExecutor::with_cancel_and_pause(cancel, pause);
        ex.thread_count = c.threads;
        ex.pause_on_error = true;
        std::mutex lock;
        std::condition_variable changed;
        bool paused = false;
        std::atomic<bool> returned{false};
        ex.on_pause = [&](const ImageFailure&) {
            std::lock_guard hold(lock);
            paused = true;
            changed.notify_all();
        };
        bool held = false;
        size_t reported = 0;
        std::thread user([&] {
            {
                // Once every image has reported: with several workers the
                // failing image can end before those started ahead of it,
                // and a cancel then still abandons them.
                std::unique_lock hold(lock);
                changed.wait_for(hold, std::chrono::seconds(30),
                                 [&] { return paused && reported >= job_.sources.size(); });
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            held = !returned.load();
            if (c.resume)
                pause->store(false);
            else
                cancel->store(true);
        });
        auto r = ex.execute(job_, [&](ProgressUpdate) {
            std::lock_guard hold(lock);
            ++reported;
            changed.notify_all();
        });
        returned = true;
        user.join();
        ASSERT_TRUE(r);
        EXPECT_TRUE(paused);
        EXPECT_TRUE(held) << "the batch ended without waiting";
        EXPECT_EQ(r->succeeded, 4u);
        EXPECT_EQ(r->failed, 1u);
        // Every image ran: a cancel only ended the pause.
        EXPECT_FALSE(r->cancelled);
        fs::remove_all(job_.output_dir);
    }
}

TEST_F(Executor, RacingImagesNeverShareAnOutput) {
    // Twenty sources whose outputs all map to one name: every result must be
    // kept under a name of its own, whatever the collision rule, and keeps
    // the output's extension (a template without {ext} included).
    add_sources(20);
    job_.convert = ConvertConfig::SingleFormat{ImageFormat::Png};
    for (auto [rule, tmpl] : {std::pair{OverwriteAction::AutoRename, "same.{ext}"},
                              std::pair{OverwriteAction::Overwrite, "same.{ext}"},
                              std::pair{OverwriteAction::AutoRename, "same"}}) {
        SCOPED_TRACE(tmpl);
        RenameConfig rename;
        rename.template_ = tmpl;
        job_.rename = rename;
        job_.overwrite = rule;
        PipelineExecutor ex;
        ex.thread_count = 8;
        auto r = ex.execute(job_, [](ProgressUpdate) {});
        ASSERT_TRUE(r);
        EXPECT_EQ(r->succeeded, 20u);
        std::set<std::string> unique(r->output_files.begin(), r->output_files.end());
        EXPECT_EQ(unique.size(), 20u);
        for (const auto& f : unique) {
            EXPECT_TRUE(ImageLoader().load_pixels(f)) << f;
            EXPECT_EQ(fs::path(f).extension(), ".png") << f;
        }
        size_t files = 0;
        for (auto& e : fs::directory_iterator(job_.output_dir))
            (void)e, ++files;
        EXPECT_EQ(files, 20u);
        fs::remove_all(job_.output_dir);
    }
}

TEST_F(Executor, SkippedImagesCountAsSucceededWithoutOutput) {
    add_sources(2);
    job_.convert = ConvertConfig::SingleFormat{ImageFormat::Png};
    job_.overwrite = OverwriteAction::Skip;
    PipelineExecutor ex;
    ex.thread_count = 2;
    ASSERT_TRUE(ex.execute(job_, [](ProgressUpdate) {}));
    auto r = ex.execute(job_, [](ProgressUpdate) {});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->succeeded, 2u);
    EXPECT_TRUE(r->output_files.empty());
    EXPECT_EQ(r->total_input_bytes + r->total_output_bytes, 0u);
}

// Guards the batch's memory budget: a budget that holds one image at a time
// makes the others wait their turn, never fail; an image above the budget
// runs alone when it fits under what one image may hold (it was once
// refused by the budget), and only one that could not fit even alone fails,
// by name, while the rest of the batch is written.
TEST_F(Executor, MemoryBudgetQueuesImagesAndFailsOnlyOneThatCannotFit) {
    add_sources(12);
    auto big = Image::allocate(900, 700, PixelLayout::Rgb8);
    ASSERT_TRUE(big);
    std::memset(big->data(), 80, big->size_bytes());
    const fs::path huge = job_.input_dir / "huge.png";
    ASSERT_TRUE(OutputEncoder().encode_to_file(*big, huge, ImageFormat::Png, std::nullopt));
    job_.convert = ConvertConfig::SingleFormat{ImageFormat::Avif};
    const uint64_t small_need = memory::encode_need({8, 6}, PixelLayout::Rgba8, ImageFormat::Avif);
    const uint64_t huge_need =
        image_peak_estimate(job_, ImageFormat::Png, {900, 700}, false, ImageFormat::Avif);
    ASSERT_LT(small_need * 2, huge_need);
    struct Case {
        bool with_huge;
        uint64_t ceiling;  // 0: the budget
        bool huge_written;
    };
    for (const Case c : {Case{false, 0, false}, Case{true, 0, false},
                         Case{true, huge_need - 1, false}, Case{true, huge_need, true}}) {
        SCOPED_TRACE(::testing::Message() << c.with_huge << " " << c.ceiling);
        std::erase_if(job_.sources, [&](const ImageSource& s) { return s.path == huge; });
        if (c.with_huge)
            job_.sources.insert(job_.sources.begin() + 5, ImageSource::from_path(huge));
        fs::remove_all(job_.output_dir);
        PipelineExecutor ex;
        ex.thread_count = 6;
        ex.memory_budget = small_need + small_need / 2;
        ex.memory_ceiling = c.ceiling;
        auto r = ex.execute(job_, {});
        ASSERT_TRUE(r);
        EXPECT_EQ(r->succeeded, c.huge_written ? 13u : 12u);
        ASSERT_EQ(r->failed, c.with_huge && !c.huge_written ? 1u : 0u);
        EXPECT_EQ(fs::exists(job_.output_dir / "huge.avif"), c.huge_written);
        if (r->failed == 0) continue;
        EXPECT_EQ(r->errors[0].file_name, "huge.png");
        EXPECT_NE(r->errors[0].message.find("more than the"), std::string::npos)
            << r->errors[0].message;
    }
}

// An image above the batch's budget waits until nothing else holds memory,
// then runs alone and is written.
TEST_F(Executor, AnImageAboveTheBudgetWaitsToRunAlone) {
    auto big = Image::allocate(300, 200, PixelLayout::Rgb8);
    ASSERT_TRUE(big);
    std::memset(big->data(), 90, big->size_bytes());
    const fs::path path = job_.input_dir / "big.png";
    ASSERT_TRUE(OutputEncoder().encode_to_file(*big, path, ImageFormat::Png, std::nullopt));
    job_.sources.push_back(ImageSource::from_path(path));
    job_.convert = ConvertConfig::SingleFormat{ImageFormat::Jpeg};
    const uint64_t need =
        image_peak_estimate(job_, ImageFormat::Png, {300, 200}, false, ImageFormat::Jpeg);
    BatchContext context(job_, MemoryLimits{need / 2, need});
    // Another image of the batch holds a little memory.
    auto other = std::make_unique<MemoryGate::Ticket>(context.memory().admit(need / 8));
    std::optional<Result<ImageOutcome>> outcome;
    std::thread image([&] {
        outcome = process_single_static(job_, job_.sources[0], ImageLoader(), OutputEncoder(), 0,
                                        context);
    });
    for (int i = 0; i < 5000 && context.memory().waiting() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(context.memory().waiting(), 1u);
    EXPECT_FALSE(fs::exists(job_.output_dir / "big.jpg"));
    other.reset();
    image.join();
    ASSERT_TRUE(outcome && *outcome) << (outcome ? outcome->error().message() : "");
    EXPECT_TRUE(fs::exists(job_.output_dir / "big.jpg"));
    // While it ran, nothing else could: what the gate held at most is its
    // own need, never the two together.
    EXPECT_EQ(context.memory().peak(), need);
}

// Guards the report: images run largest first on many workers, yet the
// written files and the errors are listed in the user's order.
TEST_F(Executor, ReportKeepsTheUsersOrder) {
    for (int i = 0; i < 16; ++i) {
        // Sizes rise and fall through the list, so the start order differs.
        const uint32_t side = 8 + static_cast<uint32_t>((i * 7) % 16) * 3;
        auto part = Image::allocate(side, side, PixelLayout::Rgb8);
        std::memset(part->data(), 60 + i, part->size_bytes());
        const fs::path p = job_.input_dir / ("p" + std::to_string(100 + i) + ".png");
        ASSERT_TRUE(OutputEncoder().encode_to_file(*part, p, ImageFormat::Png, std::nullopt));
        job_.sources.push_back(ImageSource::from_path(p));
        if (i % 5 == 2)
            job_.sources.push_back(ImageSource::from_path(
                job_.input_dir / ("gone" + std::to_string(100 + i) + ".png")));
    }
    job_.convert = ConvertConfig::SingleFormat{ImageFormat::Jpeg};
    PipelineExecutor ex;
    ex.thread_count = 4;
    auto r = ex.execute(job_, {});
    ASSERT_TRUE(r);
    std::vector<std::string> outputs, errors, expected_outputs, expected_errors;
    for (const auto& f : r->output_files)
        outputs.push_back(fs::path(f).filename().string());
    for (const auto& failure : r->errors)
        errors.push_back(failure.file_name);
    for (const auto& s : job_.sources) {
        const std::string stem = s.path.stem().string();
        if (stem.starts_with("gone"))
            expected_errors.push_back(s.path.filename().string());
        else
            expected_outputs.push_back(stem + ".jpg");
    }
    EXPECT_EQ(outputs, expected_outputs);
    EXPECT_EQ(errors, expected_errors);
}

// Guards the outputs against the schedule: AV1 encoders get more threads as
// cores fall idle (queue running dry, images waiting for memory), and one by
// one they get every core, yet every worker count and budget writes the
// same files.
TEST_F(Executor, AvifOutputsDoNotFollowTheWorkersOrTheBudget) {
    for (int i = 0; i < 7; ++i) {
        // One picture wide enough to be split into tiles.
        const uint32_t width = i == 3 ? codecs::kAvifTileSplit + 16 : 40 + 12 * i;
        const Image photo = testing::photo_like(width, 24 + 4 * i);
        const fs::path p = job_.input_dir / ("a" + std::to_string(i) + ".png");
        ASSERT_TRUE(OutputEncoder().encode_to_file(photo, p, ImageFormat::Png, std::nullopt));
        job_.sources.push_back(ImageSource::from_path(p));
    }
    job_.convert = ConvertConfig::SingleFormat{ImageFormat::Avif};
    // Room for the wide picture alone: while it runs every other image
    // waits at the gate, and the small ones share the rest.
    const uint64_t tight = image_peak_estimate(
        job_, ImageFormat::Png, {codecs::kAvifTileSplit + 16, 36}, false, ImageFormat::Avif);
    struct Run {
        size_t workers;
        uint64_t budget;
    };
    std::map<std::string, std::string> first;
    for (const Run& run : {Run{1, 0}, Run{2, 0}, Run{7, 0}, Run{7, tight}}) {
        SCOPED_TRACE(std::to_string(run.workers) + " workers, budget " +
                     std::to_string(run.budget));
        fs::remove_all(job_.output_dir);
        PipelineExecutor ex;
        ex.thread_count = run.workers;
        ex.memory_budget = run.budget;
        auto r = ex.execute(job_, {});
        ASSERT_TRUE(r);
        ASSERT_EQ(r->succeeded, job_.sources.size());
        for (const auto& entry : fs::directory_iterator(job_.output_dir)) {
            std::ifstream in(entry.path(), std::ios::binary);
            std::string bytes{std::istreambuf_iterator<char>(in), {}};
            const std::string name = entry.path().filename().string();
            if (run.workers == 1)
                first[name] = std::move(bytes);
            else
                EXPECT_TRUE(first.at(name) == bytes) << name << " differs";
        }
    }
    EXPECT_EQ(first.size(), job_.sources.size());
}

TEST(ExecutorRecord, ThreadCount) {
    PipelineExecutor ex;
    EXPECT_GE(ex.thread_count, 1u);
    ex.set_thread_count(0);
    EXPECT_EQ(ex.thread_count, PipelineExecutor::available_parallelism());
    ex.set_thread_count(500);
    EXPECT_EQ(ex.thread_count, 500u);
    EXPECT_FALSE(ex.cancel->load());
    EXPECT_FALSE(ex.pause_on_error);
}

}  // namespace
}  // namespace zintavel
