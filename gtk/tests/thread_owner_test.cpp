// The owner of the desktop program's threads: work runs and is reaped, and
// quitting stops what loops, waits for what cannot stop, and ends the
// process at once when the wait runs out, so no static object is destroyed
// under a running thread. Quitting is for good, so those cases run in a
// child process each.
#include "support/thread_owner.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "operations/fonts.hpp"
#include "preview/latest_job.hpp"
#include "preview/live_preview.hpp"

namespace zintavel::gtk {
namespace {

using namespace std::chrono_literals;

// A static object with a destructor, as the program's font cache is: it
// ends the process with status 3 when a thread is still inside it.
struct ExitProbe {
    std::atomic<int> inside{0};
    ~ExitProbe() {
        if (inside.load() == 0) return;
        std::fputs("a static object was destroyed under a running thread\n", stderr);
        std::_Exit(3);
    }
};

ExitProbe& exit_probe() {
    static ExitProbe probe;
    return probe;
}

void inside_probe_for(std::chrono::milliseconds time) {
    ExitProbe& probe = exit_probe();
    ++probe.inside;
    std::this_thread::sleep_for(time);
    --probe.inside;
}

template <typename Pred>
bool wait_for(Pred done, std::chrono::milliseconds limit = 10s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// The test program, too, joins its owned threads before it ends, as the
// desktop program does at quit.
class JoinOwnedThreads : public ::testing::Environment {
  public:
    void TearDown() override {
        EXPECT_TRUE(end_owned_threads(std::chrono::steady_clock::now() + 30s));
    }
};
[[maybe_unused]] ::testing::Environment* const kJoinOwnedThreads =
    ::testing::AddGlobalTestEnvironment(new JoinOwnedThreads);

TEST(ThreadOwner, RunsWorkAndReapsItsThreads) {
    std::atomic<int> ran{0};
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE(start_owned_thread([&ran, i] {
            ++ran;
            // A throwing job still ends its thread.
            if (i % 2) throw std::runtime_error("failed");
        }));
    EXPECT_TRUE(wait_for([&] { return ran.load() == 8 && owned_threads_running() == 0; }));
    EXPECT_FALSE(quitting());
}

class ThreadOwnerDeathTest : public ::testing::Test {
  protected:
    // Each case re-runs the test program for its child, which has no
    // thread at the fork then.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// Work of each kind running at quit, then the program's end as main has it.
void quit_while_work_runs() {
    exit_probe();
    // A loop that stops at quit, using the font cache as a watermark
    // preview does.
    std::atomic<bool> looping{false};
    (void)start_owned_thread([&looping] {
        while (!quitting()) {
            looping = true;
            inside_probe_for(1ms);
            (void)operations::system_fonts().find_system_font("dejavu sans");
        }
    });
    // A preview render that cannot stop, with a newer one waiting.
    steps::PreviewQueue queue;
    queue.submit([] { inside_probe_for(300ms); });
    queue.submit([] { std::_Exit(4); });
    // A compression preview, likewise.
    static std::atomic<bool> rendering{false};
    preview::LatestJobRunner<int, int> runner([](const int& job) {
        if (job == 2) std::_Exit(5);
        rendering = true;
        inside_probe_for(300ms);
        return job;
    });
    runner.submit(1, 1);
    if (!wait_for([&] { return looping.load() && rendering.load(); })) std::_Exit(9);
    runner.submit(2, 2);
    end_threads_or_exit(7);
    if (start_owned_thread([] {})) std::_Exit(6);
    std::exit(0);
}

// Guards the quit that let threads run on while main returned and static
// objects were destroyed: loops stop at quit, work that cannot stop is
// waited for, work still waiting is left unrun, and nothing starts after.
TEST_F(ThreadOwnerDeathTest, QuitStopsAndJoinsWorkBeforeStaticObjectsGo) {
    EXPECT_EXIT(quit_while_work_runs(), ::testing::ExitedWithCode(0), "");
}

// Work that runs past the wait, then the program's end.
void quit_while_work_outlasts_the_wait() {
    exit_probe();
    (void)start_owned_thread([] { inside_probe_for(20s); });
    if (!wait_for([] { return exit_probe().inside.load() == 1; })) std::_Exit(9);
    const auto start = std::chrono::steady_clock::now();
    end_threads_or_exit(0, 200ms);
    std::exit(std::chrono::steady_clock::now() - start < 200ms ? 10 : 11);
}

// Work that cannot stop within the wait ends the process at once with the
// status given, without destroying static objects under it.
TEST_F(ThreadOwnerDeathTest, WorkThatOutlastsTheWaitEndsTheProcessAtOnce) {
    EXPECT_EXIT(quit_while_work_outlasts_the_wait(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace zintavel::gtk
