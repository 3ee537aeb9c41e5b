/*
 * Translates the wizard's JobConfig into a ProcessingJob. Each step has a *_for helper that yields
 * an empty optional when the step is off or would change nothing, and build_processing_job fills
 * the job from them together with the sources and folders. Before a run,
 * existing_files_prompt_applies, predict_existing_outputs and existing_files_prompt decide on and
 * word the overwrite question, and overwrite_for_response maps the answer back to an overwrite
 * action. The folder helpers pick the deepest common input folder and the output folder inside it.
 */
#include "state/job/batch_job.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <limits>
#include <map>
#include <system_error>

#include "base/text.hpp"
#include "state/forms/convert_choices.hpp"
#include "state/forms/rename_preview.hpp"
#include "state/texts/wording.hpp"

namespace zintavel::gtk {

namespace fs = std::filesystem;

namespace {

// A bare file name has an empty parent; "." stands for the current folder, so prefix tests and the
// processed folder have something to work on.
fs::path parent_or_dot(const fs::path& file) {
    fs::path parent = file.parent_path();
    return parent.empty() ? fs::path(".") : parent;
}

// Component-wise prefix test ("/a/b" is under "/a", "/ab" is not).
bool starts_with(const fs::path& path, const fs::path& prefix) {
    // A trailing separator yields an empty last component, which is skipped so "/a/" still counts
    // as a prefix of "/a/b".
    auto p = path.begin();
    for (auto q = prefix.begin(); q != prefix.end(); ++q, ++p) {
        if (q->empty()) continue;  // trailing separator
        if (p == path.end() || *p != *q) return false;
    }
    return true;
}

}  // namespace

std::optional<ResizeConfig> resize_for(const JobConfig& c) {
    if (!c.resize_enabled) return std::nullopt;
    if (c.resize_unit == ResizeUnit::Percent) {
        // A percentage of each image's own size, never of one image's pixels.
        const uint32_t w =
            c.resize_width_percent ? c.resize_width_percent : c.resize_height_percent;
        const uint32_t h = c.resize_height_percent ? c.resize_height_percent : w;
        // Both percents zero: no resize at all.
        if (w == 0) return std::nullopt;
        return ResizeConfig::Percent{w, h, kResizePixelLimit};
    }
    // A height alone resizes by height; a width alone by width. Without
    // upscaling, a fit with the other side unbounded: smaller images keep
    // their size.
    constexpr uint32_t kUnbounded = std::numeric_limits<uint32_t>::max();
    if (c.resize_width == 0) {
        if (c.resize_height == 0) return std::nullopt;
        if (!c.allow_upscale) return ResizeConfig::FitInBox{{kUnbounded, c.resize_height}, false};
        return ResizeConfig::ByHeight{c.resize_height};
    }
    if (c.resize_height == 0) {
        if (!c.allow_upscale) return ResizeConfig::FitInBox{{c.resize_width, kUnbounded}, false};
        return ResizeConfig::ByWidth{c.resize_width};
    }
    const Dimensions box{c.resize_width, c.resize_height};
    // Both sides set: FitInBox passes the upscale choice on; any other mode asks for Exact with
    // that box.
    if (c.resize_mode == ResizeMode::FitInBox) return ResizeConfig::FitInBox{box, c.allow_upscale};
    return ResizeConfig::Exact{box};
}

std::optional<std::string> resize_size_text(const JobConfig& c) {
    const auto resize = resize_for(c);
    if (!resize) return std::nullopt;
    // Percent is read from resize_for's result so the filled-in side shows: width 50 and height 0
    // reads "50%".
    if (const auto* p = resize->get_if<ResizeConfig::Percent>())
        return p->width == p->height ? fmt::format("{}%", p->width)
                                     : fmt::format("{}% x {}%", p->width, p->height);
    // Pixel sizes word the raw fields, so a fit with one unbounded side still reads as that one
    // side, e.g. "900px high".
    if (c.resize_width == 0) return fmt::format("{}px high", c.resize_height);
    if (c.resize_height == 0) return fmt::format("{}px wide", c.resize_width);
    return fmt::format("{}x{}", c.resize_width, c.resize_height);
}

namespace {

std::optional<AdjustmentsConfig> adjustments_for(const JobConfig& c) {
    if (!c.adjustments_enabled) return std::nullopt;
    AdjustmentsConfig a;
    // A crop ratio is passed only when the chosen ratio has a shape; otherwise the field keeps its
    // default.
    if (const auto shape = c.crop_aspect_ratio.shape())
        a.crop_aspect_ratio = std::pair{shape->width, shape->height};
    a.brightness = c.brightness;
    a.contrast = c.contrast;
    a.saturation = c.saturation;
    a.canvas_padding = c.canvas_padding;
    a.sharpen = c.sharpen;
    a.grayscale = c.grayscale;
    a.sepia = c.sepia;
    a.trim_whitespace = c.trim_whitespace;
    // A step that is on but whose values is_active() rejects gives no config, so the job carries
    // no adjustments.
    if (!a.is_active()) return std::nullopt;
    return a;
}

std::optional<ImageFormat> mapping_target(uint32_t value, std::optional<ImageFormat> fallback) {
    // Keep original leaves the format as it is, overriding even the single Convert format.
    if (value == kMappingKeepOriginal) return std::nullopt;
    if (const auto format = mapping_choice_format(value)) return format;
    return fallback;  // 0, and formats the engine does not write
}

// The stored choice for input format `from`; 0 ("Same as above") when none
// is stored, as the page shows it.
uint32_t mapping_choice_for(const std::map<std::string, uint32_t>& mappings, ImageFormat from) {
    // Extensions are the keys, so several may name one format; the first in key order that matches
    // wins.
    for (const auto& [ext, value] : mappings)
        if (ImageFormat::from_extension(ext) == from) return value;
    return 0;
}

std::optional<ConvertConfig> convert_for(const JobConfig& c) {
    if (!c.convert_enabled) return std::nullopt;
    // Only a nonzero stored choice makes this a per-format mapping; with every choice at 0 the
    // single Convert format applies.
    const bool any_choice = std::any_of(c.format_mappings.begin(), c.format_mappings.end(),
                                        [](const auto& kv) { return kv.second != 0; });
    if (any_choice) {
        // Every input format gets a pair, those without a stored choice too:
        // a mapping leaves a format it does not name as it is.
        ConvertConfig::FormatMapping mapping;
        for (const ImageFormat from : ImageFormat::all()) {
            const auto to =
                mapping_target(mapping_choice_for(c.format_mappings, from), c.convert_format);
            // No pair when the target is Keep original, when no fallback exists, or when it equals
            // the source, e.g. PNG mapped to PNG.
            if (!to || *to == from) continue;
            mapping.pairs.push_back({from, *to});
        }
        // Every format would stay as it is: no conversion at all.
        if (mapping.pairs.empty()) return std::nullopt;
        return ConvertConfig(std::move(mapping));
    }
    if (c.convert_format) return ConvertConfig::SingleFormat{*c.convert_format};
    return std::nullopt;
}

std::optional<CompressConfig> compress_for(const JobConfig& c) {
    if (!c.compress_enabled) return std::nullopt;
    return compress_settings_of(c);
}

std::optional<MetadataConfig> metadata_for(const JobConfig& c) {
    if (!c.metadata_enabled) return std::nullopt;
    switch (c.metadata_mode) {
        case MetadataMode::StripAll:
            return MetadataConfig::StripAll{};
        case MetadataMode::Privacy:
            return MetadataConfig::Privacy{};
        case MetadataMode::KeepAll:
            return MetadataConfig::KeepAll{};
        case MetadataMode::Custom:
            // Custom leaves the switch to take the five strip flags below.
            break;
    }
    return MetadataConfig::Custom{c.strip_gps, c.strip_camera, c.strip_software, c.strip_timestamps,
                                  c.strip_copyright};
}

}  // namespace

std::optional<WatermarkConfig> watermark_for(const JobConfig& c) {
    if (!c.watermark_enabled) return std::nullopt;
    const WatermarkPosition position = c.watermark_position;
    std::optional<WatermarkRotation> rotation;
    // A zero rotation leaves the field empty rather than holding Custom 0.
    if (c.watermark_rotation != 0)
        rotation = WatermarkRotation::Custom{static_cast<float>(c.watermark_rotation)};
    if (c.watermark_use_image) {
        // Image mode without a chosen file draws nothing; the text is not used in its place.
        if (!c.watermark_image_path) return std::nullopt;
        WatermarkConfig::Image image;
        image.path = *c.watermark_image_path;
        image.position = position;
        image.opacity = c.watermark_opacity;
        // The scale is stored as a percentage: 25 becomes 0.25.
        image.scale = c.watermark_scale / 100.0f;
        image.rotation = rotation;
        image.tiled = c.watermark_tiled;
        image.margin = c.watermark_margin;
        return WatermarkConfig(std::move(image));
    }
    if (c.watermark_text.empty()) return std::nullopt;
    WatermarkConfig::Text text;
    text.text = c.watermark_text;
    text.position = position;
    text.font_size = c.watermark_font_size;
    text.opacity = c.watermark_opacity;
    text.color = {c.watermark_color.r, c.watermark_color.g, c.watermark_color.b,
                  c.watermark_color.a};
    // An empty family leaves the text config's default font.
    if (!c.watermark_font_family.empty()) text.font_family = c.watermark_font_family;
    text.rotation = rotation;
    text.tiled = c.watermark_tiled;
    text.margin = c.watermark_margin;
    return WatermarkConfig(std::move(text));
}

namespace {

std::optional<RenameConfig> rename_for(const JobConfig& c) {
    if (!c.rename_enabled) return std::nullopt;
    return rename_config_of(c);
}

// True when every rename field is at its off value, so output names equal input names and the
// existing-file check can predict them.
bool rename_is_inert(const RenameConfig& r) {
    return r.prefix.empty() && r.suffix.empty() && r.regex_find.empty() && !r.counter_enabled &&
           r.case_mode == 0 && r.replace_spaces == 0 && r.special_chars == 0 && !r.template_;
}

bool path_exists(const fs::path& p) {
    std::error_code ec;
    // The error code swallows failures, and exists() is false both for a missing path and for one
    // that could not be checked.
    return fs::exists(fs::status(p, ec));
}

}  // namespace

CompressConfig compress_settings_of(const JobConfig& c) {
    // Preset only when all six values equal the level's row; moving JPEG quality one away from the
    // level's value gives Custom.
    const QualityLevelValues row = quality_level_values(c.quality_preset);
    // The PNG level counts too: under a preset the engine would use the
    // preset's level and ignore the one the Compress step shows.
    if (c.jpeg_quality == row.jpeg_quality && c.png_level == row.png_level &&
        c.webp_quality == row.webp_quality && c.avif_quality == row.avif_quality &&
        c.avif_speed == row.avif_speed && c.webp_effort == row.webp_effort)
        return CompressConfig::Preset{c.quality_preset};
    // Custom carries only four values; AVIF speed is set on the job separately by
    // build_processing_job.
    return CompressConfig::Custom{c.jpeg_quality, c.png_level, static_cast<float>(c.webp_quality),
                                  static_cast<float>(c.avif_quality)};
}

// Writes all six per-format values so compress_settings_of reads them back as this Preset.
void set_quality_level(JobConfig& c, QualityPreset level) {
    const QualityLevelValues row = quality_level_values(level);
    c.quality_preset = level;
    c.jpeg_quality = row.jpeg_quality;
    c.png_level = row.png_level;
    c.webp_quality = row.webp_quality;
    c.avif_quality = row.avif_quality;
    c.avif_speed = row.avif_speed;
    c.webp_effort = row.webp_effort;
}

std::vector<fs::path> included_files(const std::vector<fs::path>& loaded,
                                     const std::set<fs::path>& excluded) {
    std::vector<fs::path> out;
    for (const auto& p : loaded)
        if (!excluded.contains(p)) out.push_back(p);
    return out;
}

fs::path common_input_folder(const std::vector<fs::path>& files) {
    if (files.empty()) return ".";
    fs::path candidate = parent_or_dot(files.front());
    for (size_t i = 1; i < files.size(); ++i) {
        const fs::path folder = parent_or_dot(files[i]);
        // Shortens the candidate one component at a time until it is a prefix of this file's
        // folder: /p/a and /p/b/c meet at /p.
        while (!starts_with(folder, candidate)) {
            fs::path shorter = candidate.parent_path();
            // At the top: an absolute path stops at its root, whose parent is itself, and relative
            // paths with nothing in common, such as a/x and b/y, fall back to ".".
            if (shorter == candidate || shorter.empty()) {
                candidate = shorter.empty() && candidate.is_relative() ? fs::path(".") : shorter;
                break;
            }
            candidate = std::move(shorter);
        }
    }
    return candidate;
}

bool orientation_runs(const JobConfig& c) {
    return c.resize_enabled || c.adjustments_enabled;
}

fs::path batch_output_folder(const fs::path& input_dir, const std::optional<fs::path>& chosen) {
    return chosen ? *chosen : input_dir / kProcessedFolder;
}

ProcessingJob build_processing_job(const std::vector<fs::path>& included,
                                   const std::optional<fs::path>& chosen_output,
                                   const JobConfig& c) {
    // The input folder is derived from the files, then the output defaults to processed inside it.
    const fs::path input = common_input_folder(included);
    return build_processing_job(
        included, BatchFolders{input, batch_output_folder(input, chosen_output), {}}, c);
}

ProcessingJob build_processing_job(const std::vector<fs::path>& included,
                                   const BatchFolders& folders, const JobConfig& c) {
    ProcessingJob job;
    job.input_dir = folders.input;
    job.output_dir = folders.output;
    job.sources.reserve(included.size());
    for (const auto& p : included) {
        job.sources.push_back(ImageSource::from_path(p));
        // A source is marked the program's own file when in_private_folder finds it in one of
        // folders.private_folders.
        job.sources.back().program_file = in_private_folder(p, folders.private_folders);
    }
    job.resize = resize_for(c);
    // Without a resize the algorithm has no effect, so a fixed Lanczos3 is stored whatever the
    // page's choice.
    job.resize_algorithm =
        job.resize ? c.resize_algorithm : ResizeAlgorithm(ResizeAlgorithm::Lanczos3);
    // Rotate and flip keep the job's defaults unless Resize or Adjustments is on, matching
    // orientation_runs.
    if (orientation_runs(c)) {
        job.rotation = c.rotation;
        job.flip = c.flip;
    }
    job.adjustments = adjustments_for(c);
    job.convert = convert_for(c);
    job.compress = compress_for(c);
    job.progressive_jpeg = c.progressive_jpeg;
    job.avif_speed = c.avif_speed;
    job.metadata = metadata_for(c);
    job.watermark = watermark_for(c);
    job.rename = rename_for(c);
    // The resolution is a setting of the Resize step: a batch without it
    // writes none, so files it does not change are copied, not re-encoded.
    job.output_dpi = c.resize_enabled ? c.output_dpi : 0;
    job.preserve_directory_structure = c.preserve_dirs;
    // The job knows no Ask: it starts as AutoRename, and the prompt's answer, through
    // overwrite_for_response, may replace it.
    switch (c.overwrite_behavior) {
        case config::OverwriteBehavior::Overwrite:
            job.overwrite = OverwriteAction::Overwrite;
            break;
        case config::OverwriteBehavior::Skip:
            job.overwrite = OverwriteAction::Skip;
            break;
        case config::OverwriteBehavior::Ask:
        case config::OverwriteBehavior::AutoRename:
            job.overwrite = OverwriteAction::AutoRename;
            break;
    }
    return job;
}

bool existing_files_prompt_applies(const ProcessingJob& job, const JobConfig& config) {
    // The prompt lists only names it can predict: without conversion or renaming, an output keeps
    // its source's name.
    return config.overwrite_behavior == config::OverwriteBehavior::Ask && !job.convert &&
           (!job.rename || rename_is_inert(*job.rename));
}

std::vector<std::string> predict_existing_outputs(const ProcessingJob& job) {
    std::error_code ec;
    (void)fs::status(job.output_dir, ec);
    if (ec || !path_exists(job.output_dir)) return {};
    std::vector<std::string> names;
    for (const auto& source : job.sources) {
        // Stops at the shown limit; existing_files_prompt then adds the "showing first 10" note.
        if (names.size() >= kExistingNamesShown) break;
        const fs::path name = source.path.filename();
        if (name.empty()) continue;
        // The source's own name, and the name the engine gives a re-encoded
        // copy (".jpeg" is written as ".jpg").
        if (path_exists(job.output_path_for(source, std::nullopt)) ||
            (source.original_format &&
             path_exists(job.output_path_for(source, source.original_format))))
            names.push_back(utf8_lossy(name.native()));
    }
    return names;
}

ExistingFilesPrompt existing_files_prompt(const std::vector<std::string>& names) {
    std::string list;
    for (size_t i = 0; i < names.size(); ++i) {
        if (i) list += '\n';
        list += names[i];
    }
    const std::string files = count_of(names.size(), "file");
    const char* verb = names.size() == 1 ? "exists" : "exist";
    // A list that reached the limit may have been cut short, so the note appears at exactly 10
    // names too.
    const char* shown = names.size() >= kExistingNamesShown ? " (showing first 10)" : "";
    return {"Files Already Exist",
            fmt::format("{} already {} in the output folder{}:\n\n{}", files, verb, shown, list)};
}

OverwriteAction overwrite_for_response(std::string_view response) {
    if (response == "overwrite") return OverwriteAction::Overwrite;
    if (response == "skip") return OverwriteAction::Skip;
    return OverwriteAction::AutoRename;
}

}  // namespace zintavel::gtk
