// Admission of the memory-heavy step of each image (encoding) across the
// workers of a batch: an image asks for its estimated need first and waits
// while the images already encoding hold too much of the batch's budget, so
// the peak stays bounded whatever the number of workers. Images wait rather
// than fail; one that needs more than the whole budget runs alone, and only
// one that needs more than an image may hold alone (the ceiling) is refused.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>

#include "base/types.hpp"
#include "engine/cgroup_limit.hpp"

namespace zintavel {

class MemoryGate {
  public:
    // In order: requests are admitted in the order they arrive, so a large
    // one is not passed for good by a stream of smaller ones; otherwise any
    // request that fits goes ahead.
    // `ceiling` is what one image may hold running alone, never below the
    // budget (0: the budget).
    explicit MemoryGate(uint64_t budget, bool in_order = false, uint64_t ceiling = 0)
        : budget_(budget), ceiling_(std::max(budget, ceiling)), in_order_(in_order) {}

    // Held while the admitted step runs; gives the bytes back when it ends.
    class Ticket {
      public:
        Ticket(MemoryGate* gate, uint64_t bytes) : gate_(gate), bytes_(bytes) {}
        Ticket(Ticket&& other) noexcept : gate_(other.gate_), bytes_(other.bytes_) {
            other.gate_ = nullptr;
        }
        Ticket& operator=(Ticket&&) = delete;
        ~Ticket();

      private:
        MemoryGate* gate_;
        uint64_t bytes_;
    };

    // Waits until `bytes` fit beside what is admitted, or nothing is.
    Ticket admit(uint64_t bytes);

    uint64_t budget() const { return budget_; }
    // The most one image may ask for: more can never be admitted.
    uint64_t ceiling() const { return ceiling_; }
    // The most ever admitted at once.
    uint64_t peak() const;
    // Requests waiting for room now.
    size_t waiting() const;

  private:
    void release(uint64_t bytes);

    const uint64_t budget_;
    const uint64_t ceiling_;
    const bool in_order_;
    mutable std::mutex mutex_;
    std::condition_variable freed_;
    uint64_t in_use_ = 0;
    uint64_t peak_ = 0;
    size_t waiting_ = 0;
    uint64_t next_turn_ = 0;  // in order: the turn the next request takes
    uint64_t serving_ = 0;    // in order: the turn admitted next
};

// What the images of a batch may hold: `batch` all together, `ceiling` one
// image running alone while the others wait (never below `batch`).
struct MemoryLimits {
    uint64_t batch = 0;
    uint64_t ceiling = 0;
};

// The limits under `physical` bytes of memory, an address-space limit and a
// control group's memory limit. Half of the physical memory, or of the
// address space, for both. Under a control group's limit (where the kernel
// kills) the batch takes three quarters of it, and an image alone all of it
// but what the program keeps for itself.
MemoryLimits memory_limits_for(uint64_t physical, std::optional<uint64_t> address_space,
                               std::optional<uint64_t> cgroup);

// The limits of this machine and process (8 GiB of memory when it cannot be
// read), the control group's limit read through `files`.
MemoryLimits default_memory_limits(const memory::CgroupFiles& files = {});

// The batch's part of default_memory_limits.
uint64_t default_memory_budget();

// What encoding a picture of `size` to `format` takes at its peak, the
// pixels included: the encoders' own measured need (memory::encode_need).
uint64_t encode_memory_estimate(Dimensions size, ImageFormat format);

}  // namespace zintavel
