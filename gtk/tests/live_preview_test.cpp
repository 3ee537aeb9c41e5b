// The preview machinery without a display: the one-message channel, the
// generation check, workers racing each other, debouncing and
// the choice of the previewed image.
#include "preview/live_preview.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace zintavel::gtk::steps {
namespace {

using namespace std::chrono_literals;

void pump_main_loop(std::chrono::milliseconds duration) {
    const auto end = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < end)
        if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(1ms);
}

// Runs the main loop until `done`, or a while; whether it came.
template <typename Pred>
bool pump_until(Pred done, std::chrono::milliseconds limit = 30s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(1ms);
    }
    return true;
}

TEST(LivePreview, ChannelTellsEmptyFromGone) {
    auto [sender, receiver] = make_channel<PreviewPng>();
    EXPECT_EQ(receiver.try_receive(), std::nullopt);  // empty
    EXPECT_FALSE(receiver.closed());
    sender.send(std::vector<uint8_t>{1, 2});
    const auto out = receiver.try_receive();  // ready
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(*out, (std::vector<uint8_t>{1, 2}));
    { auto moved = std::move(sender); }
    EXPECT_EQ(receiver.try_receive(), std::nullopt);  // disconnected
    EXPECT_TRUE(receiver.closed());
}

// Waits until `queue` ran its jobs, then runs what their wakes queued.
bool settle(const PreviewQueue& queue) {
    if (!pump_until([&] { return !queue.busy(); })) return false;
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    return true;
}

TEST(LivePreview, OnlyTheNewestRefreshDelivers) {
    auto counters = std::make_shared<PreviewCounters>();
    PreviewQueue slow_queue;
    std::vector<int> shown;
    std::atomic<bool> release_first{false};
    // The first worker finishes last.
    start_preview_worker(
        counters,
        [&]() -> PreviewBytes {
            while (!release_first)
                std::this_thread::sleep_for(1ms);
            return std::vector<uint8_t>{1};
        },
        [&](const std::vector<uint8_t>& b) { shown.push_back(b[0]); }, &slow_queue);
    start_preview_worker(
        counters, []() -> PreviewBytes { return std::vector<uint8_t>{2}; },
        [&](const std::vector<uint8_t>& b) { shown.push_back(b[0]); });
    EXPECT_EQ(counters->preview_generation, 2u);
    EXPECT_TRUE(pump_until([&] { return !shown.empty(); }));
    release_first = true;
    EXPECT_TRUE(settle(slow_queue));
    EXPECT_EQ(shown, (std::vector<int>{2}));
}

Image pixel_image(uint8_t value) {
    auto image = Image::allocate(1, 1, PixelLayout::Rgba8);
    std::fill(image->data(), image->data() + 4, value);
    return std::move(*image);
}

// Holding a spin arrow cannot start a decode per step: one job runs, the
// newest waits, the ones in between are dropped unrun and their polls end.
TEST(LivePreview, QueueRunsOneAndKeepsOnlyTheNewestWaiting) {
    auto counters = std::make_shared<PreviewCounters>();
    PreviewQueue queue;
    std::atomic<bool> release{false};
    std::atomic<int> running{0}, most_running{0}, started{0};
    std::vector<int> shown;
    auto render = [&](uint8_t value) -> PreviewRender {
        return [&, value]() -> PreviewImage {
            most_running = std::max(most_running.load(), ++running);
            ++started;
            while (!release)
                std::this_thread::sleep_for(1ms);
            --running;
            return pixel_image(value);
        };
    };
    for (uint8_t v = 1; v <= 20; ++v)
        start_preview_render(counters, queue, render(v),
                             [&](Image image) { shown.push_back(image.data()[0]); });
    // The first runs and holds the queue until released.
    EXPECT_TRUE(pump_until([&] { return started.load() > 0; }));
    // A short look for a second job that must not start.
    pump_main_loop(50ms);
    EXPECT_EQ(started.load(), 1);
    EXPECT_TRUE(queue.busy());
    release = true;
    EXPECT_TRUE(settle(queue));
    EXPECT_EQ(started.load(), 2) << "the first and the newest";
    EXPECT_EQ(most_running.load(), 1);
    EXPECT_EQ(shown, (std::vector<int>{20}));
    EXPECT_FALSE(queue.busy());
}

