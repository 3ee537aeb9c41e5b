// Wakes the main loop from worker threads: a worker calls `wake()` after it
// sent a result, and the handler runs on the main loop at once, instead of a
// timer finding the result up to a poll interval later. Wakes that come
// before the handler ran fold into one call.
#pragma once

#include <functional>
#include <memory>

namespace zintavel::gtk {

class MainWake {
  public:
    // The handler drains whatever arrived and returns false once it wants
    // no more calls.
    static std::shared_ptr<MainWake> create(std::function<bool()> handler);

    // Any thread, any number of times.
    void wake();
    // Main thread: the handler is not called again.
    void stop();
    bool stopped() const;

    // For a worker: a callable that keeps this alive and wakes it.
    std::function<void()> waker();

    struct State;

  private:
    std::shared_ptr<State> state_;
};

}  // namespace zintavel::gtk
