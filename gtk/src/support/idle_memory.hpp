// The engine keeps freed image buffers and heap pages for the next image: a
// batch or a run of thumbnails started soon after another reuses them
// (faulting in fresh pages costs several percent of a batch). A window left
// open gives them back, instead of holding the last peak, once no such work
// has run for a while.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace zintavel::gtk {

class IdleRelease {
    struct State {
        std::atomic<uint64_t> started{0};
        std::atomic<int> active{0};
        std::chrono::milliseconds delay;
        std::function<void()> release;
    };
    struct Pending {
        std::shared_ptr<State> state;
        uint64_t started;  // the count when the last work ended
    };

  public:
    // Marks work as running while it lives; movable, from any thread.
    class Busy {
      public:
        Busy(Busy&& other) noexcept = default;
        Busy& operator=(Busy&& other) noexcept;
        ~Busy();
        // Ends the work now rather than with the token.
        void end();

      private:
        friend class IdleRelease;
        explicit Busy(std::shared_ptr<State> state) : state_(std::move(state)) {}
        std::shared_ptr<State> state_;
    };

    // `release` runs on the default main loop `delay` after the last work
    // ended, unless other work started meanwhile.
    IdleRelease(std::chrono::milliseconds delay, std::function<void()> release);

    Busy busy();

    // The program's own: 30 s, the engine's kept buffers and free heap
    // given back on a thread of their own.
    static IdleRelease& shared();

  private:
    std::shared_ptr<State> state_;
};

}  // namespace zintavel::gtk
