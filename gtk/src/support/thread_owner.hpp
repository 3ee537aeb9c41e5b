// The one owner of the desktop program's threads off the main thread (live
// previews, the rename preview, intake, the watch folders, the idle memory
// release): quitting stops and joins them before the program's static
// objects are destroyed, which a thread still running would use.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <utility>

namespace zintavel::gtk {

// Starts `work` on a thread of its own. False when no thread could be
// started or the program is quitting: `work` is then dropped unrun, its
// captures released on the calling thread.
bool start_owned_work(std::move_only_function<void()>& work) noexcept;

// start_owned_work for any callable, move-only ones included; running out
// of memory for it is one more way to have no thread. Never throws.
template <typename Work>
bool start_owned_thread(Work&& work) noexcept {
    try {
        std::move_only_function<void()> job(std::forward<Work>(work));
        return start_owned_work(job);
    } catch (...) {
        return false;
    }
}

// True once the program began to quit: work that loops takes nothing new.
bool quitting();

// Raised when the program begins to quit; a cancel flag for work that has
// one (an engine batch).
std::shared_ptr<std::atomic<bool>> quit_flag();

// Owned threads started and not yet ended; joins those that have.
size_t owned_threads_running();

// At quit, once the main loop has ended: raises quit_flag(), then waits
// until `deadline` for every owned thread to end, joining each, and for the
// engine's workers of abandoned images. True when nothing runs any more;
// false when some work could not stop in time (a decode in progress), so
// the process must end without destroying its static objects.
bool end_owned_threads(std::chrono::steady_clock::time_point deadline);

// How long the quit waits for work that cannot be cancelled.
inline constexpr std::chrono::milliseconds kQuitDeadline{2000};

// The program's end once its main loop has ended: returns when
// end_owned_threads found nothing left running within `wait`, so main may
// return; otherwise flushes the standard streams and ends the process at
// once with `status` (std::_Exit), leaving the static objects to the
// threads still at work.
void end_threads_or_exit(int status, std::chrono::milliseconds wait = kQuitDeadline);

}  // namespace zintavel::gtk
