// The one table of image formats: each format's names, extensions, MIME
// types, whether the engine reads and writes it, and the encoder values the
// quality levels stand for. The command line, the desktop program, the
// engine and the file-manager integration all read it from here.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/types.hpp"

namespace zintavel {

// The encoder quality used when nothing chose one.
inline constexpr uint8_t kDefaultQuality = 85;

// The AVIF encoder speed used when no level chose one.
inline constexpr uint8_t kDefaultAvifSpeed = 6;

// The encoder value of a format with a quality of its own: its range, the
// value used when none is given, and the value each level stands for.
struct QualityScale {
    uint8_t min;
    uint8_t max;
    uint8_t default_value;
    std::array<uint8_t, QualityPreset::kCount> per_level;
};

struct FormatInfo {
    ImageFormat format;
    // Lower case, as the command line takes it ("jpeg").
    std::string_view name;
    // Every name the command line's format option takes, `name` first.
    std::span<const std::string_view> option_names;
    // As people read it ("JPEG").
    std::string_view label;
    // Lower case, without a dot; the first is the one written.
    std::span<const std::string_view> extensions;
    // The first is the format's registered type; others are aliases seen in the wild.
    std::span<const std::string_view> mime_types;
    bool readable;
    bool writable;
    // None: the format takes the JPEG level values and kDefaultQuality.
    std::optional<QualityScale> quality;

    // Every format, in ImageFormat order.
    static std::span<const FormatInfo> all();
    static const FormatInfo& of(ImageFormat format);
};

// Image formats known by extension that the engine neither reads nor
// writes. The desktop takes such files in (they keep a placeholder and fail
// to process) and lists the labelled ones as conversion targets not
// supported yet, in this order.
struct OtherFormatInfo {
    // As people read it ("PNM/PPM"); empty for a format named only by its
    // extension, which then has exactly one.
    std::string_view label;
    // Lower case, without a dot; the first names the format in settings.
    std::span<const std::string_view> extensions;
    // Registered or common types; none for some.
    std::span<const std::string_view> mime_types;

    static std::span<const OtherFormatInfo> all();
};

// True when `ext` (lower case, without a dot) is an extension of a format of
// either table.
bool is_known_image_extension(std::string_view ext);

// The MIME types of every format of either table: the readable formats'
// first, in table order.
std::vector<std::string_view> known_image_mime_types();

// The format named `name` (a format name or an extension, any case).
std::optional<ImageFormat> format_from_name(std::string_view name);

// Encoder values a level stands for beyond the per-format qualities.
struct LevelEffort {
    uint8_t avif_speed;
    uint8_t webp_effort;
};
LevelEffort level_effort(QualityPreset level);

// The per-format values one level stands for, as the engine encodes them.
struct QualityLevelValues {
    uint8_t jpeg_quality;
    uint8_t png_level;
    uint8_t webp_quality;
    uint8_t avif_quality;
    uint8_t avif_speed;
    uint8_t webp_effort;
    friend bool operator==(const QualityLevelValues&, const QualityLevelValues&) = default;
};
QualityLevelValues quality_level_values(QualityPreset level);

// Every extension of every readable format joined with `separator`, in
// table order, each wrapped in `before` and `after` ("*." and "" gives globs).
std::string joined_extensions(std::string_view separator, std::string_view before = "",
                              std::string_view after = "");
// The registered MIME type of every readable format, each followed by `separator`.
std::string joined_mime_types(std::string_view separator);

}  // namespace zintavel
