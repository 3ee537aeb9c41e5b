/*
 * Builds the signal numbers treated as stop requests: four always, plus the others whose current
 * disposition is not ignore.
 */
#include "base/stop_signals.hpp"

#include <signal.h>

namespace zintavel {

std::vector<int> stop_signal_numbers() {
    std::vector<int> numbers{SIGINT, SIGTERM, SIGHUP, SIGQUIT};
    std::vector<int> others{SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF,
                            SIGXCPU, SIGXFSZ, SIGIO,   SIGPWR,    SIGSTKFLT};
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig)
        others.push_back(sig);
    for (int sig : others) {
        // With a null new action, sigaction only reads the current disposition.
        struct sigaction now {};
        if (::sigaction(sig, nullptr, &now) == 0 && now.sa_handler != SIG_IGN)
            numbers.push_back(sig);
    }
    return numbers;
}

}  // namespace zintavel
