// A channel for exactly one message from a worker thread to the main loop.
// The receiver tells apart "nothing yet" from "the sender is gone"; a send
// after the receiver was dropped is discarded.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace zintavel::gtk::steps {

template <typename T>
struct ChannelState {
    std::mutex mutex;
    std::optional<T> value;
    bool sender_alive = true;
};

template <typename T>
class Sender {
  public:
    explicit Sender(std::shared_ptr<ChannelState<T>> s) : s_(std::move(s)) {}
    Sender(Sender&&) noexcept = default;
    Sender& operator=(Sender&&) noexcept = default;
    Sender(const Sender&) = delete;
    Sender& operator=(const Sender&) = delete;
    ~Sender() {
        if (!s_) return;
        std::lock_guard lock(s_->mutex);
        s_->sender_alive = false;
    }
    void send(T v) {
        std::lock_guard lock(s_->mutex);
        s_->value = std::move(v);
    }

  private:
    std::shared_ptr<ChannelState<T>> s_;
};

enum class RecvStatus { Empty, Disconnected, Ready };

template <typename T>
class Receiver {
  public:
    explicit Receiver(std::shared_ptr<ChannelState<T>> s) : s_(std::move(s)) {}
    // Takes the message without waiting.
    RecvStatus try_recv(T& out) {
        std::lock_guard lock(s_->mutex);
        if (s_->value) {
            out = std::move(*s_->value);
            s_->value.reset();
            return RecvStatus::Ready;
        }
        return s_->sender_alive ? RecvStatus::Empty : RecvStatus::Disconnected;
    }

  private:
    std::shared_ptr<ChannelState<T>> s_;
};

template <typename T>
std::pair<Sender<T>, Receiver<T>> make_channel() {
    auto s = std::make_shared<ChannelState<T>>();
    return {Sender<T>(s), Receiver<T>(s)};
}

}  // namespace zintavel::gtk::steps
