#include "image/memory.hpp"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "base/sanitizer.hpp"

namespace zintavel::memory {

size_t huge_page_length(size_t size) {
    if (size > SIZE_MAX - 2 * kHugePage) return 0;
    return (size + kHugePage - 1) / kHugePage * kHugePage;
}

void advise_huge_pages(void* start, size_t length) {
    const auto begin = reinterpret_cast<uintptr_t>(start);
    const uintptr_t first = (begin + kHugePage - 1) & ~(uintptr_t{kHugePage} - 1);
    const uintptr_t last = (begin + length) & ~(uintptr_t{kHugePage} - 1);
    if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

// Large buffers are mapped on their own, aligned to and sized in 2 MiB
// units and marked for transparent huge pages: a fresh huge page faults in
// once instead of 512 times, which makes first touches about ten times
// cheaper on virtual machines.
uint8_t* map_huge_pages(size_t size, size_t& capacity) {
    const size_t length = huge_page_length(size);
    if (length == 0) return nullptr;
    const size_t span = length + kHugePage;
    void* raw = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    const auto start = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t aligned = (start + kHugePage - 1) & ~(uintptr_t{kHugePage} - 1);
    if (aligned > start) ::munmap(raw, aligned - start);
    if (const size_t tail = start + span - (aligned + length); tail > 0)
        ::munmap(reinterpret_cast<void*>(aligned + length), tail);
    auto* p = reinterpret_cast<uint8_t*>(aligned);
    advise_huge_pages(p, length);
    capacity = length;
    return p;
}

// Returning large blocks to the kernel after every image and faulting fresh
// pages in for the next one costs more than the work on them on some
// machines, so they stay in the heap for reuse. (Pixel buffers of a megabyte
// and more are recycled by Image itself, outside the heap.)
//
// Threads share the main arena, whose pages the workers reuse image after
// image, except in batches that encode AV1 (thread_arenas): its encoder
// allocates and frees small blocks by the hundred thousand a second on some
// pictures, and eight encoders behind one arena's lock spent much of the
// batch waiting for it (tens of thousands of sleeps a batch). Workers mark
// their arena's heap for huge pages (advise_thread_heap).
//
// The codecs' working memory comes from the heap too, and every worker's
// first image faults it in. The main heap is grown once up front and that
// range marked for transparent huge pages: one fault per 2 MiB instead of 512.
void keep_large_buffers() {
    static std::once_flag once;
    std::call_once(once, [] {
        if constexpr (kAddressSanitizer) return;
        mallopt(M_MMAP_THRESHOLD, 256 * 1024 * 1024);
        mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
        mallopt(M_ARENA_MAX, 1);
        constexpr size_t kReserve = size_t{192} << 20;
        if (void* block = std::malloc(kReserve)) {
            advise_huge_pages(block, kReserve);
            std::free(block);  // stays in the heap: under the trim threshold
        }
    });
}

void thread_arenas(bool own) {
    if constexpr (kAddressSanitizer) return;
    // The main arena counts too. Lowering the limit later leaves the arenas
    // made meanwhile to be shared by the threads that come after.
    mallopt(
        M_ARENA_MAX,
        own ? static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 255u) + 1) : 1);
}

void advise_thread_heap() {
    if constexpr (kAddressSanitizer) return;
    // glibc grows the main arena at the program break and keeps every other
    // arena in heaps of 64 MiB, mapped above it, reserved whole and aligned
    // to their size.
    constexpr uintptr_t kHeapSize = uintptr_t{64} << 20;
    void* probe = std::malloc(64);
    if (!probe) return;
    const auto at = reinterpret_cast<uintptr_t>(probe);
    if (at >= reinterpret_cast<uintptr_t>(::sbrk(0)))
        ::madvise(reinterpret_cast<void*>(at & ~(kHeapSize - 1)), kHeapSize, MADV_HUGEPAGE);
    std::free(probe);
}

void release_free_heap() {
    if constexpr (kAddressSanitizer) return;
    malloc_trim(0);
}

}  // namespace zintavel::memory
