#include "support/main_wake.hpp"

#include <glib.h>

#include <atomic>
#include <cstdint>
#include <new>

namespace zintavel::gtk {

struct MainWake::State {
    std::function<bool()> handler;
    std::atomic<bool> pending{false};
    std::atomic<bool> stopped{false};
};

namespace {

using StatePtr = std::shared_ptr<MainWake::State>;

// GLib hands an idle source to the main loop under locks of its own, which
// ThreadSanitizer does not see; this pair states that order in the
// language's terms: what a worker wrote before its wake is seen by the
// handler.
std::atomic<uint64_t> g_wakes_handed{0};

gboolean run_handler(gpointer data) {
    (void)g_wakes_handed.load(std::memory_order_acquire);
    const StatePtr& state = *static_cast<StatePtr*>(data);
    // Cleared first: a result sent while the handler runs wakes it again.
    state->pending.store(false);
    if (state->stopped.load() || !state->handler) return G_SOURCE_REMOVE;
    // Held here while it runs, so a handler that stops its own wake is not
    // released under itself; a finished one is released here, on the main
    // thread, rather than wherever the last waker goes.
    std::function<bool()> handler = std::move(state->handler);
    state->handler = nullptr;
    if (handler() && !state->stopped.load())
        state->handler = std::move(handler);
    else
        state->stopped.store(true);
    return G_SOURCE_REMOVE;
}

void wake_state(const StatePtr& state) noexcept {
    if (state->stopped.load() || state->pending.exchange(true)) return;
    // Out of memory: the wake is lost, the next one tries again.
    auto* held = new (std::nothrow) StatePtr(state);
    if (!held) {
        state->pending.store(false);
        return;
    }
    g_wakes_handed.fetch_add(1, std::memory_order_release);
    g_idle_add_full(G_PRIORITY_DEFAULT, &run_handler, held,
                    [](gpointer data) { delete static_cast<StatePtr*>(data); });
}

}  // namespace

std::shared_ptr<MainWake> MainWake::create(std::function<bool()> handler) {
    auto wake = std::make_shared<MainWake>();
    wake->state_ = std::make_shared<State>();
    wake->state_->handler = std::move(handler);
    return wake;
}

void MainWake::wake() {
    wake_state(state_);
}

void MainWake::stop() {
    state_->stopped.store(true);
    state_->handler = nullptr;
}

bool MainWake::stopped() const {
    return state_->stopped.load();
}

std::function<void()> MainWake::waker() {
    return [state = state_] { wake_state(state); };
}

}  // namespace zintavel::gtk
