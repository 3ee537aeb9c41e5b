#include "base/formats.hpp"

#include <algorithm>

#include "base/text.hpp"

namespace zintavel {

namespace {

constexpr std::string_view kJpegNames[] = {"jpeg", "jpg"};
constexpr std::string_view kJpegExt[] = {"jpg", "jpeg"};
constexpr std::string_view kJpegMime[] = {"image/jpeg"};
constexpr std::string_view kPngNames[] = {"png"};
constexpr std::string_view kPngMime[] = {"image/png"};
constexpr std::string_view kWebpNames[] = {"webp"};
constexpr std::string_view kWebpMime[] = {"image/webp"};
constexpr std::string_view kAvifNames[] = {"avif"};
constexpr std::string_view kAvifMime[] = {"image/avif"};
constexpr std::string_view kGifNames[] = {"gif"};
constexpr std::string_view kGifMime[] = {"image/gif"};
constexpr std::string_view kTiffNames[] = {"tiff"};
constexpr std::string_view kTiffExt[] = {"tiff", "tif"};
constexpr std::string_view kTiffMime[] = {"image/tiff"};
constexpr std::string_view kBmpNames[] = {"bmp"};
constexpr std::string_view kBmpMime[] = {"image/bmp"};

// Columns of per_level: Maximum, High, Medium, Low, WebOptimized.
constexpr std::array<FormatInfo, ImageFormat::kCount> kFormats = {{
    {ImageFormat::Jpeg, "jpeg", kJpegNames, "JPEG", kJpegExt, kJpegMime, true, true,
     QualityScale{1, 100, kDefaultQuality, {95, 85, 72, 55, 65}}},
    {ImageFormat::Png, "png", kPngNames, "PNG", kPngNames, kPngMime, true, true,
     QualityScale{1, 12, 6, {2, 3, 4, 6, 5}}},
    {ImageFormat::WebP, "webp", kWebpNames, "WebP", kWebpNames, kWebpMime, true, true,
     QualityScale{1, 100, 80, {95, 85, 72, 50, 75}}},
    {ImageFormat::Avif, "avif", kAvifNames, "AVIF", kAvifNames, kAvifMime, true, true,
     QualityScale{1, 100, 50, {80, 63, 50, 35, 40}}},
    {ImageFormat::Gif, "gif", kGifNames, "GIF", kGifNames, kGifMime, true, true, std::nullopt},
    {ImageFormat::Tiff, "tiff", kTiffNames, "TIFF", kTiffExt, kTiffMime, true, true, std::nullopt},
    {ImageFormat::Bmp, "bmp", kBmpNames, "BMP", kBmpNames, kBmpMime, true, true, std::nullopt},
}};

// AVIF speed and WebP effort per level, in QualityPreset order.
constexpr std::array<LevelEffort, QualityPreset::kCount> kLevelEfforts = {{
    {4, 6},  // Maximum
    {6, 5},  // High
    {6, 4},  // Medium
    {8, 3},  // Low
    {8, 4},  // WebOptimized
}};

constexpr bool table_in_enum_order() {
    for (size_t i = 0; i < kFormats.size(); ++i)
        if (static_cast<size_t>(kFormats[i].format) != i) return false;
    return true;
}
static_assert(table_in_enum_order());

// Levels read from older files may lie past the table: they read as the last.
size_t level_index(QualityPreset level) {
    return std::min<size_t>(level, QualityPreset::kCount - 1);
}

uint8_t level_value(ImageFormat format, QualityPreset level) {
    return kFormats[format].quality->per_level[level_index(level)];
}

}  // namespace

std::span<const FormatInfo> FormatInfo::all() {
    return kFormats;
}

const FormatInfo& FormatInfo::of(ImageFormat format) {
    return kFormats[format];
}

std::optional<ImageFormat> format_from_name(std::string_view name) {
    const std::string lower = unicode_lower(name);
    for (const FormatInfo& f : kFormats) {
        for (std::string_view n : f.option_names)
            if (lower == n) return f.format;
        for (std::string_view e : f.extensions)
            if (lower == e) return f.format;
    }
    return std::nullopt;
}

LevelEffort level_effort(QualityPreset level) {
    return kLevelEfforts[level_index(level)];
}

QualityLevelValues quality_level_values(QualityPreset level) {
    const LevelEffort effort = level_effort(level);
    return {level_value(ImageFormat::Jpeg, level),
            level_value(ImageFormat::Png, level),
            level_value(ImageFormat::WebP, level),
            level_value(ImageFormat::Avif, level),
            effort.avif_speed,
            effort.webp_effort};
}

std::string joined_extensions(std::string_view separator, std::string_view before,
                              std::string_view after) {
    std::string out;
    for (const FormatInfo& f : kFormats) {
        if (!f.readable) continue;
        for (std::string_view e : f.extensions) {
            if (!out.empty()) out += separator;
            out += before;
            out += e;
            out += after;
        }
    }
    return out;
}

std::string joined_mime_types(std::string_view separator) {
    std::string out;
    for (const FormatInfo& f : kFormats) {
        if (!f.readable) continue;
        out += f.mime_types.front();
        out += separator;
    }
    return out;
}

}  // namespace zintavel
