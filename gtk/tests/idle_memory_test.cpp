// Kept memory is given back once, a while after the last work ended, and
// never while work runs or when work started again in the meantime.
#include "support/idle_memory.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <thread>
#include <vector>

namespace zintavel::gtk {
namespace {

using namespace std::chrono_literals;

// Runs the main loop for a while: only to show that nothing happens.
void pump_for(std::chrono::milliseconds duration) {
    const auto end = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < end)
        if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
}

// Runs the main loop until `done`, at most 30 s; whether it came.
bool pump_until(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + 30s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
    }
    return true;
}

TEST(IdleRelease, ReleasesOnceAfterTheLastWorkAndOnlyWhenIdle) {
    constexpr auto kDelay = 200ms;
    struct Step {
        const char* what;
        int begin;  // work started
        int end;    // of the running work, ended (oldest first)
        std::chrono::milliseconds wait;
        int releases;  // counted so far
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"one piece of work",
         {{"start", 1, 0, 0ms, 0},
          {"end", 0, 1, 0ms, 0},
          {"before the delay", 0, 0, 20ms, 0},
          {"after the delay", 0, 0, 400ms, 1},
          {"only once", 0, 0, 400ms, 1}}},
        {"overlapping work",
         {{"two start", 2, 0, 0ms, 0},
          {"one ends", 0, 1, 400ms, 0},
          {"the other ends", 0, 1, 400ms, 1}}},
        {"started again before the delay",
         {{"start", 1, 0, 0ms, 0},
          {"end", 0, 1, 20ms, 0},
          {"start again", 1, 0, 400ms, 0},
          {"end again", 0, 1, 400ms, 1}}},
        {"a short run started and ended",
         {{"start", 1, 0, 0ms, 0}, {"end", 0, 1, 10ms, 0}, {"start and end", 1, 1, 400ms, 1}}},
    };
    for (const Case& c : cases) {
        int released = 0;
        IdleRelease release(kDelay, [&] { ++released; });
        std::vector<std::optional<IdleRelease::Busy>> running;
        size_t ended = 0;
        for (const Step& s : c.steps) {
            for (int i = 0; i < s.begin; ++i)
                running.emplace_back(release.busy());
            for (int i = 0; i < s.end; ++i)
                running.at(ended++).reset();
            // A release due is waited for; otherwise the wait shows none comes.
            if (s.releases > released)
                pump_until([&] { return released >= s.releases; });
            else
                pump_for(s.wait);
            EXPECT_EQ(released, s.releases) << c.name << ": " << s.what;
        }
    }
}

TEST(IdleRelease, WorkEndedOnAnotherThreadAndMovedTokens) {
    int released = 0;
    IdleRelease release(30ms, [&] { ++released; });
    {
        IdleRelease::Busy busy = release.busy();
        IdleRelease::Busy moved = std::move(busy);  // the moved-from token ends nothing
        std::thread([b = std::move(moved)]() mutable { b.end(); }).join();
    }
    EXPECT_TRUE(pump_until([&] { return released == 1; }));
    // A token outliving its IdleRelease still ends safely.
    std::optional<IdleRelease::Busy> late;
    {
        IdleRelease gone(10ms, [&] { ++released; });
        late.emplace(gone.busy());
    }
    late.reset();
    EXPECT_TRUE(pump_until([&] { return released == 2; }));
}

}  // namespace
}  // namespace zintavel::gtk
