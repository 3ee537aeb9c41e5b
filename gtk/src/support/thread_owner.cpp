#include "support/thread_owner.hpp"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <list>
#include <mutex>
#include <thread>
#include <utility>

#include "engine/executor.hpp"

namespace zintavel::gtk {

namespace {

struct Owned {
    std::thread thread;
    // Set once the work and its captures are gone; the thread then only returns.
    bool done = false;
};

struct Owner {
    std::mutex mutex;
    std::condition_variable ended;
    std::list<Owned> threads;
    std::shared_ptr<std::atomic<bool>> quit = std::make_shared<std::atomic<bool>>(false);
};

// Never destroyed: a thread that outlived the quit's deadline still reaches it.
Owner& owner() {
    static Owner* o = new Owner;
    return *o;
}

// Joins the threads whose work has ended; the caller holds the lock.
void reap(Owner& o) {
    for (auto it = o.threads.begin(); it != o.threads.end();) {
        if (!it->done) {
            ++it;
            continue;
        }
        it->thread.join();
        it = o.threads.erase(it);
    }
}

void run_owned(std::list<Owned>::iterator self, std::move_only_function<void()> work) {
    try {
        work();
    } catch (...) {
        // The work's own failure; the thread still counts as ended.
    }
    work = nullptr;
    Owner& o = owner();
    std::lock_guard lock(o.mutex);
    self->done = true;
    o.ended.notify_all();
}

}  // namespace

bool start_owned_work(std::move_only_function<void()>& work) noexcept {
    // Released after the lock when it is not run.
    std::move_only_function<void()> job = std::move(work);
    Owner& o = owner();
    std::lock_guard lock(o.mutex);
    reap(o);
    if (o.quit->load()) return false;
    try {
        const auto self = o.threads.emplace(o.threads.end());
        try {
            self->thread = std::thread(
                [self, job = std::move(job)]() mutable { run_owned(self, std::move(job)); });
        } catch (...) {
            o.threads.erase(self);
            return false;
        }
    } catch (...) {
        return false;
    }
    return true;
}

bool quitting() {
    return owner().quit->load();
}

std::shared_ptr<std::atomic<bool>> quit_flag() {
    return owner().quit;
}

size_t owned_threads_running() {
    Owner& o = owner();
    std::lock_guard lock(o.mutex);
    reap(o);
    size_t running = 0;
    for (const Owned& t : o.threads)
        running += t.done ? 0 : 1;
    return running;
}

bool end_owned_threads(std::chrono::steady_clock::time_point deadline) {
    Owner& o = owner();
    o.quit->store(true);
    {
        std::unique_lock lock(o.mutex);
        o.ended.wait_until(lock, deadline, [&] {
            for (const Owned& t : o.threads)
                if (!t.done) return false;
            return true;
        });
        reap(o);
        if (!o.threads.empty()) return false;
    }
    // A cancelled batch leaves the workers of its abandoned images to end
    // on their own; they report to nobody, so they are polled.
    while (PipelineExecutor::workers_alive() > 0) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void end_threads_or_exit(int status, std::chrono::milliseconds wait) {
    if (end_owned_threads(std::chrono::steady_clock::now() + wait)) return;
    std::fflush(nullptr);
    std::_Exit(status);
}

}  // namespace zintavel::gtk
