// How much memory one image needs at each stage, and the budget every stage
// of one image keeps to. The figures are estimates from measured peaks of
// each codec (bytes per pixel plus a fixed part), kept on the safe side; an
// image whose need is above the budget fails with a message saying so, before
// any library is asked for the memory (some, like libavif, abort the whole
// process when an allocation fails).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "base/error.hpp"
#include "base/types.hpp"
#include "image/image.hpp"

namespace zintavel::memory {

// What one image may use at any stage: two and a half times the ceiling on
// decoded pixels.
inline constexpr uint64_t kImageBudget = (uint64_t{512} << 20) * 5 / 2;

// Bytes the decoder needs for a picture of `size` decoded into `layout`.
uint64_t decode_need(Dimensions size, PixelLayout layout);

// Bytes encoding an image of `size` in `layout` to `format` needs at its
// peak, the image itself included.
uint64_t encode_need(Dimensions size, PixelLayout layout, ImageFormat format);

// The most one image holds at once from decode to write: the decoded source
// and the encoder's peak on the output (whichever stage is larger, plus the
// decoded image where it is still held). For admission across workers.
uint64_t estimated_peak_bytes(Dimensions source, PixelLayout decoded_layout, Dimensions output,
                              ImageFormat output_format);

// A Processing error for `operation` when a step (`what`, e.g. "resizing an
// image of 800x600 pixels") needs more than `budget`; nothing when it fits.
std::optional<ZintavelError> check_step_budget(uint64_t need, uint64_t budget,
                                               const char* operation, std::string_view what);

// A Processing error for `operation` when encoding `image` to `format` needs
// more than `budget`; nothing when it fits.
std::optional<ZintavelError> check_encode_budget(const Image& image, ImageFormat format,
                                                 uint64_t budget, const char* operation);

}  // namespace zintavel::memory
