// libtiff's client procedures in one place: a TIFF read from bytes in
// memory, from the first bytes of an open file, or written into a buffer
// that grows. libtiff is given no mapping; it reads what it needs.
#pragma once

#include <tiffio.h>

#include <cstdint>
#include <span>
#include <string>

namespace zintavel::codecs::tiff_io {

// The most libtiff may take at once where only a file's directories are
// read (its size, its orientation, its strips within the file): a table of
// eight million strips, far more than any real picture has.
inline constexpr tmsize_t kMaxDirectoryAlloc = tmsize_t{64} << 20;

// Bytes in memory, read only.
struct MemoryBytes {
    std::span<const uint8_t> data;
    uint64_t pos = 0;
};

// The first `size` bytes of the file open as `fd`, read by position (the
// file's own offset is left alone); nothing past them.
struct FileBytes {
    int fd = -1;
    uint64_t size = 0;
    uint64_t pos = 0;
};

// A file written into memory: writes past the end grow it.
struct GrowingBytes {
    std::string data;
    uint64_t pos = 0;
};

// TIFFClientOpenExt over each; `mode` as libtiff takes it. The value must
// outlive the TIFF.
TIFF* open(const char* name, const char* mode, MemoryBytes& bytes, TIFFOpenOptions* opts);
TIFF* open(const char* name, const char* mode, FileBytes& bytes, TIFFOpenOptions* opts);
TIFF* open(const char* name, const char* mode, GrowingBytes& bytes, TIFFOpenOptions* opts);

}  // namespace zintavel::codecs::tiff_io
