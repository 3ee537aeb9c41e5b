// Background threads stand below the main thread, and what they start
// inherits their place.
#include "support/thread_priority.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace zintavel::gtk {
namespace {

// Each case lowers the priority only inside a spawned thread; 40 steps checks that the result
// stops at 19, and 0 checks that nothing changes.
TEST(ThreadPriority, LowersOnlyTheCallingThreadAndWhatItStarts) {
    const int main_before = this_thread_nice();
    struct Case {
        int steps;
    };
    for (const Case c : {Case{3}, Case{0}, Case{40}}) {
        int before = 0, returned = 0, after = 0, child = 0;
        std::thread([&] {
            before = this_thread_nice();
            returned = lower_this_thread_priority(c.steps);
            after = this_thread_nice();
            // A thread started after lowering must read the same value, so later threads inherit
            // the lowered place.
            std::thread([&] { child = this_thread_nice(); }).join();
        }).join();
        EXPECT_EQ(returned, std::min(before + c.steps, 19)) << c.steps;
        EXPECT_EQ(after, returned) << c.steps;
        EXPECT_EQ(child, after) << c.steps;
    }
    // The main thread never called the lowering function, so its value must be unchanged.
    EXPECT_EQ(this_thread_nice(), main_before);
}

}  // namespace
}  // namespace zintavel::gtk
