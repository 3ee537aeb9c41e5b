#include "stop_signals.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace zintavel::cli {
namespace {

// When, around a batch's own StopSignals (nested in one that waits for the
// history entry, as a run is), a signal comes.
enum class SignalAt { Never, BeforeTheBatch, DuringTheBatch };

// Runs in a child process (a signal's mark lasts for the process): exits 0
// when the batch's cancel flag ends up set, 1 when not. `ignored`: the
// program was started with the signal ignored.
[[noreturn]] void run_batch_with_signal(int sig, SignalAt at, bool ignored = false) {
    if (ignored) ::signal(sig, SIG_IGN);
    const StopSignals until_recorded(nullptr, kSavingNote);
    if (at == SignalAt::BeforeTheBatch) ::raise(sig);
    const auto cancel = std::make_shared<std::atomic<bool>>(false);
    {
        const StopSignals batch(cancel);
        if (at == SignalAt::DuringTheBatch) ::raise(sig);
    }
    std::_Exit(cancel->load() ? 0 : 1);
}

// Guards that a stop asked while a batch is being set up, after the outer
// handlers are in place but before the batch's own, still stops the batch:
// it once ran to its end.
TEST(StopSignalsDeathTest, EveryStopReachesTheBatch) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        int sig;
        SignalAt at;
        int cancelled_status;  // 0 when the batch is told to stop
        bool ignored = false;  // the program started with it ignored
    };
    const Case cases[] = {
        {SIGINT, SignalAt::Never, 1},
        {SIGINT, SignalAt::BeforeTheBatch, 0},
        {SIGTERM, SignalAt::BeforeTheBatch, 0},
        {SIGHUP, SignalAt::BeforeTheBatch, 0},
        {SIGINT, SignalAt::DuringTheBatch, 0},
        {SIGHUP, SignalAt::DuringTheBatch, 0},
        {SIGQUIT, SignalAt::BeforeTheBatch, 0},
        {SIGQUIT, SignalAt::DuringTheBatch, 0},
        // Their default ends the program just as well.
        {SIGUSR1, SignalAt::BeforeTheBatch, 0},
        {SIGUSR2, SignalAt::DuringTheBatch, 0},
        {SIGALRM, SignalAt::DuringTheBatch, 0},
        {SIGXCPU, SignalAt::DuringTheBatch, 0},
        {SIGXFSZ, SignalAt::BeforeTheBatch, 0},
        {SIGVTALRM, SignalAt::DuringTheBatch, 0},
        {SIGRTMAX, SignalAt::DuringTheBatch, 0},
        // Started ignored (nohup, a shell's trap): it ends nothing, so it
        // stops nothing either; the four stop requests always stop.
        {SIGUSR1, SignalAt::DuringTheBatch, 1, true},
        {SIGXFSZ, SignalAt::DuringTheBatch, 1, true},
        {SIGINT, SignalAt::DuringTheBatch, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << ::strsignal(c.sig) << " at " << static_cast<int>(c.at)
                                          << (c.ignored ? ", ignored" : ""));
        EXPECT_EXIT(run_batch_with_signal(c.sig, c.at, c.ignored),
                    ::testing::ExitedWithCode(c.cancelled_status), "");
    }
}

}  // namespace
}  // namespace zintavel::cli
