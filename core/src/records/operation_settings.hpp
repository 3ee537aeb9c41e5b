// The settings records of the batch operations: resize, rotation, flip,
// format conversion, compression, metadata, adjustments, watermark and
// rename, plus the resampling filter and the collision rule of a job.
// All are plain values; copies are deep and share nothing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/types.hpp"
#include "base/variant_record.hpp"

namespace zintavel {

// How the target size of a resize is found.
struct ResizeConfigVariants {
    struct ByWidth {
        uint32_t width = 0;
        friend bool operator==(const ByWidth&, const ByWidth&) = default;
    };
    struct ByHeight {
        uint32_t height = 0;
        friend bool operator==(const ByHeight&, const ByHeight&) = default;
    };
    struct FitInBox {
        Dimensions max;
        bool allow_upscale = false;
        friend bool operator==(const FitInBox&, const FitInBox&) = default;
    };
    struct Exact {
        Dimensions size;
        friend bool operator==(const Exact&, const Exact&) = default;
    };
    // Each side a percentage of the image's own, so every image of a batch
    // keeps its proportions. A side that would pass `max_side` pixels stops
    // there and the other follows (0: no limit).
    struct Percent {
        uint32_t width = 100;
        uint32_t height = 100;
        uint32_t max_side = 0;
        friend bool operator==(const Percent&, const Percent&) = default;
    };
    using Variant = std::variant<ByWidth, ByHeight, FitInBox, Exact, Percent>;
};

class ResizeConfig : public VariantRecord<ResizeConfigVariants> {
  public:
    using VariantRecord::VariantRecord;

    // The target size for an image of width x height (pure arithmetic).
    // Defined with the resize operation.
    Dimensions target_for(uint32_t width, uint32_t height) const;
};

// Resampling filter of a resize.
struct ResizeAlgorithmValues {
    enum Value : uint8_t { Lanczos3, CatmullRom, Bilinear, Nearest };
    static constexpr std::array<OptionName<Value>, 4> kOptions = {{
        {"lanczos3", Lanczos3},
        {"catmullrom", CatmullRom},
        {"bilinear", Bilinear},
        {"nearest", Nearest},
    }};
};

class ResizeAlgorithm : public PlainEnum<ResizeAlgorithm, ResizeAlgorithmValues> {
  public:
    using PlainEnum::PlainEnum;
};

// What happens when an output path is already taken.
struct OverwriteActionValues {
    enum Value : uint8_t { AutoRename, Overwrite, Skip };
    static constexpr std::array<OptionName<Value>, 3> kOptions = {{
        {"auto-rename", AutoRename},
        {"overwrite", Overwrite},
        {"skip", Skip},
    }};
};

class OverwriteAction : public PlainEnum<OverwriteAction, OverwriteActionValues> {
  public:
    using PlainEnum::PlainEnum;
};

struct RotationValues {
    enum Value : uint8_t { None, Cw90, Cw180, Cw270, AutoOrient };
    static constexpr size_t kCount = 5;
    static constexpr std::array<std::string_view, kCount> kNames = {"None", "Cw90", "Cw180",
                                                                    "Cw270", "AutoOrient"};
    static constexpr std::array<OptionName<Value>, 5> kOptions = {{
        {"90", Cw90},
        {"180", Cw180},
        {"270", Cw270},
        {"auto", AutoOrient},
        {"none", None},
    }};
};

class Rotation : public PlainEnum<Rotation, RotationValues> {
  public:
    using PlainEnum::PlainEnum;
};

struct FlipValues {
    enum Value : uint8_t { None, Horizontal, Vertical };
    static constexpr size_t kCount = 3;
    static constexpr std::array<std::string_view, kCount> kNames = {"None", "Horizontal",
                                                                    "Vertical"};
    static constexpr std::array<OptionName<Value>, 5> kOptions = {{
        {"horizontal", Horizontal},
        {"vertical", Vertical},
        {"h", Horizontal},
        {"v", Vertical},
        {"none", None},
    }};
};

class Flip : public PlainEnum<Flip, FlipValues> {
  public:
    using PlainEnum::PlainEnum;
};

// The output format of each image.
struct ConvertConfigVariants {
    struct KeepOriginal {
        friend bool operator==(const KeepOriginal&, const KeepOriginal&) = default;
    };
    struct SingleFormat {
        ImageFormat format = ImageFormat::Jpeg;
        friend bool operator==(const SingleFormat&, const SingleFormat&) = default;
    };
    struct FormatPair {
        ImageFormat from = ImageFormat::Jpeg;
        ImageFormat to = ImageFormat::Jpeg;
        friend bool operator==(const FormatPair&, const FormatPair&) = default;
    };
    // The first pair whose `from` matches wins; no match keeps the format.
    struct FormatMapping {
        std::vector<FormatPair> pairs;
        friend bool operator==(const FormatMapping&, const FormatMapping&) = default;
    };
    using Variant = std::variant<KeepOriginal, SingleFormat, FormatMapping>;
};

class ConvertConfig : public VariantRecord<ConvertConfigVariants> {
  public:
    using VariantRecord::VariantRecord;
};

// The encoder quality.
struct CompressConfigVariants {
    struct Preset {
        QualityPreset level = QualityPreset::High;
        friend bool operator==(const Preset&, const Preset&) = default;
    };
    // Absent values mean the format's default.
    struct Custom {
        std::optional<uint8_t> jpeg_quality;
        std::optional<uint8_t> png_level;
        std::optional<float> webp_quality;
        std::optional<float> avif_quality;
        friend bool operator==(const Custom&, const Custom&) = default;
    };
    using Variant = std::variant<Preset, Custom>;
};

class CompressConfig : public VariantRecord<CompressConfigVariants> {
  public:
    using VariantRecord::VariantRecord;
};

// What metadata the written file keeps.
struct MetadataConfigVariants {
    struct StripAll {
        friend bool operator==(const StripAll&, const StripAll&) = default;
    };
    struct KeepAll {
        friend bool operator==(const KeepAll&, const KeepAll&) = default;
    };
    struct Privacy {
        friend bool operator==(const Privacy&, const Privacy&) = default;
    };
    // A true flag removes that category.
    struct Custom {
        bool strip_gps = false;
        bool strip_camera = false;
        bool strip_software = false;
        bool strip_timestamps = false;
        bool strip_copyright = false;
        friend bool operator==(const Custom&, const Custom&) = default;
    };
    using Variant = std::variant<StripAll, KeepAll, Privacy, Custom>;
};

class MetadataConfig : public VariantRecord<MetadataConfigVariants> {
  public:
    using VariantRecord::VariantRecord;

