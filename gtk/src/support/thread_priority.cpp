/*
 * Reads and raises the nice value of the calling thread, which is addressed by its own thread id.
 */
#include "support/thread_priority.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace zintavel::gtk {

int this_thread_nice() {
    errno = 0;
    const int value = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
    // getpriority may return -1 on success, so errno is cleared first; after a failure the value
    // is 0.
    return errno == 0 ? value : 0;
}

int lower_this_thread_priority(int steps) {
    const int now = this_thread_nice();
    // A negative step counts as 0; nice 17 plus 5 is clamped to 19.
    const int wanted = std::clamp(now + std::max(steps, 0), -20, 19);
    if (wanted == now) return now;
    if (::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), wanted) != 0) return now;
    return wanted;
}

}  // namespace zintavel::gtk
