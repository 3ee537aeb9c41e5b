// The desktop batch worker on the real executor: message order, pause,
// cancel, pause-on-error, counts, the outputs' identities; thumbnails.
#include "batch/batch_worker.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <thread>

#include "image/codecs/codecs.hpp"
#include "image/encoder.hpp"
#include "image/image.hpp"
#include "preview/thumbnail_pool.hpp"
#include "state/job/batch_job.hpp"

namespace zintavel::gtk {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class BatchWorkerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("zintavel-worker-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // A small picture with a gradient, written by the engine's encoder.
    fs::path write_image(const std::string& name, uint32_t w = 64, uint32_t h = 48,
                         bool progressive = false) {
        auto image = Image::allocate(w, h, PixelLayout::Rgb8);
        EXPECT_TRUE(image);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                uint8_t* p = image->row(y) + x * 3;
                p[0] = static_cast<uint8_t>(x * 4);
                p[1] = static_cast<uint8_t>(y * 5);
                p[2] = 128;
            }
        const auto format =
            ImageFormat::from_extension(fs::path(name).extension().string().substr(1));
        // The engine's encoder writes progressive JPEGs only; the codec
        // itself writes either kind.
        auto bytes =
            *format == ImageFormat::Jpeg
                ? codecs::encode_jpeg(
                      *image, {.quality = 85, .progressive = progressive, .dpi = 0, .icc = {}})
                : OutputEncoder{}.encode(*image, *format, std::nullopt);
        EXPECT_TRUE(bytes);
        const fs::path path = dir_ / name;
        std::ofstream(path, std::ios::binary) << *bytes;
        return path;
    }
    fs::path write_broken(const std::string& name) {
        const fs::path path = dir_ / name;
        std::ofstream(path) << "not an image";
        return path;
    }

    ProcessingJob job_for(const std::vector<fs::path>& files) {
        JobConfig config;
        config.resize_width = 32;
        config.convert_enabled = true;
        config.convert_format = ImageFormat::Png;
        return build_processing_job(files, std::nullopt, config);
    }

    // Every message until Done or Error.
    static std::vector<ProcessingMessage> drain(BatchWorker& w) {
        std::vector<ProcessingMessage> out;
        while (auto m = w.receiver.receive_for(30s)) {
            out.push_back(std::move(*m));
            const auto& v = out.back().value;
            if (std::holds_alternative<ProcessingMessage::Done>(v) ||
                std::holds_alternative<ProcessingMessage::Error>(v))
                break;
        }
        w.join();
        return out;
    }

