#include "stop_signals.hpp"

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace zintavel::cli {

namespace {

// Set on the main thread, read by the handler on whichever thread the
// signal lands.
std::atomic<std::atomic<bool>*> g_cancel = nullptr;
std::atomic<const char*> g_note = kAbandonNote;
volatile sig_atomic_t g_signal = 0;

void say(const char* text) {
    (void)!::write(STDERR_FILENO, text, std::strlen(text));
}

void on_stop(int sig) {
    if (g_signal != 0) {
        // Asked again: nothing is waited for any more but the history
        // entry, which is never given up.
        say(kSavingNote);
        return;
    }
    g_signal = sig;
    if (std::atomic<bool>* cancel = g_cancel.load()) cancel->store(true);
    say(g_note.load());
}

}  // namespace

StopSignals::StopSignals(SharedFlag cancel, const char* note)
    : cancel_(std::move(cancel)), previous_(g_cancel), previous_note_(g_note) {
    static_assert(std::atomic<bool>::is_always_lock_free);
    static_assert(std::atomic<std::atomic<bool>*>::is_always_lock_free);
    static_assert(std::atomic<const char*>::is_always_lock_free);
    g_cancel = cancel_.get();
    g_note = note;
    struct sigaction sa {};
    sa.sa_handler = on_stop;
    sigemptyset(&sa.sa_mask);
    for (int sig : stop_signal_numbers()) {
        struct sigaction old {};
        if (::sigaction(sig, &sa, &old) == 0) old_.emplace_back(sig, old);
    }
    // A stop asked before this batch began stops it before its first image.
    if (g_signal != 0 && cancel_) cancel_->store(true);
}

StopSignals::~StopSignals() {
    // Outside every StopSignals a signal ends the program as usual. Once one
    // arrived the handlers stay, so another cannot end the program before
    // the batch is recorded; end_as_stopped answers it.
    g_cancel = previous_;
    g_note = previous_note_;
    if (g_signal != 0) return;
    for (const auto& [sig, old] : old_)
        ::sigaction(sig, &old, nullptr);
}

int stop_signal_received() {
    return g_signal;
}

void end_as_stopped() {
    const int sig = g_signal;
    if (sig == 0) return;
    // A stop asked for is no crash: no core file, whatever the signal's
    // default.
    if (sig == SIGQUIT || sig == SIGXCPU || sig == SIGXFSZ) {
        const struct rlimit no_core {};
        ::setrlimit(RLIMIT_CORE, &no_core);
    }
    ::signal(sig, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(sig);
}

}  // namespace zintavel::cli
