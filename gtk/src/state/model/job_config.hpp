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
#include <type_traits>

#include "base/formats.hpp"
#include "base/types.hpp"
#include "records/config.hpp"
#include "records/operation_settings.hpp"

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

// How a width and a height both given are met.
struct ResizeModeValues {
    enum Value : uint8_t { Exact, FitInBox };
    static constexpr size_t kCount = 2;
    static constexpr std::array<std::string_view, kCount> kNames = {"Exact", "FitInBox"};
};

class ResizeMode : public PlainEnum<ResizeMode, ResizeModeValues> {
  public:
    using PlainEnum::PlainEnum;
};

// What the Resize step's width and height are given in.
struct ResizeUnitValues {
    enum Value : uint8_t { Pixels, Percent };
    static constexpr size_t kCount = 2;
    static constexpr std::array<std::string_view, kCount> kNames = {"Pixels", "Percent"};
};

class ResizeUnit : public PlainEnum<ResizeUnit, ResizeUnitValues> {
  public:
    using PlainEnum::PlainEnum;
};

// The largest side the Resize step sets, and so the largest a percentage
// may make an image; the largest percentage it sets.
inline constexpr uint32_t kResizePixelLimit = 10000;
inline constexpr uint32_t kResizePercentLimit = 1000;

// The aspect ratio the Adjustments step crops to, in the order of its list.
struct CropRatioValues {
    enum Value : uint8_t {
        None,
        Square,
        FourThree,
        ThreeTwo,
        SixteenNine,
        NineSixteen,
        ThreeFour,
        TwoThree
    };
    static constexpr size_t kCount = 8;
    static constexpr std::array<std::string_view, kCount> kNames = {
        "None",        "Square",      "FourThree", "ThreeTwo",
        "SixteenNine", "NineSixteen", "ThreeFour", "TwoThree"};
};

class CropRatio : public PlainEnum<CropRatio, CropRatioValues> {
  public:
    using PlainEnum::PlainEnum;

    // Width to height and as the summary writes it ("16:9"); none for None.
    struct Shape {
        double width;
        double height;
        std::string_view text;
    };
    constexpr std::optional<Shape> shape() const {
        constexpr std::array<Shape, kCount - 1> kShapes = {{{1, 1, "1:1"},
                                                            {4, 3, "4:3"},
                                                            {3, 2, "3:2"},
                                                            {16, 9, "16:9"},
                                                            {9, 16, "9:16"},
                                                            {3, 4, "3:4"},
                                                            {2, 3, "2:3"}}};
        const size_t index = static_cast<Value>(*this);
        if (index == None || index >= kCount) return std::nullopt;
        return kShapes[index - 1];
    }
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
    // In percent each image is scaled by these, of its own sides; 0 takes
    // the other side's percentage.
    uint32_t resize_width_percent = 100;
    uint32_t resize_height_percent = 100;
    ResizeUnit resize_unit = ResizeUnit::Pixels;
    ResizeMode resize_mode = ResizeMode::Exact;
    ResizeAlgorithm resize_algorithm = ResizeAlgorithm::Lanczos3;
    uint32_t output_dpi = 72;
    Rotation rotation = Rotation::None;
    Flip flip = Flip::None;
    int32_t brightness = 0;
    int32_t contrast = 0;
    int32_t saturation = 0;
    CropRatio crop_aspect_ratio = CropRatio::None;
    uint32_t canvas_padding = 0;
    WatermarkPosition watermark_position = WatermarkPosition::BottomRight;
    float watermark_opacity = 0.5f;
    float watermark_font_size = 24.0f;
    Rgba watermark_color{};
    uint32_t watermark_margin = 10;
    float watermark_scale = 20.0f;
    int32_t watermark_rotation = 0;
    uint32_t rename_counter_start = 1;
    uint32_t rename_counter_padding = 3;
    // The rename codes may come from a preset with a number outside their
    // table, which the rename engine ignores; they are kept as they came.
    CounterPosition rename_counter_position = CounterPosition::AfterSuffix;
    SpaceReplacement rename_replace_spaces = SpaceReplacement::Unchanged;
    SpecialChars rename_special_chars = SpecialChars::Unchanged;
    CaseMode rename_case = CaseMode::Unchanged;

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
    config::OverwriteBehavior overwrite_behavior = config::OverwriteBehavior::Ask;
};

// A drop-down's selected item and the typed choice it stands for, the items
// listed in value order: `choice_field<&JobConfig::rotation>()`.
struct ChoiceField {
    uint32_t (*get)(const JobConfig&);
    void (*set)(JobConfig&, uint32_t);
};

template <auto Field>
constexpr ChoiceField choice_field() {
    using Choice = std::remove_cvref_t<decltype(std::declval<JobConfig&>().*Field)>;
    return {[](const JobConfig& c) { return static_cast<uint32_t>((c.*Field)); },
            [](JobConfig& c, uint32_t index) {
                c.*Field = Choice(static_cast<typename Choice::Value>(index));
            }};
}

}  // namespace zintavel::gtk