    // Eight requests on a one-worker pool: a large first picture the worker
    // is busy with, then seven small ones queued behind it. They are queued
    // only once the worker has taken the first: an idle worker would take
    // each request as it comes.
    std::vector<uint64_t> queue_behind_a_large_first(ThumbnailPool& pool) {
        std::vector<fs::path> files{write_image("first.png", 3000, 2000)};
        for (int i = 1; i < 8; ++i)
            files.push_back(write_image("t" + std::to_string(i) + ".png", 300, 200));
        std::vector<uint64_t> tickets{pool.request(files[0])};
        const auto until = std::chrono::steady_clock::now() + 30s;
        while (pool.pending() > 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(1ms);
        EXPECT_EQ(pool.pending(), 0u);
        for (size_t i = 1; i < files.size(); ++i)
            tickets.push_back(pool.request(files[i]));
        return tickets;
    }
    // The pool's results until `count` have come, or 30 seconds passed.
    static std::vector<ThumbnailPool::Done> take(ThumbnailPool& pool, size_t count) {
        std::vector<ThumbnailPool::Done> done;
        const auto until = std::chrono::steady_clock::now() + 30s;
        while (done.size() < count && std::chrono::steady_clock::now() < until) {
            for (auto& d : pool.take_finished())
                done.push_back(std::move(d));
            std::this_thread::sleep_for(10ms);
        }
        return done;
    }

    fs::path dir_;
};

TEST_F(BatchWorkerTest, OneThreadReportsEachImageBeforeItRuns) {
    std::vector<fs::path> files;
    for (int i = 0; i < 5; ++i)
        files.push_back(write_image("p" + std::to_string(i) + ".png"));
    auto worker = BatchWorker::start(job_for(files), {1, false});
    const auto messages = drain(*worker);
    ASSERT_EQ(messages.size(), 6u);
    for (size_t i = 0; i < 5; ++i) {
        const auto& p = std::get<ProcessingMessage::Progress>(messages[i].value);
        EXPECT_EQ(p.current, i + 1);
        EXPECT_EQ(p.total, 5u);
        EXPECT_EQ(p.file_name, "p" + std::to_string(i) + ".png");  // list order
    }
    const auto& message = std::get<ProcessingMessage::Done>(messages.back().value);
    const auto& done = message.result;
    // The outputs come with what the history needs for a guarded undo.
    ASSERT_EQ(message.identities.size(), 5u);
    EXPECT_EQ(message.output_files.size(), 5u);
    EXPECT_TRUE(fs::path(message.output_files[0]).is_absolute());
    EXPECT_EQ(message.identities[0].size, fs::file_size(message.output_files[0]));
    EXPECT_EQ(done.succeeded, 5u);
    EXPECT_EQ(done.output_files.size(), 5u);
    EXPECT_FALSE(done.cancelled);
    for (const auto& out : done.output_files)
        EXPECT_TRUE(fs::exists(out)) << out;
    EXPECT_TRUE(fs::exists(dir_ / "processed" / "p4.png"));
}

TEST_F(BatchWorkerTest, PoolCountsRiseInCompletionOrderAndFailuresAreListed) {
    std::vector<fs::path> files;
    for (int i = 0; i < 6; ++i)
        files.push_back(write_image("p" + std::to_string(i) + ".png"));
    files.push_back(write_broken("broken.png"));
    auto worker = BatchWorker::start(job_for(files), {4, false});
    const auto messages = drain(*worker);
    ASSERT_EQ(messages.size(), 8u);
    std::set<std::string> names;
    for (size_t i = 0; i < 7; ++i) {
        const auto& p = std::get<ProcessingMessage::Progress>(messages[i].value);
        EXPECT_EQ(p.current, i + 1);
        names.insert(p.file_name);
    }
    EXPECT_EQ(names.size(), 7u);
    const auto& done = std::get<ProcessingMessage::Done>(messages.back().value).result;
    EXPECT_EQ(done.total, 7u);
    EXPECT_EQ(done.succeeded, 6u);
    EXPECT_EQ(done.failed, 1u);
    ASSERT_EQ(done.errors.size(), 1u);
    EXPECT_EQ(done.errors[0].file_name, "broken.png");
    EXPECT_EQ(done.errors[0].problem, "Not an image file");
    EXPECT_GT(done.total_input_bytes, 0u);
}

TEST_F(BatchWorkerTest, PauseHoldsAndCancelEndsWithWhatWasDone) {
    // The broken fifth image pauses the batch by itself should the worker
    // finish the first four before the pause below is stored: the last image
    // never starts either way.
    std::vector<fs::path> files;
    for (int i = 0; i < 6; ++i)
        files.push_back(i == 4 ? write_broken("p4.png")
                               : write_image("p" + std::to_string(i) + ".png"));
    auto [sender, receiver] = make_channel<ProcessingMessage>();
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    auto pause = std::make_shared<std::atomic<bool>>(true);  // paused from the start
    std::thread t([&, s = std::move(sender)]() mutable {
        run_batch(job_for(files), {1, true}, cancel, pause, s);
    });
    EXPECT_FALSE(receiver.receive_for(300ms));  // nothing starts while paused
    pause->store(false);
    auto first = receiver.receive_for(30s);
    ASSERT_TRUE(first);
    EXPECT_EQ(std::get<ProcessingMessage::Progress>(first->value).current, 1u);
    pause->store(true);
    cancel->store(true);
    std::optional<ProcessingMessage> last;
    while (auto m = receiver.receive_for(30s))
        last = std::move(m);
    t.join();
    ASSERT_TRUE(last);
    const auto& done = std::get<ProcessingMessage::Done>(last->value).result;
    EXPECT_TRUE(done.cancelled);
    EXPECT_LT(done.succeeded + done.failed, 6u);
    EXPECT_FALSE(fs::exists(dir_ / "processed" / "p5.png"));
    EXPECT_EQ(done.output_files.size(), done.succeeded);
}

// A gated run starts when the window opens the gate, on its own after the
// limit when nobody does, and at once when cancelled.
TEST_F(BatchWorkerTest, GatedRunWaitsForTheGateButNeverLong) {
    const std::vector<fs::path> files = {write_image("a.png"), write_image("b.png")};
    {
        const auto start = std::chrono::steady_clock::now();
        auto w = BatchWorker::start(job_for(files), {1, false}, /*gated=*/true);
        std::vector<ProcessingMessage> messages;
        // Held: anything before the gate opens comes only after the limit
        // (when this thread was kept from running that long).
        if (auto early = w->receiver.receive_for(100ms)) {
            EXPECT_GE(std::chrono::steady_clock::now() - start,
                      std::chrono::milliseconds(BatchWorker::kGateLimitMs - 20));
            messages.push_back(std::move(*early));
        }
        w->open_gate();
        std::ranges::move(drain(*w), std::back_inserter(messages));
        ASSERT_EQ(messages.size(), 3u);
        EXPECT_EQ(std::get<ProcessingMessage::Done>(messages.back().value).result.succeeded, 2u);
    }
    {
        const auto start = std::chrono::steady_clock::now();
        auto w = BatchWorker::start(job_for(files), {1, false}, /*gated=*/true);
        const auto first = w->receiver.receive_for(30s);
        ASSERT_TRUE(first);
        EXPECT_GE(std::chrono::steady_clock::now() - start,
                  std::chrono::milliseconds(BatchWorker::kGateLimitMs - 20));
        EXPECT_EQ(std::get<ProcessingMessage::Done>(drain(*w).back().value).result.succeeded, 2u);
    }
    {
        auto w = BatchWorker::start(job_for(files), {1, false}, /*gated=*/true);
        w->cancel->store(true);
        const auto messages = drain(*w);
        ASSERT_FALSE(messages.empty());
        const auto& done = std::get<ProcessingMessage::Done>(messages.back().value).result;
        EXPECT_TRUE(done.cancelled);
        EXPECT_EQ(done.succeeded, 0u);
    }
}

TEST_F(BatchWorkerTest, PauseOnErrorStopsAfterTheFailedImage) {
    const std::vector<fs::path> files = {write_broken("a.png"), write_image("b.png"),
                                         write_image("c.png")};
    // Counts the wakes: one by one no progress follows the pause, so the
    // main loop hears of it, and of the failed image, through Paused.
    struct Wakes {
        std::mutex lock;
        std::condition_variable changed;
        size_t count = 0;
    };
    auto wakes = std::make_shared<Wakes>();
    auto worker = BatchWorker::start(job_for(files), {1, true}, false, [wakes] {
        std::lock_guard hold(wakes->lock);
        ++wakes->count;
        wakes->changed.notify_all();
    });
    auto first = worker->receiver.receive_for(30s);
    ASSERT_TRUE(first);
    // The broken first image sets the shared pause flag and wakes the main
    // loop after the first message's wake; nothing further starts.
    {
        std::unique_lock hold(wakes->lock);
        ASSERT_TRUE(wakes->changed.wait_for(hold, 30s, [&] { return wakes->count >= 2; }));
    }
    EXPECT_TRUE(worker->pause->load());
    auto paused = worker->receiver.receive_for(30s);
    ASSERT_TRUE(paused);
    const auto* said = std::get_if<ProcessingMessage::Paused>(&paused->value);
    ASSERT_TRUE(said);
    EXPECT_EQ(said->failure.file_name, "a.png");
    EXPECT_EQ(said->failure.problem, "Not an image file");
    EXPECT_FALSE(worker->receiver.receive_for(300ms));
    worker->pause->store(false);  // Resume
    const auto rest = drain(*worker);
    ASSERT_EQ(rest.size(), 3u);
    const auto& done = std::get<ProcessingMessage::Done>(rest.back().value).result;
    EXPECT_EQ(done.succeeded, 2u);
    EXPECT_EQ(done.failed, 1u);
}

TEST_F(BatchWorkerTest, RunSettingsFromTheSettings) {
    config::AppConfig settings;
    EXPECT_EQ(run_settings_from(settings).thread_count, 0u);
    EXPECT_FALSE(run_settings_from(settings).pause_on_error);
    settings.thread_count = config::ThreadCount::Manual{3};
    settings.error_behavior = config::ErrorBehavior::PauseOnError;
    EXPECT_EQ(run_settings_from(settings).thread_count, 3u);
    EXPECT_TRUE(run_settings_from(settings).pause_on_error);
}

TEST_F(BatchWorkerTest, ThumbnailsFitTheBoxAndUndecodableFilesHaveNone) {
    const auto wide = make_thumbnail(write_image("wide.jpg", 960, 480));
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->width, kThumbnailSide);
    EXPECT_EQ(wide->height, kThumbnailSide / 2);
    EXPECT_EQ(wide->rgba.size(), size_t{wide->width} * wide->height * 4);
    const auto small = make_thumbnail(write_image("small.png", 20, 40));
    ASSERT_TRUE(small);
    EXPECT_EQ(small->height, kThumbnailSide);  // enlarged
    EXPECT_FALSE(make_thumbnail(write_broken("bad.png")));
    EXPECT_FALSE(make_thumbnail(write_broken("raw.cr2")));
    EXPECT_FALSE(make_thumbnail(dir_));  // not a regular file
    const fs::path fifo = dir_ / "pipe.jpg";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(make_thumbnail(fifo));  // never waits on a pipe
}

