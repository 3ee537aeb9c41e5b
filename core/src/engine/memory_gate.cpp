#include "engine/memory_gate.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>

#include "engine/cgroup_limit.hpp"
#include "image/memory_budget.hpp"

namespace zintavel {

MemoryGate::Ticket::~Ticket() {
    if (gate_) gate_->release(bytes_);
}

MemoryGate::Ticket MemoryGate::admit(uint64_t bytes) {
    std::unique_lock lock(mutex_);
    const uint64_t turn = next_turn_++;
    ++waiting_;
    freed_.wait(lock, [&] {
        return (!in_order_ || turn == serving_) && (in_use_ == 0 || in_use_ + bytes <= budget_);
    });
    --waiting_;
    in_use_ += bytes;
    peak_ = std::max(peak_, in_use_);
    if (in_order_) {
        ++serving_;
        lock.unlock();
        freed_.notify_all();  // the next turn may fit beside this one
    }
    return Ticket(this, bytes);
}

uint64_t MemoryGate::peak() const {
    std::lock_guard lock(mutex_);
    return peak_;
}

size_t MemoryGate::waiting() const {
    std::lock_guard lock(mutex_);
    return waiting_;
}

void MemoryGate::release(uint64_t bytes) {
    {
        std::lock_guard lock(mutex_);
        in_use_ -= bytes;
    }
    freed_.notify_all();
}

uint64_t default_memory_budget() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long page_size = ::sysconf(_SC_PAGESIZE);
    uint64_t budget = (pages <= 0 || page_size <= 0)
                          ? uint64_t{4} << 30
                          : static_cast<uint64_t>(pages) * static_cast<uint64_t>(page_size) / 2;
    // An address-space limit (ulimit -v) is a harder wall than physical
    // memory: past it the codecs' allocations fail, and libavif aborts.
    struct rlimit limit;
    if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        budget = std::min<uint64_t>(budget, static_cast<uint64_t>(limit.rlim_cur) / 2);
    // A control group's limit (a container, a systemd slice) is where the
    // kernel kills. It counts only memory in use, not address space, so
    // three quarters go to images; the rest is the program's own.
    if (const auto group = memory::cgroup_memory_limit())
        budget = std::min<uint64_t>(budget, *group / 4 * 3);
    return budget;
}

uint64_t encode_memory_estimate(Dimensions size, ImageFormat format) {
    // The encoders are fed 8-bit RGBA.
    return memory::encode_need(size, PixelLayout::Rgba8, format);
}

}  // namespace zintavel
