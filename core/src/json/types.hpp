// JSON forms of the shared value types: image formats and quality levels by
// variant name ("WebP"; {"WebP": null} is read as well).
#pragma once

#include "base/types.hpp"
#include "json/record.hpp"

namespace zintavel::json {

template <>
struct Codec<ImageFormat> : Enum<ImageFormat> {};

template <>
struct Codec<QualityPreset> : Enum<QualityPreset> {};

}  // namespace zintavel::json
