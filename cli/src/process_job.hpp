// The options of `process` laid over a job, section by section, and the
// readers of its free-text values. Error texts end in a line feed and are
// printed by the caller; warnings are written to `err` as they occur.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

#include "options.hpp"
#include "records/job.hpp"

namespace zintavel::cli {

// A format name in any case (jpg, jpeg, tif, tiff, ...). Prints the
// "Unknown format" line on `err` and gives none for any other text.
std::optional<ImageFormat> parse_format(std::string_view text, std::ostream& err);

std::expected<ResizeConfig, std::string> parse_resize(std::string_view text, bool allow_upscale);

// The pairs of a format map; none when no pair remains (the job keeps its
// conversion). Pairs onto themselves are dropped with a warning.
std::expected<std::optional<ConvertConfig>, std::string> parse_format_map(std::string_view text,
                                                                          std::ostream& err);

std::expected<std::pair<double, double>, std::string> parse_aspect_ratio(std::string_view text);

std::expected<std::optional<WatermarkRotation>, std::string> parse_watermark_rotation(
    const std::optional<std::string>& text);

// Red, green, blue, alpha from rrggbb or rrggbbaa (one leading '#' allowed);
// opaque white with a warning for anything else.
std::array<uint8_t, 4> parse_color(std::string_view text, std::ostream& err);

// Sections a to j over `job`, in order; the first error ends the work.
std::expected<void, std::string> apply_options(const ProcessArgs& args, ProcessingJob& job,
                                               std::ostream& err);

}  // namespace zintavel::cli
