/*
 * Translates between stored presets and the wizard's JobConfig in both directions.
 * apply_preset_to_config writes each operation of a Preset, with its enable flag, into the job
 * settings. build_preset_from_config goes the other way and chooses the resize, compress and
 * metadata variants from the flags and values. Helpers in the anonymous namespace convert the
 * watermark, rename, orientation and compress parts. The rest serves the Workflow page and preset
 * files: card labels from name and description, the extension check and export name, which saved
 * preset a save would replace, and the check of an imported image watermark.
 */
#include "state/model/presets.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "base/overloaded.hpp"
#include "base/text.hpp"
#include "state/forms/rename_preview.hpp"
#include "state/job/batch_job.hpp"
#include "state/texts/wording.hpp"

namespace zintavel::gtk {
namespace {

namespace fs = std::filesystem;

// Fractions dropped, held to 0..255.
uint8_t byte_of(float v) {
    // NaN is caught first because both comparisons are false for it and casting NaN to an integer
    // is undefined; after the range checks the cast truncates, so 84.9 gives 84.
    if (std::isnan(v) || v <= 0.0f) return 0;
    return v >= 255.0f ? uint8_t{255} : static_cast<uint8_t>(v);
}

// No rotation gives 0, and the three fixed variants give 45, -45 and 90. A custom angle is clamped
// to -360..360 and rounded to nearest, so 37.6 gives 38 and 400 gives 360.
int32_t degrees_of(const std::optional<WatermarkRotation>& rotation) {
    if (!rotation) return 0;
    return std::visit(overloaded{
                          [](const WatermarkRotation::Degrees45&) { return 45; },
                          [](const WatermarkRotation::DegreesNeg45&) { return -45; },
                          [](const WatermarkRotation::Degrees90&) { return 90; },
                          [](const WatermarkRotation::Custom& c) {
                              const float d = std::clamp(c.degrees, -360.0f, 360.0f);
                              return static_cast<int32_t>(std::lround(d));
                          },
                      },
                      rotation->value());
}

// The enable flag follows whether the preset has a watermark. Without one, every other watermark
// field keeps what the config already held.
void apply_watermark(JobConfig& c, const std::optional<WatermarkConfig>& watermark) {
    c.watermark_enabled = watermark.has_value();
    if (!watermark) return;
    std::visit(overloaded{
                   [&](const WatermarkConfig::Text& t) {
                       c.watermark_use_image = false;
                       c.watermark_text = t.text;
                       c.watermark_position = t.position;
                       c.watermark_font_size = t.font_size;
                       c.watermark_opacity = t.opacity;
                       // The four colour components are copied one by one into the config's own
                       // colour type.
                       c.watermark_color = {t.color[0], t.color[1], t.color[2], t.color[3]};
                       // A missing font family becomes an empty string.
                       c.watermark_font_family = t.font_family.value_or("");
                       c.watermark_rotation = degrees_of(t.rotation);
                       c.watermark_tiled = t.tiled;
                       c.watermark_margin = t.margin;
                   },
                   [&](const WatermarkConfig::Image& i) {
                       c.watermark_use_image = true;
                       c.watermark_image_path = i.path;
                       c.watermark_position = i.position;
                       c.watermark_opacity = i.opacity;
                       // The config's scale is 100 times the preset's, so a preset scale of 0.25
                       // becomes 25.
                       c.watermark_scale = i.scale * 100.0f;
                       c.watermark_rotation = degrees_of(i.rotation);
                       c.watermark_tiled = i.tiled;
                       c.watermark_margin = i.margin;
                   },
               },
               watermark->value());
}

// As with the watermark, a missing rename only switches renaming off and leaves the other rename
// fields as they were. The four mode fields are rebuilt from the stored numbers through each
// type's Value enumeration.
void apply_rename(JobConfig& c, const std::optional<RenameConfig>& rename) {
    c.rename_enabled = rename.has_value();
    if (!rename) return;
    c.rename_prefix = rename->prefix;
    c.rename_suffix = rename->suffix;
    c.rename_counter_start = rename->counter_start;
    c.rename_counter_padding = rename->counter_padding;
    c.rename_counter_enabled = rename->counter_enabled;
    c.rename_counter_position = CounterPosition(CounterPosition::Value(rename->counter_position));
    c.rename_template = rename->template_.value_or("");
    c.rename_case = CaseMode(CaseMode::Value(rename->case_mode));
    c.rename_replace_spaces = SpaceReplacement(SpaceReplacement::Value(rename->replace_spaces));
    c.rename_special_chars = SpecialChars(SpecialChars::Value(rename->special_chars));
    c.rename_find = rename->regex_find;
    c.rename_replace = rename->regex_replace;
}

// Rotation and flip are adjustments in the wizard: a preset that turns or
// mirrors switches them on with nothing else changed.
void apply_orientation(JobConfig& c, const Preset& p) {
    c.rotation = p.rotation.value_or(Rotation::None);
    c.flip = p.flip.value_or(Flip::None);
    c.adjustments_enabled = c.rotation != Rotation::None || c.flip != Flip::None;
    // With neither rotation nor flip set, the step is off and the earlier adjustment values are
    // left untouched. Otherwise they are reset to neutral, so only the orientation takes effect.
    if (!c.adjustments_enabled) return;
    c.brightness = c.contrast = c.saturation = 0;
    c.sharpen = c.grayscale = c.sepia = c.trim_whitespace = false;
    c.crop_aspect_ratio = CropRatio::None;
    c.canvas_padding = 0;
}

// Returns nothing when compression is off. If all four per-format values equal the row of the
// current quality level, only the level is stored. A difference in even one value stores all four
// as a custom set, with WebP and AVIF widened to float.
std::optional<CompressConfig> compress_of(const JobConfig& c) {
    if (!c.compress_enabled) return std::nullopt;
    const QualityLevelValues row = quality_level_values(c.quality_preset);
    if (row.jpeg_quality == c.jpeg_quality && row.png_level == c.png_level &&
        row.webp_quality == c.webp_quality && row.avif_quality == c.avif_quality)
        return CompressConfig::Preset{c.quality_preset};
    CompressConfig::Custom custom;
    custom.jpeg_quality = c.jpeg_quality;
    custom.png_level = c.png_level;
    custom.webp_quality = static_cast<float>(c.webp_quality);
    custom.avif_quality = static_cast<float>(c.avif_quality);
    return custom;
}

// True both for an empty string and for one made only of ASCII whitespace.
bool is_blank(std::string_view s) {
    return s.find_first_not_of(" \t\n\r\f\v") == std::string_view::npos;
}

}  // namespace

void apply_preset_to_config(JobConfig& c, const Preset& p) {
    c.resize_enabled = p.resize.has_value();
    if (p.resize) {
        constexpr uint32_t kUnbounded = std::numeric_limits<uint32_t>::max();
        // Sets unit, both sides and upscaling together, so none of these fields keeps a value from
        // an earlier resize. ByWidth passes height 0 and ByHeight passes width 0.
        const auto pixels = [&](uint32_t width, uint32_t height, bool upscale) {
            c.resize_unit = ResizeUnit::Pixels;
            c.resize_width = width, c.resize_height = height, c.allow_upscale = upscale;
        };
        // A preset's width or height is reached by every image, as the
        // command line does it; the switch shows so.
        std::visit(overloaded{
                       [&](const ResizeConfig::ByWidth& r) { pixels(r.width, 0, true); },
                       [&](const ResizeConfig::ByHeight& r) { pixels(0, r.height, true); },
                       [&](const ResizeConfig::FitInBox& r) {
                           // An unbounded side is how a width or height alone
                           // keeps smaller images as they are.
                           const uint32_t w = r.max.width == kUnbounded ? 0 : r.max.width;
                           // For a FitInBox of 800 by unbounded, w is 800 and h is 0, and
                           // upscaling follows the preset. resize_mode keeps its earlier value,
                           // because only a box with both sides set switches to FitInBox.
                           const uint32_t h = r.max.height == kUnbounded ? 0 : r.max.height;
                           pixels(w, h, r.allow_upscale);
                           if (w != 0 && h != 0) c.resize_mode = ResizeMode::FitInBox;
                       },
                       [&](const ResizeConfig::Exact& r) {
                           // Exact always allows upscaling, so smaller images are enlarged to the
                           // size.
                           pixels(r.size.width, r.size.height, true);
                           c.resize_mode = ResizeMode::Exact;
                       },
                       [&](const ResizeConfig::Percent& r) {
                           // Held to what the percent fields can show.
                           c.resize_unit = ResizeUnit::Percent;
                           // Only the percent fields and the unit change; the pixel sides and
                           // resize_mode keep their earlier values.
                           c.resize_width_percent = std::min(r.width, kResizePercentLimit);
                           c.resize_height_percent = std::min(r.height, kResizePercentLimit);
                       },
                   },
                   p.resize->value());
    }

    c.convert_enabled = p.convert.has_value();
    // Cleared first, so a format from an earlier preset never survives. A convert kind other than
    // SingleFormat leaves conversion enabled with no format, which the description and
    // build_preset_from_config treat as no conversion.
    c.convert_format.reset();
    if (p.convert)
        if (auto* single = p.convert->get_if<ConvertConfig::SingleFormat>())
            c.convert_format = single->format;

    c.compress_enabled = p.compress.has_value();
    if (p.compress) {
        std::visit(overloaded{
                       // The per-format values follow the level, so the job runs at it.
                       [&](const CompressConfig::Preset& q) { set_quality_level(c, q.level); },
                       [&](const CompressConfig::Custom& q) {
                           // Only the values the custom set gives are written; the rest, and
                           // quality_preset, stay as they were. WebP and AVIF go through byte_of,
                           // so 90.7 becomes 90.
                           if (q.jpeg_quality) c.jpeg_quality = *q.jpeg_quality;
                           if (q.png_level) c.png_level = *q.png_level;
                           if (q.webp_quality) c.webp_quality = byte_of(*q.webp_quality);
                           if (q.avif_quality) c.avif_quality = byte_of(*q.avif_quality);
                       },
                   },
                   p.compress->value());
    }

    c.metadata_enabled = p.metadata.has_value();
    if (p.metadata) {
        std::visit(
            overloaded{
                [&](const MetadataConfig::StripAll&) { c.metadata_mode = MetadataMode::StripAll; },
                [&](const MetadataConfig::Privacy&) { c.metadata_mode = MetadataMode::Privacy; },
                [&](const MetadataConfig::KeepAll&) { c.metadata_mode = MetadataMode::KeepAll; },
                [&](const MetadataConfig::Custom& m) {
                    // Only the Custom mode writes the five strip flags; the fixed modes leave them
                    // untouched.
                    c.metadata_mode = MetadataMode::Custom;
                    c.strip_gps = m.strip_gps, c.strip_camera = m.strip_camera;
                    c.strip_software = m.strip_software;
                    c.strip_timestamps = m.strip_timestamps;
                    c.strip_copyright = m.strip_copyright;
                },
            },
            p.metadata->value());
    }

    // Orientation, watermark and rename come last, and each sets its own enable flag from the
    // preset.
    apply_orientation(c, p);
    apply_watermark(c, p.watermark);
    apply_rename(c, p.rename);
}

// Parts follow a fixed order: resize, convert, compress, metadata, watermark and rename, joined
// with ", ". Adjustments are never mentioned. Resize appears only when resize_size_text gives
// text, and the watermark only when watermark_for yields one.
std::string build_preset_description(const JobConfig& c) {
    std::vector<std::string> parts;
    if (const auto size = resize_size_text(c)) parts.push_back("Resize " + *size);
    if (c.convert_enabled && c.convert_format)
        parts.push_back(fmt::format("Convert to {}", format_display_text(*c.convert_format)));
    if (c.compress_enabled) parts.push_back(fmt::format("Compress {}", c.quality_preset.name()));
    if (c.metadata_enabled) {
        static constexpr std::array<const char*, MetadataMode::kCount> kModes = {
            "Metadata: strip all", "Metadata: privacy", "Metadata: keep all", "Metadata: custom"};
        // The table is indexed by the mode's value, so its four strings must stay in
        // MetadataMode's order.
        parts.emplace_back(kModes[c.metadata_mode]);
    }
    if (c.watermark_enabled && watermark_for(c)) parts.push_back("Watermark");
    if (c.rename_enabled) parts.push_back("Rename");
    if (parts.empty()) return "Custom workflow";
    return fmt::format("{}", fmt::join(parts, ", "));
}

Preset build_preset_from_config(const JobConfig& c, std::string name,
                                std::optional<std::string> description,
                                std::optional<std::string> icon,
                                std::optional<std::string> icon_color) {
    Preset p;
    p.name = std::move(name);
    p.description = description && !is_blank(*description) ? std::move(*description)
                                                           : build_preset_description(c);
    // Only a missing icon falls back to the default; an empty string is kept as given.
    p.icon = icon ? std::move(*icon) : std::string(kDefaultPresetIcon);
    p.icon_color = icon_color.value_or("");
    // Marked custom so that user_cards lists the preset once it is saved.
    p.is_custom = true;
    // The job's own resize, so the preset does what the batch did: a width
    // without upscaling keeps its bound fit, a percentage stays one.
    p.resize = resize_for(c);
    // Turned and mirrored only as the batch itself does it.
    if (orientation_runs(c)) {
        // Each is stored only when set, so a preset with neither leaves both empty, and applying
        // it later switches adjustments off.
        if (c.rotation != Rotation::None) p.rotation = c.rotation;
        if (c.flip != Flip::None) p.flip = c.flip;
    }
    if (c.convert_enabled && c.convert_format)
        p.convert = ConvertConfig::SingleFormat{*c.convert_format};
    p.compress = compress_of(c);
    if (c.metadata_enabled) {
        switch (c.metadata_mode) {
            case MetadataMode::StripAll:
                p.metadata = MetadataConfig::StripAll{};
                break;
            case MetadataMode::Privacy:
                p.metadata = MetadataConfig::Privacy{};
                break;
            case MetadataMode::KeepAll:
                p.metadata = MetadataConfig::KeepAll{};
                break;
            // The default branch covers Custom and any other mode value, passing the five strip
            // flags in the order the Custom record takes them.
            default:
                p.metadata = MetadataConfig::Custom{c.strip_gps, c.strip_camera, c.strip_software,
                                                    c.strip_timestamps, c.strip_copyright};
        }
    }
    p.watermark = watermark_for(c);
    // A disabled rename leaves the preset without one, so applying it switches renaming off.
    if (c.rename_enabled) p.rename = rename_config_of(c);
    return p;
}

std::vector<PresetCard> builtin_cards() {
    std::vector<PresetCard> cards;
    for (auto& p : Preset::all_builtins()) {
        // The label is formatted before the preset is moved into the card, because its name and
        // description can't be relied on after the move.
        std::string label = fmt::format("{}: {}", p.name, p.description);
        cards.push_back({std::move(p), std::move(label)});
    }
    return cards;
}

// A failed listing gives the same empty list as no presets; presets not marked custom are skipped.
std::vector<PresetCard> user_cards(const Result<std::vector<Preset>>& listed) {
    std::vector<PresetCard> cards;
    if (!listed) return cards;
    for (const auto& p : *listed)
        if (p.is_custom) cards.push_back({p, fmt::format("{}: {}", p.name, p.description)});
    return cards;
}

bool is_preset_file(const fs::path& path) {
    return path.has_stem() && path.extension() == ".zintavel-preset";
}

// The name goes in unchanged, so any characters the file system refuses are not replaced here.
std::string export_file_name(std::string_view preset_name) {
    return fmt::format("{}.zintavel-preset", preset_name);
}

// A filesystem error while checking counts as no file. If the file loads, the stored preset's own
// name is returned, which can differ from `name` when two names share a file. If it fails to load,
// `name` itself is returned, so an unreadable file still counts as replaced.
std::optional<std::string> preset_replaced_by(const storage::PresetStore& store,
                                              std::string_view name) {
    std::error_code ec;
    if (!fs::exists(store.preset_path(name), ec)) return std::nullopt;
    auto existing = store.load(name);
    return existing ? existing->name : std::string(name);
}

// Presets with no watermark or with a text watermark pass. For an image watermark, is_regular_file
// decides, so a missing path, a directory or a filesystem error all fail.
Result<void> check_imported_preset(const Preset& preset) {
    if (!preset.watermark) return {};
    const auto* image = preset.watermark->get_if<WatermarkConfig::Image>();
    if (!image) return {};
    std::error_code ec;
    if (fs::is_regular_file(image->path, ec)) return {};
    return std::unexpected(ZintavelError(ZintavelError::Preset{
        "watermark image " + display_path(image->path) + " is not a readable file"}));
}

}  // namespace zintavel::gtk
