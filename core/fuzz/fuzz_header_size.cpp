// The header reader every source passes through before it is decoded, on
// arbitrary bytes: the first byte picks the format (its ImageFormat value),
// the rest is the file. A size it states is never zero.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "image/header_size.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const auto format =
        static_cast<zintavel::ImageFormat::Value>(data[0] % zintavel::ImageFormat::kCount);
    const auto dims = zintavel::header_dimensions({data + 1, size - 1}, format);
    if (dims && (dims->width == 0 || dims->height == 0)) std::abort();
    return 0;
}
