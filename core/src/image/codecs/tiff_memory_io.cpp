/*
 * Adapts three byte holders to libtiff's client procedures, so that TIFFClientOpenExt reads a TIFF
 * from a memory span or from the first bytes of a file, or writes one into a string that grows.
 * Each open overload passes the holder itself as the thandle_t, and every procedure it installs
 * casts the handle back to that same type. `pos` is the shared cursor: seek sets it, and reads and
 * writes move it forward. Reads stop at the holder's size, only GrowingBytes accepts writes, and
 * mapping is refused, so libtiff reads through these procedures.
 */
#include "image/codecs/tiff_memory_io.hpp"

#include <algorithm>
#include <cstring>
#include <new>

#include "storage/file_io.hpp"

namespace zintavel::codecs::tiff_io {

namespace {

uint64_t size_of(const MemoryBytes& b) {
    return b.data.size();
}
uint64_t size_of(const FileBytes& b) {
    return b.size;
}
uint64_t size_of(const GrowingBytes& b) {
    return b.data.size();
}

// How many of `n` bytes a read at the position gets before the end.
template <typename Bytes>
size_t readable(const Bytes& b, tmsize_t n) {
    // A request of zero or less, or a cursor at or past the end, reads nothing; seek can leave
    // `pos` beyond the size. Example: size 100, pos 90 and n 16 give 10.
    if (n <= 0 || b.pos >= size_of(b)) return 0;
    return static_cast<size_t>(std::min<uint64_t>(static_cast<uint64_t>(n), size_of(b) - b.pos));
}

// Bytes in memory, copied out.
template <typename Bytes>
tmsize_t read_copy(thandle_t h, void* buf, tmsize_t n) {
    auto* b = static_cast<Bytes*>(h);
    const size_t k = readable(*b, n);
    if (k == 0) return 0;  // the bytes may be an empty span with no address
    std::memcpy(buf, b->data.data() + b->pos, k);
    b->pos += k;
    return static_cast<tmsize_t>(k);
}

tmsize_t read_file(thandle_t h, void* buf, tmsize_t n) {
    auto* b = static_cast<FileBytes*>(h);
    // The count asked of read_at is already clipped to `size`, so no bytes past that prefix are
    // requested.
    const size_t got = storage::read_at(b->fd, b->pos, buf, readable(*b, n));
    b->pos += got;
    return static_cast<tmsize_t>(got);
}

// -1 reports a failed write to libtiff for the two read-only holders.
tmsize_t no_write(thandle_t, void*, tmsize_t) {
    return -1;
}

tmsize_t write_growing(thandle_t h, void* buf, tmsize_t n) {
    auto* b = static_cast<GrowingBytes*>(h);
    // A negative count fails and a zero count succeeds with nothing written.
    if (n <= 0) return n == 0 ? 0 : -1;
    try {
        const uint64_t end = b->pos + static_cast<uint64_t>(n);
        // A write past the end grows the string, even after a seek beyond it, and resize fills the
        // gap with zero bytes. Example: size 10, pos 16 and n 4 resize to 20, with bytes 10 to 15
        // zero.
        if (end > b->data.size()) b->data.resize(end);
        std::memcpy(b->data.data() + b->pos, buf, static_cast<size_t>(n));
        b->pos = end;
        return n;
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

template <typename Bytes>
toff_t seek(thandle_t h, toff_t off, int whence) {
    auto* b = static_cast<Bytes*>(h);
    // Any `whence` other than SEEK_CUR or SEEK_END counts from zero.
    const uint64_t base = whence == SEEK_CUR ? b->pos : whence == SEEK_END ? size_of(*b) : 0;
    // The sum is unsigned, so an offset that would wrap fails with -1 and leaves `pos` as it was.
    if (off > UINT64_MAX - base) return static_cast<toff_t>(-1);
    b->pos = base + off;
    return b->pos;
}

template <typename Bytes>
toff_t size(thandle_t h) {
    return size_of(*static_cast<Bytes*>(h));
}

// The holder belongs to the caller, so closing has nothing to release.
int close(thandle_t) {
    return 0;
}
// Returning 0 tells libtiff that the file cannot be mapped.
int no_map(thandle_t, void**, toff_t*) {
    return 0;
}
void no_unmap(thandle_t, void*, toff_t) {}

}  // namespace

TIFF* open(const char* name, const char* mode, MemoryBytes& bytes, TIFFOpenOptions* opts) {
    return TIFFClientOpenExt(name, mode, &bytes, read_copy<MemoryBytes>, no_write,
                             seek<MemoryBytes>, close, size<MemoryBytes>, no_map, no_unmap, opts);
}

TIFF* open(const char* name, const char* mode, FileBytes& bytes, TIFFOpenOptions* opts) {
    return TIFFClientOpenExt(name, mode, &bytes, read_file, no_write, seek<FileBytes>, close,
                             size<FileBytes>, no_map, no_unmap, opts);
}

TIFF* open(const char* name, const char* mode, GrowingBytes& bytes, TIFFOpenOptions* opts) {
    return TIFFClientOpenExt(name, mode, &bytes, read_copy<GrowingBytes>, write_growing,
                             seek<GrowingBytes>, close, size<GrowingBytes>, no_map, no_unmap, opts);
}

}  // namespace zintavel::codecs::tiff_io
