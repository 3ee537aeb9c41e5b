// Feeds arbitrary bytes to every image decoder: the first byte picks the
// format (its ImageFormat value), the rest is the file. A small pixel ceiling
// keeps each run fast; the ceiling logic itself is the same.
#include <cstddef>
#include <cstdint>

#include "image/loader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const auto format =
        static_cast<zintavel::ImageFormat::Value>(data[0] % zintavel::ImageFormat::kCount);
    auto image =
        zintavel::ImageLoader{}.decode({data + 1, size - 1}, format, "fuzz", size_t{16} << 20);
    if (image && !image->empty()) {
        // Touch the first and last rows so the sanitizers see them.
        volatile uint8_t sink = image->row(0)[0];
        sink = image->row(image->height() - 1)[image->stride() - 1];
        (void)sink;
    }
    return 0;
}
