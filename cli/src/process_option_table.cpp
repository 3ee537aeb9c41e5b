// The option table of the `process` subcommand.
#include "options.hpp"

#include "base/formats.hpp"
#include "records/operation_settings.hpp"

namespace zintavel::cli {

namespace {

using args::Arg;
using args::Kind;

// Bounds are int64_t so the whole unsigned 32-bit range and the negative signed 32-bit range fit
// the min/max parameters of integer(). This one caps non-negative counts and pixel sizes: canvas
// padding, watermark margin, counter start and padding, and output DPI.
constexpr int64_t kU32Max = 4294967295;
// The signed 32-bit range is used only by signed_hyphen, so brightness, contrast and saturation
// are limited to it at parse time.
constexpr int64_t kI32Min = -2147483648LL;
constexpr int64_t kI32Max = 2147483647;

// Every name --format takes, in the format table's order.
std::span<const std::string_view> format_names() {
    // Built once, on the first call, and thread-safely as a function-local static. The returned
    // span views this vector, so it stays valid for the rest of the program; choice() stores that
    // span in the Arg rather than copying the names.
    static const std::vector<std::string_view> kNames = [] {
        std::vector<std::string_view> names;
        // Only writable formats count, since --format names an output format. One format may add
        // several option names, kept in the format table's order.
        for (const FormatInfo& f : FormatInfo::all())
            if (f.writable) names.insert(names.end(), f.option_names.begin(), f.option_names.end());
        return names;
    }();
    return kNames;
}

// The helpers fill only the fields named. Every other Arg field keeps its default, such as no
// short name, no default value and no choices. Designated initializers must follow Arg's
// declaration order, so any field added to a helper goes in that order.
Arg text(std::string_view id, std::string_view long_name, std::string_view heading,
         std::string_view help) {
    return Arg{
        .id = id, .long_name = long_name, .kind = Kind::Text, .help = help, .heading = heading};
}

// A Flag takes no value. Its presence on the command line is the setting.
Arg flag(std::string_view id, std::string_view long_name, std::string_view heading,
         std::string_view help) {
    return Arg{
        .id = id, .long_name = long_name, .kind = Kind::Flag, .help = help, .heading = heading};
}

// def becomes default_value, and nullopt means the option has no default. The choices span is
// stored without copying, so the list passed in must outlive the table.
Arg choice(std::string_view id, std::string_view long_name, std::string_view heading,
           std::span<const std::string_view> choices, std::string_view help,
           std::optional<std::string_view> def = std::nullopt) {
    return Arg{.id = id,
               .long_name = long_name,
               .kind = Kind::Choice,
               .help = help,
               .heading = heading,
               .default_value = def,
               .choices = choices};
}

// min and max are stored as the option's accepted range. The default is given as text, for example
// "10" for --watermark-margin, like every other default in the table.
Arg integer(std::string_view id, std::string_view long_name, std::string_view heading, int64_t min,
            int64_t max, std::string_view help,
            std::optional<std::string_view> def = std::nullopt) {
    return Arg{.id = id,
               .long_name = long_name,
               .kind = Kind::Integer,
               .help = help,
               .heading = heading,
               .default_value = def,
               .min = min,
               .max = max};
}

// Fixes the heading to "Adjustments", leaves the option without a default and sets allow_hyphen on
// top of integer(). --watermark-rotation is not built this way, and its help says a negative value
// must be written with '='.
Arg signed_hyphen(std::string_view id, std::string_view long_name, std::string_view help) {
    Arg a = integer(id, long_name, "Adjustments", kI32Min, kI32Max, help);
    a.allow_hyphen = true;
    return a;
}

// A per-format quality option, over that format's encoder range.
Arg quality_option(std::string_view id, std::string_view long_name, ImageFormat format,
                   std::string_view help) {
    // Precondition: the format's quality scale must be present, because it is dereferenced
    // unchecked. The table calls this only for JPEG, PNG, WebP and AVIF. The bounds come from the
    // scale, but the help strings are written separately and do not follow it.
    const QualityScale& scale = *FormatInfo::of(format).quality;
    return integer(id, long_name, "Compress", scale.min, scale.max, help);
}

// Keeps every field of a text() option and switches only the kind. Here that is --watermark-image,
// whose value is a file.
Arg as_path(Arg a) {
    a.kind = Kind::Path;
    return a;
}

// Replaces both the kind and the default, so passing nullopt clears any default. --watermark-color
// goes through this only to gain the default "ffffff" while staying Text, and --watermark-rotation
// gets Kind::Angle with no default.
Arg with_kind(Arg a, Kind kind, std::optional<std::string_view> def) {
    a.kind = kind;
    a.default_value = def;
    return a;
}

// Built once, on the first call, like format_names(). The first entry has no long or short name
// and is the only one marked required; it accepts several values. Each later entry carries a
// heading string that groups it, and preset's heading is empty.
const std::vector<Arg>& process_args() {
    static const std::vector<Arg> kArgs = {
        Arg{.id = "input",
            .kind = Kind::Path,
            .help = "Input files or directories",
            .required = true,
            .multiple = true},
        text("preset", "preset", "",
             "Preset name to use (see 'zintavel preset list' for available presets)"),
        Arg{.id = "output",
            .short_name = 'o',
            .long_name = "output",
            .kind = Kind::Path,
            .help = "Output directory [default: <input>/processed]"},

        text("resize", "resize", "Resize",
             "Resize images. Formats: \"1200\" (width), \"1200x900\" (exact), \"fit:1200x900\" "
             "(fit in box)"),
        choice("algorithm", "algorithm", "Resize", ResizeAlgorithm::option_names(),
               "Resize algorithm", "lanczos3"),
        flag("allow_upscale", "allow-upscale", "Resize",
             "Allow upscaling when using fit-in-box resize mode"),

        choice("format", "format", "Convert", format_names(), "Convert all images to one format"),
        text("format_map", "format-map", "Convert",
             "Per-format conversion mapping (e.g., \"png=webp,tiff=jpeg\"). Cannot combine with "
             "--format"),

        choice("quality", "quality", "Compress", QualityPreset::option_names(), "Quality preset"),
        quality_option("jpeg_quality", "jpeg-quality", ImageFormat::Jpeg,
                       "JPEG quality (1-100). Overrides --quality for JPEG output"),
        quality_option("png_level", "png-level", ImageFormat::Png,
                       "PNG compression level (1-12, lower = larger but faster). Overrides "
                       "--quality for PNG"),
        quality_option("webp_quality", "webp-quality", ImageFormat::WebP,
                       "WebP quality (1-100). Overrides --quality for WebP output"),
        quality_option("avif_quality", "avif-quality", ImageFormat::Avif,
                       "AVIF quality (1-100). Overrides --quality for AVIF output"),
        integer("avif_speed", "avif-speed", "Compress", 0, 10,
                "AVIF encoding speed (0=slowest/best, 10=fastest/worst)"),
        flag("progressive_jpeg", "progressive-jpeg", "Compress",
             "Enable progressive JPEG encoding (better for web, slightly larger files)"),

        choice("metadata", "metadata", "Metadata", MetadataConfig::option_names(),
               "Metadata handling mode. \"privacy\" strips GPS, camera, and software info"),
        flag("strip_gps", "strip-gps", "Metadata", "Strip GPS/location data"),
        flag("strip_camera", "strip-camera", "Metadata", "Strip camera make/model/settings info"),
        flag("strip_software", "strip-software", "Metadata", "Strip software/editor tags"),
        flag("strip_timestamps", "strip-timestamps", "Metadata", "Strip date/time timestamps"),
        flag("strip_copyright", "strip-copyright", "Metadata", "Strip copyright and author info"),
        flag("strip_metadata", "strip-metadata", "Metadata",
             "Strip all metadata (shorthand for --metadata strip-all)"),

        choice("rotate", "rotate", "Transform", Rotation::option_names(),
               "Rotate images. \"auto\" reads EXIF orientation and corrects it"),
        choice("flip", "flip", "Transform", Flip::option_names(), "Flip/mirror images"),

        signed_hyphen("brightness", "brightness",
                      "Brightness adjustment (-100 to 100, 0 = no change)"),
        signed_hyphen("contrast", "contrast", "Contrast adjustment (-100 to 100, 0 = no change)"),
        signed_hyphen("saturation", "saturation",
                      "Saturation adjustment (-100 to 100, 0 = no change)"),
        flag("sharpen", "sharpen", "Adjustments", "Apply sharpening filter"),
        flag("grayscale", "grayscale", "Adjustments", "Convert to grayscale (black and white)"),
        flag("sepia", "sepia", "Adjustments", "Apply sepia tone (vintage look)"),
        text("crop_aspect_ratio", "crop-aspect-ratio", "Adjustments",
             "Crop to aspect ratio (e.g., \"16:9\", \"4:3\", \"1:1\", \"3:2\")"),
        flag("trim_whitespace", "trim-whitespace", "Adjustments",
             "Auto-trim whitespace/solid-color borders"),
        integer("canvas_padding", "canvas-padding", "Adjustments", 0, kU32Max,
                "Add uniform canvas padding in pixels (applied after all other adjustments)"),

        text("watermark", "watermark", "Watermark",
             "Add text watermark. Cannot combine with --watermark-image"),
        as_path(text("watermark_image", "watermark-image", "Watermark",
                     "Add image watermark from file. Cannot combine with --watermark")),
        choice("watermark_position", "watermark-position", "Watermark",
               WatermarkPosition::option_names(), "Watermark position on the image",
               "bottom-right"),
        with_kind(text("watermark_opacity", "watermark-opacity", "Watermark",
                       "Watermark opacity (0.0 = invisible, 1.0 = fully opaque)"),
                  Kind::Opacity, "0.5"),
        with_kind(text("watermark_font_size", "watermark-font-size", "Watermark",
                       "Font size for text watermarks: the text's height in pixels (0.5 or more)"),
                  Kind::Size, "24"),
        text("watermark_font", "watermark-font", "Watermark",
             "Font family name for text watermarks (searches system fonts)"),
        with_kind(
            text("watermark_color", "watermark-color", "Watermark",
                 "Text color as hex RGB or RGBA (e.g., \"ffffff\", \"ff0000\", \"00000080\")"),
            Kind::Text, "ffffff"),
        with_kind(text("watermark_rotation", "watermark-rotation", "Watermark",
                       "Rotate watermark in degrees (45, -45, 90, or any finite value; a negative "
                       "one is written --watermark-rotation=-45)"),
                  Kind::Angle, std::nullopt),
        flag("watermark_tiled", "watermark-tiled", "Watermark",
             "Tile (repeat) the watermark across the entire image"),
        integer("watermark_margin", "watermark-margin", "Watermark", 0, kU32Max,
                "Watermark distance from image edges in pixels", "10"),
        with_kind(text("watermark_scale", "watermark-scale", "Watermark",
                       "Scale for image watermarks (0.0-1.0, fraction of the logo's own size)"),
                  Kind::Scale, "0.25"),

        text("rename_prefix", "rename-prefix", "Rename",
             "Add prefix before filename (e.g., \"blog-\" turns \"photo.jpg\" into "
             "\"blog-photo.jpg\")"),
        text("rename_suffix", "rename-suffix", "Rename",
             "Add suffix after filename (e.g., \"-web\" turns \"photo.jpg\" into "
             "\"photo-web.jpg\")"),
        text("rename_template", "rename-template", "Rename",
             "Rename using a template. Overrides --rename-prefix/--rename-suffix. See TEMPLATE "
             "VARIABLES below"),
        choice("rename_case", "rename-case", "Rename", CaseMode::option_names(),
               "Convert filename case"),
        choice("rename_spaces", "rename-spaces", "Rename", SpaceReplacement::option_names(),
               "Replace spaces in filenames"),
        choice("rename_special_chars", "rename-special-chars", "Rename",
               SpecialChars::option_names(), "Filter special characters in filenames"),
        text("rename_regex_find", "rename-regex-find", "Rename",
             "Regex pattern to find in filenames (paired with --rename-regex-replace)"),
        text("rename_regex_replace", "rename-regex-replace", "Rename",
             "Replacement for regex matches (supports $1, $2 capture groups)"),
        choice("rename_counter_position", "rename-counter-position", "Rename",
               CounterPosition::option_names(), "Where to insert the counter in the filename",
               "after-suffix"),
        integer("rename_counter_start", "rename-counter-start", "Rename", 0, kU32Max,
                "Counter starting number", "1"),
        integer("rename_counter_padding", "rename-counter-padding", "Rename", 0, kU32Max,
                "Counter zero-padding width (3 = \"001\", 4 = \"0001\")", "3"),

        choice("overwrite", "overwrite", "Output", OverwriteAction::option_names(),
               "What to do when output file already exists", "auto-rename"),
        flag("preserve_dirs", "preserve-dirs", "Output",
             "Preserve subdirectory structure from input in the output folder"),
        integer("output_dpi", "output-dpi", "Output", 0, kU32Max,
                "Set output DPI/resolution metadata (e.g., 72, 150, 300)"),
        Arg{.id = "recursive",
            .short_name = 'r',
            .long_name = "recursive",
            .kind = Kind::Flag,
            .help = "Scan input directories recursively for images",
            .heading = "Output"},
    };
    // Returns a reference to the static table, so callers share one copy rather than rebuilding
    // it.
    return kArgs;
}

// The help epilogue, a raw literal printed as written, including its indentation. The option names
// in these examples are not checked against the table above, so renaming or removing an option
// needs the same edit here.
constexpr std::string_view kProcessAfterHelp = R"(EXAMPLES:
  Resize all JPEGs in a folder to 1200px wide:
    zintavel process photos/ --resize 1200 -o output/

