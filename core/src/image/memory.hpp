// Memory for large images: mappings aligned to and sized in huge pages, the
// advice that asks for transparent huge pages, and the heap settings that
// keep large blocks for reuse across the images of a batch.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zintavel::memory {

inline constexpr size_t kHugePage = size_t{2} << 20;

// `size` rounded up to whole huge pages; 0 when that does not fit.
size_t huge_page_length(size_t size);

// Asks for transparent huge pages on the whole huge pages inside the range.
// Advice only: when refused, the memory works as before.
void advise_huge_pages(void* start, size_t length);

// A private anonymous mapping of at least `size` bytes, aligned to a huge
// page; `capacity` receives its length (release with munmap). Null when the
// mapping fails.
uint8_t* map_huge_pages(size_t size, size_t& capacity);

// Hands the heap's free pages back to the system: keep_large_buffers keeps
// them for the next image, which a long-lived program does not want once a
// batch is over (nothing under AddressSanitizer).
void release_free_heap();

// Tunes the heap once per process so that large blocks stay in it for
// reuse (nothing under AddressSanitizer).
void keep_large_buffers();

// Whether threads made from now on take heap arenas of their own (one per
// processor at most) or share the main one (nothing under AddressSanitizer).
void thread_arenas(bool own);

// Marks the heap of the calling thread's arena for transparent huge pages,
// as keep_large_buffers does the main one: a worker's codecs fault their
// working memory in 2 MiB at a time, and run with fewer TLB misses. For a
// thread that does decoding or encoding, before it does any.
void advise_thread_heap();

}  // namespace zintavel::memory
