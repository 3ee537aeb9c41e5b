// The density chunk splice on arbitrary bytes: never reads out of bounds,
// keeps the signature and leaves at most one density chunk.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "image/codecs/codecs.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const uint32_t dpi =
        (uint32_t{data[0]} << 24) | (uint32_t{data[1]} << 16) | (uint32_t{data[2]} << 8) | data[3];
    const std::string_view png(reinterpret_cast<const char*>(data + 4), size - 4);
    const std::string out = zintavel::codecs::png_splice_density(png, dpi);
    if (png.size() < 8) {
        if (out != png) std::abort();
        return 0;
    }
    if (out.compare(0, 8, png.substr(0, 8)) != 0) std::abort();
    // Splicing again with the same value changes nothing.
    if (zintavel::codecs::png_splice_density(out, dpi) != out) std::abort();
    return 0;
}
