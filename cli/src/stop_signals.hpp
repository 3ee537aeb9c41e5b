// Interrupting a batch: the first signal that would end the program (SIGINT,
// SIGTERM, SIGHUP for a closed terminal, SIGQUIT for Ctrl+\, and every other
// one whose default ends a process: SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU,
// SIGXFSZ...) stops it at once (no image is started, those running
// are abandoned), its summary and history entry are still written, and the
// program then ends as the signal asks. A later signal never cuts that
// short: the history entry is always written. Faults (SIGSEGV, SIGBUS,
// SIGFPE, SIGILL, SIGABRT, SIGSYS, SIGTRAP) are left alone: nothing asked
// for them, and what the process holds then cannot be trusted.
#pragma once

#include <signal.h>

#include <atomic>
#include <utility>
#include <vector>

#include "base/stop_signals.hpp"
#include "engine/executor.hpp"

namespace zintavel::cli {

inline constexpr const char kAbandonNote[] = "\nStopping: abandoning the images in progress...\n";
inline constexpr const char kSavingNote[] = "\nStopping: saving the history entry...\n";

class StopSignals {
  public:
    // Sets `cancel` on the first signal while this value lives, and writes
    // `note` (a literal) to standard error. Values nest: the newest one's
    // flag and note count, and its end brings the one before back. Once a
    // signal came, the handlers stay until end_as_stopped. A signal that
    // came before sets `cancel` at once. `cancel` may be null: only the note
    // and the handlers count then.
    explicit StopSignals(SharedFlag cancel, const char* note = kAbandonNote);
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

  private:
    SharedFlag cancel_;
    std::atomic<bool>* previous_;
    const char* previous_note_;
    // The signals taken over, with what was there before.
    std::vector<std::pair<int, struct sigaction>> old_;
};

// The signals a batch answers by stopping: zintavel::stop_signal_numbers.
using zintavel::stop_signal_numbers;

// The signal that asked a batch to stop, or 0.
int stop_signal_received();

// When a signal asked a batch to stop, ends the process as that signal
// would have (the status a shell reports for it, without a core file for
// SIGQUIT: a stop asked for is no crash); otherwise returns.
void end_as_stopped();

}  // namespace zintavel::cli
