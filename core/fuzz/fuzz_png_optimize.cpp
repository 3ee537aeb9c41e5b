// The PNG optimiser on arbitrary streams: errors are values, and whatever it
// returns decodes to the same pixels as its input.
#include <spng.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "image/codecs/codecs.hpp"

namespace {

std::optional<std::vector<uint8_t>> decode(std::string_view png) {
    std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> ctx(spng_ctx_new(0), &spng_ctx_free);
    spng_set_png_buffer(ctx.get(), png.data(), png.size());
    spng_ihdr ihdr;
    if (spng_get_ihdr(ctx.get(), &ihdr)) return std::nullopt;
    size_t size;
    if (spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &size)) return std::nullopt;
    std::vector<uint8_t> px(size);
    if (spng_decode_image(ctx.get(), px.data(), size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS))
        return std::nullopt;
    return px;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view png(reinterpret_cast<const char*>(data), size);
    {
        // Keep declared sizes small enough for the memory limit.
        std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> ctx(spng_ctx_new(0), &spng_ctx_free);
        spng_set_png_buffer(ctx.get(), png.data(), png.size());
        spng_ihdr ihdr;
        if (spng_get_ihdr(ctx.get(), &ihdr)) return 0;
        if (uint64_t{ihdr.width} * ihdr.height > (1u << 22)) return 0;
    }
    auto out = zintavel::codecs::png_optimize(png, {1 + static_cast<int>(size % 12)});
    if (!out) return 0;
    const auto before = decode(png);
    const auto after = decode(*out);
    if (!before || !after || before->size() != after->size()) std::abort();
    for (size_t i = 0; i < before->size(); i += 4) {
        // Clear pixels may change colour; nothing else may.
        const size_t n = (*before)[i + 3] == 0 ? 3 : 0;
        if (std::memcmp(before->data() + i + n, after->data() + i + n, 4 - n) != 0) std::abort();
    }
    return 0;
}
