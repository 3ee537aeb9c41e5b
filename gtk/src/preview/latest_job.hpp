// Runs one job at a time for a page, newest first: a job submitted while
// another runs replaces any job still waiting, so quick changes never pile
// up work. Results come back tagged with the generation they were asked
// under, through a channel the main loop drains when the worker wakes it. No
// widgets here.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "base/channel.hpp"
#include "support/thread_owner.hpp"

namespace zintavel::gtk::preview {

template <typename Job, typename Result>
class LatestJobRunner {
  public:
    // Called on the worker thread; an exception counts as no result.
    using Work = std::function<Result(const Job&)>;
    struct Done {
        uint32_t generation = 0;
        std::optional<Result> result;
    };

    explicit LatestJobRunner(Work work) : state_(std::make_shared<State>(std::move(work))) {
        auto [sender, receiver] = make_channel<Done>();
        state_->sender.emplace(std::move(sender));
        receiver_.emplace(std::move(receiver));
    }
    ~LatestJobRunner() {
        if (receiver_) receiver_->close();
    }
    LatestJobRunner(const LatestJobRunner&) = delete;
    LatestJobRunner& operator=(const LatestJobRunner&) = delete;

    // Queues `job` in place of any job not started yet; starts the worker when idle.
    void submit(uint32_t generation, Job job) {
        std::lock_guard lock(state_->mutex);
        state_->pending = std::make_pair(generation, std::move(job));
        if (state_->running) return;
        // No thread now: the job waits for the next submit.
        if (start_owned_thread([state = state_] { run(state); })) state_->running = true;
    }

    // Called on the worker after each result is sent and once the worker
    // ends (then busy() is false), e.g. to wake the main loop. Set it
    // before the first submit.
    void set_on_result(std::function<void()> on_result) {
        std::lock_guard lock(state_->mutex);
        state_->on_result = std::move(on_result);
    }

    // A finished job's result, when one is ready.
    std::optional<Done> try_take() { return receiver_->try_receive(); }

    // True while a job runs or waits.
    bool busy() const {
        std::lock_guard lock(state_->mutex);
        return state_->running || state_->pending.has_value();
    }

  private:
    struct State {
        explicit State(Work w) : work(std::move(w)) {}
        std::mutex mutex;
        std::optional<std::pair<uint32_t, Job>> pending;
        bool running = false;
        Work work;
        std::function<void()> on_result;
        std::optional<Sender<Done>> sender;
    };

    static void run(const std::shared_ptr<State>& state) {
        for (;;) {
            std::optional<std::pair<uint32_t, Job>> next;
            {
                std::lock_guard lock(state->mutex);
                // At quit a waiting job is left unrun.
                if (!state->pending || quitting()) {
                    state->running = false;
                    // Told again: a result taken while this worker still
                    // counted as busy is then seen as the last.
                    if (state->on_result) state->on_result();
                    return;
                }
                next.swap(state->pending);
            }
            Done done{next->first, std::nullopt};
            try {
                done.result.emplace(state->work(next->second));
            } catch (...) {
                done.result.reset();
            }
            std::lock_guard lock(state->mutex);
            state->sender->send(std::move(done));
            if (state->on_result) state->on_result();
        }
    }

    std::shared_ptr<State> state_;
    std::optional<Receiver<Done>> receiver_;
};

}  // namespace zintavel::gtk::preview
