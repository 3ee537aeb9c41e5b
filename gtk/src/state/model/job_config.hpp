// The wizard's editable job settings and the metadata choice: plain values
// every page writes, turned into a processing job when a batch starts.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/formats.hpp"
#include "base/types.hpp"

namespace zintavel::gtk {

struct MetadataModeValues {
    enum Value : uint8_t { StripAll, Privacy, KeepAll, Custom };
    static constexpr size_t kCount = 4;
    static constexpr std::array<std::string_view, kCount> kNames = {"StripAll", "Privacy",
                                                                    "KeepAll", "Custom"};
};

class MetadataMode : public PlainEnum<MetadataMode, MetadataModeValues> {
  public:
    using PlainEnum::PlainEnum;
};

struct Rgba {
    uint8_t r = 255, g = 255, b = 255, a = 255;
    friend bool operator==(const Rgba&, const Rgba&) = default;
};

// The wizard's editable job settings; a plain value, so a copy is deep.
struct JobConfig {
    std::string watermark_text;
    std::string watermark_font_family;
    std::string rename_prefix;
    std::string rename_suffix;
    std::string rename_template;
    std::string rename_find;
    std::string rename_replace;
    std::optional<std::filesystem::path> watermark_image_path;
    std::map<std::string, uint32_t> format_mappings;

    uint32_t resize_width = 1200;
    uint32_t resize_height = 0;
    uint32_t resize_mode = 0;
    uint32_t resize_algorithm = 0;
    uint32_t output_dpi = 72;
    uint32_t rotation = 0;
    uint32_t flip = 0;
    int32_t brightness = 0;
    int32_t contrast = 0;
    int32_t saturation = 0;
    uint32_t crop_aspect_ratio = 0;
    uint32_t canvas_padding = 0;
    uint32_t watermark_position = 8;
    float watermark_opacity = 0.5f;
    float watermark_font_size = 24.0f;
    Rgba watermark_color{};
    uint32_t watermark_margin = 10;
    float watermark_scale = 20.0f;
    int32_t watermark_rotation = 0;
    uint32_t rename_counter_start = 1;
    uint32_t rename_counter_padding = 3;
    uint32_t rename_counter_position = 3;
    uint32_t rename_replace_spaces = 0;
    uint32_t rename_special_chars = 0;
    uint32_t rename_case = 0;

    bool preset_applied = false;
    bool resize_enabled = true;
    bool allow_upscale = false;
    bool adjustments_enabled = false;
    bool sharpen = false;
    bool grayscale = false;
    bool sepia = false;
    bool trim_whitespace = false;
    bool convert_enabled = false;
    bool progressive_jpeg = false;
    bool compress_enabled = true;
    bool metadata_enabled = true;
    bool strip_gps = true;
    bool strip_camera = true;
    bool strip_software = true;
    bool strip_timestamps = true;
    bool strip_copyright = true;
    bool watermark_enabled = false;
    bool watermark_use_image = false;
    bool watermark_tiled = false;
    bool rename_enabled = false;
    bool rename_counter_enabled = false;
    bool preserve_dirs = false;

    MetadataMode metadata_mode = MetadataMode::StripAll;
    QualityPreset quality_preset = QualityPreset::Medium;
    std::optional<ImageFormat> convert_format;
    uint8_t jpeg_quality = kDefaultQuality;
    uint8_t png_level = 3;
    uint8_t webp_quality = 80;
    uint8_t avif_quality = 50;
    uint8_t webp_effort = 4;
    uint8_t avif_speed = kDefaultAvifSpeed;
    // 0 Ask, 1 Auto-rename, 2 Overwrite, 3 Skip.
    uint8_t overwrite_behavior = 0;
};

}  // namespace zintavel::gtk
