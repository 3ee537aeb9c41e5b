#include "support/idle_memory.hpp"

#include <glib.h>

#include "image/image.hpp"
#include "image/memory.hpp"
#include "support/thread_owner.hpp"

namespace zintavel::gtk {

IdleRelease::IdleRelease(std::chrono::milliseconds delay, std::function<void()> release)
    : state_(std::make_shared<State>()) {
    state_->delay = delay;
    state_->release = std::move(release);
}

IdleRelease::Busy IdleRelease::busy() {
    ++state_->started;
    ++state_->active;
    return Busy(state_);
}

IdleRelease::Busy& IdleRelease::Busy::operator=(Busy&& other) noexcept {
    if (this != &other) {
        end();
        state_ = std::move(other.state_);
    }
    return *this;
}

IdleRelease::Busy::~Busy() {
    end();
}

void IdleRelease::Busy::end() {
    if (!state_) return;
    auto state = std::move(state_);
    const uint64_t started = state->started.load();
    if (--state->active > 0) return;
    try {
        g_timeout_add_full(
            G_PRIORITY_LOW, static_cast<guint>(state->delay.count()),
            [](gpointer data) -> gboolean {
                const auto* p = static_cast<const Pending*>(data);
                if (p->state->started.load() == p->started && p->state->active.load() == 0)
                    p->state->release();
                return G_SOURCE_REMOVE;
            },
            new Pending{state, started}, [](gpointer data) { delete static_cast<Pending*>(data); });
    } catch (...) {
        // Nothing scheduled: the memory stays kept, which is only a cost.
    }
}

IdleRelease& IdleRelease::shared() {
    static IdleRelease* release = new IdleRelease(std::chrono::seconds(30), [] {
        // Trimming a large heap takes a while: not on the main loop. With
        // no thread the memory stays kept, which is only a cost.
        (void)start_owned_thread([] {
            Image::release_kept_buffers();
            memory::release_free_heap();
        });
    });
    return *release;
}

}  // namespace zintavel::gtk