    // The modes the command line names: "strip-all", "keep-all", "privacy".
    static std::span<const std::string_view> option_names();
    static std::optional<MetadataConfig> from_option(std::string_view option);
};

// Pixel adjustments; the default value is neutral.
struct AdjustmentsConfig {
    // Width, height.
    std::optional<std::pair<double, double>> crop_aspect_ratio;
    int32_t brightness = 0;
    int32_t contrast = 0;
    int32_t saturation = 0;
    uint32_t canvas_padding = 0;
    bool sharpen = false;
    bool grayscale = false;
    bool sepia = false;
    bool trim_whitespace = false;

    // True when at least one field differs from its neutral value.
    bool is_active() const { return *this != AdjustmentsConfig{}; }

    friend bool operator==(const AdjustmentsConfig&, const AdjustmentsConfig&) = default;
};

// Grid cell of a watermark, row by row from the top left.
struct WatermarkPositionValues {
    enum Value : uint8_t {
        TopLeft,
        TopCenter,
        TopRight,
        MiddleLeft,
        Center,
        MiddleRight,
        BottomLeft,
        BottomCenter,
        BottomRight,
    };
    static constexpr size_t kCount = 9;
    static constexpr std::array<std::string_view, kCount> kNames = {
        "TopLeft",     "TopCenter",  "TopRight",     "MiddleLeft", "Center",
        "MiddleRight", "BottomLeft", "BottomCenter", "BottomRight"};
    // The middle of the sides has no option value.
    static constexpr std::array<OptionName<Value>, 14> kOptions = {{
        {"top-left", TopLeft},
        {"top-center", TopCenter},
        {"top-right", TopRight},
        {"center", Center},
        {"bottom-left", BottomLeft},
        {"bottom-center", BottomCenter},
        {"bottom-right", BottomRight},
        {"tl", TopLeft},
        {"tc", TopCenter},
        {"tr", TopRight},
        {"c", Center},
        {"bl", BottomLeft},
        {"bc", BottomCenter},
        {"br", BottomRight},
    }};
};

class WatermarkPosition : public PlainEnum<WatermarkPosition, WatermarkPositionValues> {
  public:
    using PlainEnum::PlainEnum;
};

struct WatermarkRotationVariants {
    struct Degrees45 {
        friend bool operator==(const Degrees45&, const Degrees45&) = default;
    };
    struct DegreesNeg45 {
        friend bool operator==(const DegreesNeg45&, const DegreesNeg45&) = default;
    };
    struct Degrees90 {
        friend bool operator==(const Degrees90&, const Degrees90&) = default;
    };
    // Degrees; positive turns the same way as Degrees45.
    struct Custom {
        float degrees = 0.0f;
        friend bool operator==(const Custom&, const Custom&) = default;
    };
    using Variant = std::variant<Degrees45, DegreesNeg45, Degrees90, Custom>;
};

class WatermarkRotation : public VariantRecord<WatermarkRotationVariants> {
  public:
    using VariantRecord::VariantRecord;
};

// A text or image watermark. Every field is set by whoever builds one.
struct WatermarkConfigVariants {
    struct Text {
        std::string text;
        WatermarkPosition position = WatermarkPosition::BottomRight;
        float font_size = 0.0f;
        float opacity = 0.0f;
        // Red, green, blue, alpha; the drawn alpha comes from `opacity`.
        std::array<uint8_t, 4> color{};
        std::optional<std::string> font_family;
        std::optional<WatermarkRotation> rotation;
        bool tiled = false;
        uint32_t margin = 0;
        friend bool operator==(const Text&, const Text&) = default;
    };
    struct Image {
        std::filesystem::path path;
        WatermarkPosition position = WatermarkPosition::BottomRight;
        float opacity = 0.0f;
        float scale = 0.0f;
        std::optional<WatermarkRotation> rotation;
        bool tiled = false;
        uint32_t margin = 0;
        friend bool operator==(const Image&, const Image&) = default;
    };
    using Variant = std::variant<Text, Image>;
};

class WatermarkConfig : public VariantRecord<WatermarkConfigVariants> {
  public:
    using VariantRecord::VariantRecord;