  Fit images within a 1920x1080 box (no upscaling):
    zintavel process photos/ --resize fit:1920x1080

  Convert all PNGs to WebP with high quality:
    zintavel process *.png --format webp --quality high

  Per-format conversion (PNGs to WebP, TIFFs to JPEG):
    zintavel process photos/ --format-map "png=webp,tiff=jpeg"

  Fine-tune compression per format:
    zintavel process photos/ --jpeg-quality 90 --webp-quality 85 --avif-quality 70

  Strip location and camera data, keep copyright:
    zintavel process photos/ --strip-gps --strip-camera

  Adjust brightness/contrast and convert to grayscale:
    zintavel process photos/ --brightness 10 --contrast 20 --grayscale

  Add a tiled diagonal watermark in red:
    zintavel process photos/ --watermark "(c) 2026" --watermark-tiled \
      --watermark-rotation 45 --watermark-color ff0000 --watermark-opacity 0.3

  Add an image watermark (logo) scaled to 15%:
    zintavel process photos/ --watermark-image logo.png --watermark-scale 0.15

  Rename to lowercase with hyphens, add prefix:
    zintavel process photos/ --rename-prefix "blog-" --rename-case lower \
      --rename-spaces hyphen

  Rename with regex (remove "IMG_" prefix):
    zintavel process photos/ --rename-regex-find "^IMG_" --rename-regex-replace ""

