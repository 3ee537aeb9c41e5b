#include "engine/memory_gate.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>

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

MemoryLimits memory_limits_for(uint64_t physical, std::optional<uint64_t> address_space,
                               std::optional<uint64_t> cgroup) {
    MemoryLimits limits{physical / 2, physical / 2};
    const auto lower = [&](uint64_t batch, uint64_t ceiling) {
        limits.batch = std::min(limits.batch, batch);
        limits.ceiling = std::min(limits.ceiling, std::max(batch, ceiling));
    };
    // An address-space limit (ulimit -v) is a harder wall than physical
    // memory: past it the codecs' allocations fail, and libavif aborts. The
    // codecs' threads and heaps reserve far more than they touch, so half.
    if (address_space) lower(*address_space / 2, *address_space / 2);
    // A control group's limit (a container, a systemd slice) is where the
    // kernel kills. It counts only memory in use, not address space, so
    // three quarters go to the batch's images; an image alone may use all
    // but what the program holds besides: its code, the buffers kept for
    // reuse (up to 256 MiB) and the desktop's thumbnails.
    constexpr uint64_t kProgramOwn = uint64_t{512} << 20;
    if (cgroup) lower(*cgroup / 4 * 3, *cgroup > kProgramOwn ? *cgroup - kProgramOwn : 0);
    return limits;
}

MemoryLimits default_memory_limits(const memory::CgroupFiles& files) {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long page_size = ::sysconf(_SC_PAGESIZE);
    const uint64_t physical = (pages <= 0 || page_size <= 0)
                                  ? uint64_t{8} << 30
                                  : static_cast<uint64_t>(pages) * static_cast<uint64_t>(page_size);
    std::optional<uint64_t> address_space;
    struct rlimit limit;
    if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        address_space = static_cast<uint64_t>(limit.rlim_cur);
    return memory_limits_for(physical, address_space, memory::cgroup_memory_limit(files));
}

uint64_t default_memory_budget() {
    return default_memory_limits().batch;
}

uint64_t encode_memory_estimate(Dimensions size, ImageFormat format) {
    // The encoders are fed 8-bit RGBA.
    return memory::encode_need(size, PixelLayout::Rgba8, format);
}

}  // namespace zintavel