    // An independent deep copy.
    WatermarkConfig clone() const { return *this; }
};

// Codes of the rename settings. The record stores plain numbers; a number
// outside a table leaves that step without effect. `kOptions` are the
// command-line option values.
struct CounterPositionValues {
    enum Value : uint32_t { BeforePrefix, BeforeName, AfterName, AfterSuffix, ReplaceName };
    static constexpr std::array<OptionName<Value>, 5> kOptions = {{
        {"before-prefix", BeforePrefix},
        {"before-name", BeforeName},
        {"after-name", AfterName},
        {"after-suffix", AfterSuffix},
        {"replace-name", ReplaceName},
    }};
};

class CounterPosition : public PlainEnum<CounterPosition, CounterPositionValues> {
  public:
    using PlainEnum::PlainEnum;
};

struct CaseModeValues {
    enum Value : uint32_t { Unchanged, Lower, Upper, Title };
    static constexpr std::array<OptionName<Value>, 4> kOptions = {{
        {"lower", Lower},
        {"upper", Upper},
        {"title", Title},
        {"none", Unchanged},
    }};
};

class CaseMode : public PlainEnum<CaseMode, CaseModeValues> {
  public:
    using PlainEnum::PlainEnum;
};

// Code 0 has no option value.
struct SpaceReplacementValues {
    enum Value : uint32_t { Unchanged, Underscore, Hyphen, Dot, CamelCase, Remove };
    static constexpr std::array<OptionName<Value>, 5> kOptions = {{
        {"underscore", Underscore},
        {"hyphen", Hyphen},
        {"dot", Dot},
        {"camelcase", CamelCase},
        {"remove", Remove},
    }};
};

class SpaceReplacement : public PlainEnum<SpaceReplacement, SpaceReplacementValues> {
  public:
    using PlainEnum::PlainEnum;
};

struct SpecialCharsValues {
    enum Value : uint32_t {
        Unchanged,
        FilesystemSafe,
        WebSafe,
        HyphensUnderscores,
        Hyphens,
        Alphanumeric,
    };
    static constexpr std::array<OptionName<Value>, 6> kOptions = {{
        {"filesystem-safe", FilesystemSafe},
        {"web-safe", WebSafe},
        {"hyphens-underscores", HyphensUnderscores},
        {"hyphens", Hyphens},
        {"alphanumeric", Alphanumeric},
        {"none", Unchanged},
    }};
};

class SpecialChars : public PlainEnum<SpecialChars, SpecialCharsValues> {
  public:
    using PlainEnum::PlainEnum;
};

// A compiled find pattern of the rename engine (defined with it); immutable
// and shareable between threads. A null handle means no find and replace.
class RenameRegex;
using RenameRegexHandle = std::shared_ptr<const RenameRegex>;

// Output naming rules.
struct RenameConfig {
    std::string prefix;
    std::string suffix;
    uint32_t counter_start = 0;
    uint32_t counter_padding = 0;
    bool counter_enabled = false;
    uint32_t counter_position = CounterPosition::AfterSuffix;
    // When present, the template rename is used.
    std::optional<std::string> template_;
    uint32_t case_mode = CaseMode::Unchanged;
    uint32_t replace_spaces = SpaceReplacement::Unchanged;
    uint32_t special_chars = SpecialChars::Unchanged;
    std::string regex_find;
    std::string regex_replace;

    RenameConfig clone() const { return *this; }

    // The rename engine's methods (defined with it).
    // The compiled `regex_find`, or null when it is empty or invalid.
    RenameRegexHandle compile_regex() const;
    // The simple rename of `name`, a dot and `extension`; `position` is the
    // image's 1-based position (0 counts as 1).
    std::string apply_simple(std::string_view name, std::string_view extension,
                             size_t position) const;
    // As apply_simple, with find and replace done by `regex` (null: none).
    std::string apply_simple_compiled(std::string_view name, std::string_view extension,
                                      size_t position, const RenameRegexHandle& regex) const;

    friend bool operator==(const RenameConfig&, const RenameConfig&) = default;
};

}  // namespace zintavel