  Sequential numbering (photo-0001.jpg, photo-0002.jpg, ...; the counter
  options number names only together with another rename option):
    zintavel process photos/ --rename-prefix "photo-" \
      --rename-counter-position replace-name --rename-counter-start 1 \
      --rename-counter-padding 4

  Use a saved preset:
    zintavel process photos/ --preset "Blog Photos"

  Override preset options (preset + custom flags):
    zintavel process photos/ --preset "Blog Photos" --resize 800

  Combine multiple operations:
    zintavel process photos/ -r --resize fit:1920x1080 --format webp \
      --quality high --strip-metadata --rename-case lower \
      --watermark "(c) 2026" --overwrite skip

TEMPLATE VARIABLES (for --rename-template):
  {name}      Original filename (without extension)
  {ext}       File extension
  {counter}   Sequential number, not padded (--rename-counter-padding does
              not apply; use {counter:N})
  {counter:N} Sequential number with N-digit padding
  {width}     Image width in pixels
  {height}    Image height in pixels
  {date}      Today's date in UTC (YYYY-MM-DD), not the file's

  Example: --rename-template "{name}_{width}x{height}.{ext}"
)";

}  // namespace

// Assembled once, on the first call, from the option table and the epilogue above. The first call
// here also builds the table through process_args().
const args::Command& process_command() {
    static const args::Command kProcess{
        .name = "process",
        .about = "Process images with a preset or custom operations",
        .args = process_args(),
        .after_help = kProcessAfterHelp,
    };
    return kProcess;
}

}  // namespace zintavel::cli
