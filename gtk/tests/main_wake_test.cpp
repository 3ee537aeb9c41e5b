// Worker results reach the main loop by waking it: the handler runs once the
// loop turns after a wake, wakes before it ran fold into one call, and a
// stopped or finished handler is never called again.
#include "support/main_wake.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace zintavel::gtk {
namespace {

// Turns the default main context until `done` holds, blocking between
// events, so only a wake can make progress.
bool iterate_until(const std::function<bool()>& done) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        g_main_context_iteration(nullptr, TRUE);
    }
    return true;
}

TEST(MainWake, WorkerWakesTheLoopAndWakesFold) {
    std::atomic<int> sent{0};
    int calls = 0, seen = 0;
    auto wake = MainWake::create([&] {
        ++calls;
        seen = sent.load();
        return seen < 100;
    });
    std::thread worker([&, waker = wake->waker()] {
        for (int i = 0; i < 100; ++i) {
            sent.fetch_add(1);
            waker();
        }
    });
    // The loop blocks until woken: without the worker's wakes this waits.
    EXPECT_TRUE(iterate_until([&] { return seen == 100; }));
    worker.join();
    EXPECT_GE(calls, 1);
    EXPECT_LE(calls, 100);  // wakes before a call fold into it
    EXPECT_TRUE(wake->stopped());
    // A finished handler is not called again.
    const int before = calls;
    wake->wake();
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    EXPECT_EQ(calls, before);
}

TEST(MainWake, StoppedHandlerIsNeverCalled) {
    int calls = 0;
    auto wake = MainWake::create([&] {
        ++calls;
        return true;
    });
    wake->wake();
    wake->stop();
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    EXPECT_EQ(calls, 0);
}

// The handler's captures go with it on the main thread once it finished,
// even when a worker holds the last waker.
TEST(MainWake, FinishedHandlerIsReleasedOnTheMainThread) {
    struct Noted {
        std::thread::id* released_on;
        ~Noted() { *released_on = std::this_thread::get_id(); }
    };
    std::thread::id released_on;
    bool called = false;
    auto noted = std::make_shared<Noted>(Noted{&released_on});
    auto wake = MainWake::create([noted, &called] {
        called = true;
        return false;
    });
    noted.reset();
    std::function<void()> waker = wake->waker();
    wake.reset();
    std::thread worker([waker = std::move(waker)]() mutable {
        waker();
        waker = nullptr;
    });
    EXPECT_TRUE(iterate_until([&] { return called; }));
    worker.join();
    EXPECT_EQ(released_on, std::this_thread::get_id());
}

// One result handed over: the value when the worker sent it, none when its
// end went away unsent (the work threw or was dropped), each seen at once.
TEST(MainWake, TakeOnMainGetsTheValueOrNone) {
    for (const bool sends : {true, false}) {
        SCOPED_TRACE(sends ? "sent" : "dropped");
        std::optional<std::optional<int>> taken;
        auto end = take_on_main<int>([&](std::optional<int> value) { taken = value; });
        std::thread worker([end = std::move(end), sends]() mutable {
            if (sends) end.send(7);
        });
        EXPECT_TRUE(iterate_until([&] { return taken.has_value(); }));
        worker.join();
        EXPECT_EQ(*taken, sends ? std::optional<int>(7) : std::nullopt);
    }
}

}  // namespace
}  // namespace zintavel::gtk
