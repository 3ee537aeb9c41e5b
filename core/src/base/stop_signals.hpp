// The signals both programs answer by stopping cleanly: a running batch is
// cancelled and recorded before the program ends.
#pragma once

#include <vector>

namespace zintavel {

// SIGINT, SIGTERM, SIGHUP and SIGQUIT always; every other catchable signal
// whose default ends the process, unless the program was started with it
// ignored (nohup, a shell's trap), as it would then not end the program
// either. SIGPIPE is not among them: a reader that goes away only makes
// writes to it fail. Faults (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT,
// SIGSYS, SIGTRAP) are left alone: nothing asked for them.
std::vector<int> stop_signal_numbers();

}  // namespace zintavel