TEST_F(BatchWorkerTest, PoolServesNewestFirstAndWithdrawnRequestsNeverRun) {
    ThumbnailPool pool(1);
    const std::vector<uint64_t> tickets = queue_behind_a_large_first(pool);
    pool.withdraw(tickets[3]);
    // Six still waiting: the worker is still on the first picture. Only a
    // test thread held up for longer than that decode finds fewer, and then
    // has no order to check.
    if (pool.pending() != 6) GTEST_SKIP() << "the worker ran ahead of the test";
    const auto done = take(pool, 7);
    ASSERT_EQ(done.size(), 7u);
    for (const auto& d : done) {
        EXPECT_NE(d.ticket, tickets[3]);
        EXPECT_TRUE(d.pixels);
    }
    // After the first, the queue is taken newest first.
    EXPECT_EQ(done.front().ticket, tickets[0]);
    std::vector<uint64_t> order;
    for (size_t i = 1; i < done.size(); ++i)
        order.push_back(done[i].ticket);
    EXPECT_TRUE(std::is_sorted(order.rbegin(), order.rend()));
    EXPECT_EQ(pool.pending(), 0u);
}

TEST_F(BatchWorkerTest, PromotedRequestsAreServedFirstInTheOrderGiven) {
    // Three of the queued requests are promoted (as cells in view are).
    ThumbnailPool pool(1);
    const std::vector<uint64_t> tickets = queue_behind_a_large_first(pool);
    pool.promote({tickets[2], tickets[5], tickets[3], 999999});
    // A test thread stalled for longer than the first decode lets the
    // worker take others before the promotion: no order to check then.
    const bool held = pool.pending() == tickets.size() - 1;
    std::vector<uint64_t> order;
    for (const auto& d : take(pool, tickets.size())) {
        EXPECT_TRUE(d.pixels);
        order.push_back(d.ticket);
    }
    ASSERT_EQ(order.size(), tickets.size());
    if (!held) GTEST_SKIP() << "the worker finished the first picture before the promotion";
    EXPECT_EQ(order.front(), tickets[0]);
    order.erase(order.begin());
    const auto promoted = std::vector<uint64_t>{tickets[2], tickets[5], tickets[3]};
    EXPECT_EQ(std::vector<uint64_t>(order.begin(), order.begin() + 3), promoted);
    // The rest newest first.
    EXPECT_TRUE(std::is_sorted(order.begin() + 3, order.end(), std::greater<>()));
}

