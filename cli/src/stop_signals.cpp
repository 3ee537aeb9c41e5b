#include "stop_signals.hpp"

#include <signal.h>
#include <unistd.h>

#include <atomic>

namespace zintavel::cli {

namespace {

std::atomic<bool>* volatile g_cancel = nullptr;
volatile sig_atomic_t g_signal = 0;

void on_stop(int sig) {
    if (g_signal != 0) {
        // Asked again: nothing is waited for any more but the history
        // entry, which is never given up.
        static constexpr char kAgain[] = "\nStopping: saving the history entry...\n";
        (void)!::write(STDERR_FILENO, kAgain, sizeof kAgain - 1);
        return;
    }
    g_signal = sig;
    if (g_cancel) g_cancel->store(true);
    static constexpr char kNote[] = "\nStopping: abandoning the images in progress...\n";
    (void)!::write(STDERR_FILENO, kNote, sizeof kNote - 1);
}

}  // namespace

StopSignals::StopSignals(SharedFlag cancel) : cancel_(std::move(cancel)), previous_(g_cancel) {
    static_assert(std::atomic<bool>::is_always_lock_free);
    g_cancel = cancel_.get();
    struct sigaction sa {};
    sa.sa_handler = on_stop;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGINT, &sa, &old_int_);
    ::sigaction(SIGTERM, &sa, &old_term_);
}

StopSignals::~StopSignals() {
    // Outside every StopSignals a signal ends the program as usual. Once one
    // arrived the handlers stay, so another cannot end the program before
    // the batch is recorded; end_as_stopped answers it.
    g_cancel = previous_;
    if (g_signal != 0) return;
    ::sigaction(SIGINT, &old_int_, nullptr);
    ::sigaction(SIGTERM, &old_term_, nullptr);
}

int stop_signal_received() {
    return g_signal;
}

void end_as_stopped() {
    const int sig = g_signal;
    if (sig == 0) return;
    ::signal(sig, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(sig);
}

}  // namespace zintavel::cli
