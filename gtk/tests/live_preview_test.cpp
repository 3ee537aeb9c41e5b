// The preview machinery without a display: the one-message channel, the
// generation check of the poll, workers racing each other, debouncing and
// the choice of the previewed image.
#include "preview/live_preview.hpp"

#include <gtest/gtest.h>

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

TEST(LivePreview, ChannelTellsEmptyFromGone) {
    auto [sender, receiver] = make_channel<PreviewBytes>();
    PreviewBytes out;
    EXPECT_EQ(receiver.try_recv(out), RecvStatus::Empty);
    sender.send(std::vector<uint8_t>{1, 2});
    EXPECT_EQ(receiver.try_recv(out), RecvStatus::Ready);
    EXPECT_EQ(out, (std::vector<uint8_t>{1, 2}));
    { auto moved = std::move(sender); }
    EXPECT_EQ(receiver.try_recv(out), RecvStatus::Disconnected);
}

TEST(LivePreview, PollDeliversOnlyForItsGeneration) {
    int delivered = 0;
    const DeliverPng deliver = [&](const std::vector<uint8_t>&) { ++delivered; };
    {
        auto [sender, receiver] = make_channel<PreviewBytes>();
        sender.send(std::vector<uint8_t>{9});
        // Superseded: stops without reading.
        EXPECT_EQ(poll_preview(receiver, 2, 1, deliver), PollResult::Stop);
        EXPECT_EQ(delivered, 0);
        EXPECT_EQ(poll_preview(receiver, 1, 1, deliver), PollResult::Stop);
        EXPECT_EQ(delivered, 1);
    }
    {
        auto [sender, receiver] = make_channel<PreviewBytes>();
        EXPECT_EQ(poll_preview(receiver, 1, 1, deliver), PollResult::KeepPolling);
        sender.send(std::nullopt);  // the worker made no preview
        EXPECT_EQ(poll_preview(receiver, 1, 1, deliver), PollResult::Stop);
        EXPECT_EQ(delivered, 1);
    }
}

TEST(LivePreview, OnlyTheNewestRefreshDelivers) {
    auto counters = std::make_shared<PreviewCounters>();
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
        [&](const std::vector<uint8_t>& b) { shown.push_back(b[0]); }, 10);
    start_preview_worker(
        counters, []() -> PreviewBytes { return std::vector<uint8_t>{2}; },
        [&](const std::vector<uint8_t>& b) { shown.push_back(b[0]); }, 10);
    EXPECT_EQ(counters->preview_generation, 2u);
    pump_main_loop(100ms);
    release_first = true;
    pump_main_loop(100ms);
    EXPECT_EQ(shown, (std::vector<int>{2}));
}

TEST(LivePreview, DebounceRunsOnceAfterTheLastChange) {
    auto counter = std::make_shared<uint32_t>(0);
    int refreshes = 0;
    for (int i = 0; i < 5; ++i) {
        debounce_refresh(counter, 60, [&] { ++refreshes; });
        pump_main_loop(20ms);
    }
    EXPECT_EQ(refreshes, 0);
    pump_main_loop(120ms);
    EXPECT_EQ(refreshes, 1);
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