// The header read finds the frame after other markers and tells progressive
// files, whose decode keeps every coefficient, from the rest.
TEST_F(BatchWorkerTest, JpegHeadersAndTheDecodeMemoryTheyPredict) {
    // A hand-built header: a 4 KiB APP1 segment, then a progressive frame of
    // 100x60 with 2x2-subsampled luma. Blocks as the library allocates them:
    // luma 13 -> 14 across (whole MCUs) by 8 down, chroma 7 by 4 each; 128
    // bytes a block.
    std::vector<uint8_t> hand{0xFF, 0xD8, 0xFF, 0xE1, 0x10, 0x00};
    hand.resize(hand.size() + 0x1000 - 2, 0);
    for (uint8_t b : {0xFF, 0xC2, 0x00, 0x11, 0x08, 0x00, 60,   0x00, 100,  0x03, 0x01,
                      0x22, 0x00, 0x02, 0x11, 0x01, 0x03, 0x11, 0x01, 0xFF, 0xDA})
        hand.push_back(b);
    const auto header = read_jpeg_header(hand);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->width, 100u);
    EXPECT_EQ(header->height, 60u);
    EXPECT_TRUE(header->progressive);
    EXPECT_EQ(header->coefficient_bytes, uint64_t{14 * 8 + 2 * 7 * 4} * 128);

    const std::vector<std::vector<uint8_t>> refused = {
        {},
        {0x89, 'P', 'N', 'G'},
        {0xFF, 0xD8, 0xFF, 0xDA, 0x00, 0x08},                      // data before a frame
        {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x11, 0x08, 0x00, 0x10},    // frame cut short
        std::vector<uint8_t>(hand.begin(), hand.begin() + 0x800),  // frame beyond the head
    };
    for (const auto& bytes : refused)
        EXPECT_FALSE(read_jpeg_header(bytes)) << bytes.size();
    // Stray bytes between segments are skipped, as the decoder skips them.
    auto stray = hand;
    stray.insert(stray.begin() + 2 + 2 + 0x1000, {0x00, 0x12, 0xFF, 0x00});
    const auto stray_header = read_jpeg_header(stray);
    ASSERT_TRUE(stray_header);
    EXPECT_EQ(stray_header->coefficient_bytes, header->coefficient_bytes);

    // Files written by the engine: the frame is found, and only the
    // progressive one is predicted to need its coefficients.
    const auto plain = write_image("plain.jpg", 1600, 1200);
    const auto scans = write_image("scans.jpg", 1600, 1200, true);
    const auto read_head = [](const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    };
    const auto plain_header = read_jpeg_header(read_head(plain));
    const auto scans_header = read_jpeg_header(read_head(scans));
    ASSERT_TRUE(plain_header && scans_header);
    EXPECT_FALSE(plain_header->progressive);
    EXPECT_TRUE(scans_header->progressive);
    EXPECT_EQ(scans_header->width, 1600u);
    EXPECT_EQ(scans_header->height, 1200u);
    // At least one byte a pixel for luma alone, at most 4:4:4's six.
    EXPECT_GE(scans_header->coefficient_bytes, uint64_t{1600} * 1200 * 2);
    EXPECT_LE(scans_header->coefficient_bytes, uint64_t{1616} * 1216 * 6);
    const uint64_t plain_need = thumbnail_memory_estimate(plain, fs::file_size(plain));
    const uint64_t scans_need = thumbnail_memory_estimate(scans, fs::file_size(scans));
    EXPECT_GE(scans_need, scans_header->coefficient_bytes);
    EXPECT_LT(plain_need, scans_header->coefficient_bytes / 4);
    // Formats that decode at full size are guessed from their bytes.
    const auto png = write_image("p.png", 300, 200);
    EXPECT_GT(thumbnail_memory_estimate(png, fs::file_size(png)), fs::file_size(png));
}

}  // namespace
}  // namespace zintavel::gtk