// An older result that arrives after a newer refresh started is never shown.
TEST(LivePreview, OlderRenderNeverShown) {
    auto counters = std::make_shared<PreviewCounters>();
    PreviewQueue slow_queue, fast_queue;
    std::atomic<bool> release{false};
    std::vector<int> shown;
    const DeliverImage deliver = [&](Image image) { shown.push_back(image.data()[0]); };
    start_preview_render(
        counters, slow_queue,
        [&]() -> PreviewImage {
            while (!release)
                std::this_thread::sleep_for(1ms);
            return pixel_image(1);
        },
        deliver);
    start_preview_render(
        counters, fast_queue, [] { return PreviewImage(pixel_image(2)); }, deliver);
    EXPECT_TRUE(pump_until([&] { return !shown.empty(); }));
    release = true;
    EXPECT_TRUE(settle(slow_queue));
    EXPECT_EQ(shown, (std::vector<int>{2}));
}

// A finished render wakes the main loop, which shows it once: the loop
// below blocks between events, so no timer could find it instead.
TEST(LivePreview, WorkerWakesTheMainLoop) {
    auto counters = std::make_shared<PreviewCounters>();
    PreviewQueue queue;
    std::vector<int> shown;
    start_preview_render(
        counters, queue, [] { return PreviewImage(pixel_image(7)); },
        [&](Image image) { shown.push_back(image.data()[0]); });
    const auto end = std::chrono::steady_clock::now() + 30s;
    while (shown.empty() && std::chrono::steady_clock::now() < end)
        g_main_context_iteration(nullptr, TRUE);
    EXPECT_EQ(shown, (std::vector<int>{7}));
    EXPECT_TRUE(settle(queue));
    EXPECT_EQ(shown.size(), 1u);
}

TEST(LivePreview, DebounceRunsOnceAfterTheLastChange) {
    auto counter = std::make_shared<uint32_t>(0);
    int refreshes = 0;
    // Changes 20 ms apart; a machine too busy to keep them within the 60 ms
    // of the debounce makes no claim about them.
    auto last = std::chrono::steady_clock::now();
    bool kept_up = true;
    for (int i = 0; i < 5; ++i) {
        const auto now = std::chrono::steady_clock::now();
        kept_up = kept_up && now - last < 50ms;
        last = now;
        debounce_refresh(counter, 60, [&] { ++refreshes; });
        pump_main_loop(20ms);
    }
    const int before = refreshes;
    if (kept_up && std::chrono::steady_clock::now() - last < 50ms) {
        EXPECT_EQ(before, 0);
    }
    // Once after the last change.
    EXPECT_TRUE(pump_until([&] { return refreshes > before; }));
    // Longer than the debounce: no second refresh may follow.
    pump_main_loop(120ms);
    EXPECT_EQ(refreshes, before + 1);
}

TEST(LivePreview, PreviewIndexRules) {
    PreviewCounters c;
    c.preview_index = 2;
    EXPECT_EQ(pick_preview_index(c, 2, IndexRule::Modulo), 0u);
    EXPECT_EQ(c.preview_index, 2u);  // modulo does not store
    EXPECT_EQ(pick_preview_index(c, 2, IndexRule::Clamp), 1u);
    EXPECT_EQ(c.preview_index, 1u);
    EXPECT_EQ(cycled_preview_index(0, 1), 0u);
    EXPECT_EQ(cycled_preview_index(1, 3), 2u);
    EXPECT_EQ(cycled_preview_index(2, 3), 0u);
}

TEST(LivePreview, PositionCaption) {
    EXPECT_EQ(position_caption(0, 3, "/x/a & b.png"), "[1/3] a & b.png");
    EXPECT_EQ(position_caption(2, 3, "/x/\xff.png"), "[3/3] image");
}

}  // namespace
}  // namespace zintavel::gtk::steps
