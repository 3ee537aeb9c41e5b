// Admission of the memory-heavy step of each image (encoding) across the
// workers of a batch: an image asks for its estimated need first and waits
// while the images already encoding hold too much of the batch's budget, so
// the peak stays bounded whatever the number of workers. Images wait rather
// than fail; one that needs more than the whole budget runs alone.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "base/types.hpp"

namespace zintavel {

class MemoryGate {
  public:
    // In order: requests are admitted in the order they arrive, so a large
    // one is not passed for good by a stream of smaller ones; otherwise any
    // request that fits goes ahead.
    explicit MemoryGate(uint64_t budget, bool in_order = false)
        : budget_(budget), in_order_(in_order) {}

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
    // The most ever admitted at once.
    uint64_t peak() const;
    // Requests waiting for room now.
    size_t waiting() const;

  private:
    void release(uint64_t bytes);

    const uint64_t budget_;
    const bool in_order_;
    mutable std::mutex mutex_;
    std::condition_variable freed_;
    uint64_t in_use_ = 0;
    uint64_t peak_ = 0;
    size_t waiting_ = 0;
    uint64_t next_turn_ = 0;  // in order: the turn the next request takes
    uint64_t serving_ = 0;    // in order: the turn admitted next
};

// Half of the machine's physical memory (4 GiB when it cannot be read), less
// under an address-space limit or a control group's memory limit.
uint64_t default_memory_budget();

// What encoding a picture of `size` to `format` takes at its peak, the
// pixels included: the encoders' own measured need (memory::encode_need).
uint64_t encode_memory_estimate(Dimensions size, ImageFormat format);

}  // namespace zintavel
