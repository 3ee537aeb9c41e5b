// Wakes the main loop from worker threads: a worker calls `wake()` after it
// sent a result, and the handler runs on the main loop at once, instead of a
// timer finding the result up to a poll interval later. Wakes that come
// before the handler ran fold into one call.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "base/channel.hpp"

namespace zintavel::gtk {

class MainWake {
  public:
    // The handler drains whatever arrived and returns false once it wants
    // no more calls; it is then released on the main thread, so it may hold
    // widgets.
    static std::shared_ptr<MainWake> create(std::function<bool()> handler);

    // Any thread, any number of times; never throws.
    void wake();
    // Main thread: the handler is released and not called again.
    void stop();
    bool stopped() const;

    // For a worker: a callable that keeps this alive and wakes it.
    std::function<void()> waker();

    struct State;

  private:
    std::shared_ptr<State> state_;
};

// A worker's end of a one-result hand-over: sending wakes the main loop, and
// so does going away without sending (the work threw, or its job was dropped
// unrun), so the main loop learns of either at once. Move-only.
template <typename T>
class WakingSender {
  public:
    WakingSender(Sender<T> sender, std::function<void()> wake)
        : sender_(std::move(sender)), wake_(std::move(wake)) {}
    WakingSender(WakingSender&& other) noexcept
        : sender_(std::move(other.sender_)), wake_(std::exchange(other.wake_, nullptr)) {}
    WakingSender& operator=(WakingSender&&) = delete;
    WakingSender(const WakingSender&) = delete;
    WakingSender& operator=(const WakingSender&) = delete;
    ~WakingSender() { finish(); }

    void send(T value) {
        sender_.send(std::move(value));
        finish();
    }

  private:
    void finish() {
        sender_.close();
        if (auto wake = std::exchange(wake_, nullptr)) wake();
    }

    Sender<T> sender_;
    std::function<void()> wake_;
};

// Calls `take` once on the main loop as soon as the returned end sent its
// value, or with none once it went away without sending.
template <typename T>
WakingSender<T> take_on_main(std::function<void(std::optional<T>)> take) {
    auto [sender, receiver] = make_channel<T>();
    auto wake = MainWake::create(
        [receiver = std::make_shared<Receiver<T>>(std::move(receiver)), take = std::move(take)] {
            if (auto value = receiver->try_receive()) {
                take(std::move(value));
                return false;
            }
            if (!receiver->closed()) return true;
            take(std::nullopt);
            return false;
        });
    return WakingSender<T>(std::move(sender), wake->waker());
}

}  // namespace zintavel::gtk
