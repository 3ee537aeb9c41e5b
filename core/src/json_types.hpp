// JSON forms of the shared value types: image formats and quality levels by
// variant name ("WebP"; {"WebP": null} is read as well).
#pragma once

#include "json_record.hpp"
#include "types.hpp"

namespace zintavel::json {

template <>
struct Codec<ImageFormat> : Enum<ImageFormat> {};

template <>
struct Codec<QualityPreset> : Enum<QualityPreset> {};

}  // namespace zintavel::json
