/*
 * Defines the command table that both the parser and the manual page read, and converts the
 * parser's string matches into the typed records of options.hpp. cli_command builds the root once
 * from static arrays, with process_command supplying the process subcommand. to_commands uses the
 * matched subcommand path to pick one reader, which pulls each value by its id through Reader.
 * Reader records conversion problems in its error field instead of stopping, so a whole record is
 * built and the error is checked only at the end.
 */
#include "options.hpp"

#include <limits>

namespace zintavel::cli {

namespace {

using args::Arg;
using args::Command;
using args::Kind;

constexpr std::string_view kRootAbout =
    "Batch image processor - resize, convert, compress, strip metadata, watermark, and rename";

constexpr std::string_view kRootAfterHelp = R"(EXAMPLES:
  Resize all images in a folder to 1200px wide:
    zintavel process photos/ --resize 1200

  Convert PNGs to WebP at high quality:
    zintavel process *.png --format webp --quality high

  Fit images within 1920x1080 without upscaling:
    zintavel process photos/ --resize fit:1920x1080

  Strip metadata for privacy and rename to lowercase:
    zintavel process photos/ --metadata privacy --rename-case lower

  Add a tiled watermark with custom color and rotation:
    zintavel process photos/ --watermark "(c) 2026" --watermark-tiled --watermark-rotation 45 --watermark-color ff0000

  Process with a saved preset:
    zintavel process photos/ --preset "Blog Photos"

  Watch a folder and auto-process new images:
    zintavel watch add ~/incoming --preset "Web Upload"
    zintavel watch start

For more details on any subcommand:
  zintavel help <command>
  zintavel process --help
)";

// Each positional made here is required and carries only an id and its help text.
Arg positional(std::string_view id, std::string_view help) {
    return Arg{.id = id, .help = help, .required = true};
}

// The empty default leaves --description optional; the manual page skips empty defaults, so none
// is shown.
const Arg kCreateArgs[] = {
    positional("name", "Name for the new preset"),
    Arg{.id = "description",
        .long_name = "description",
        .help = "Optional description",
        .default_value = ""},
};
const Arg kDeleteArgs[] = {positional("name", "Name of the preset to delete")};
// --output is required, so the manual synopsis shows "--output OUTPUT" instead of folding it into
// [OPTIONS].
const Arg kExportArgs[] = {
    positional("name", "Name of the preset to export"),
    Arg{.id = "output",
        .short_name = 'o',
        .long_name = "output",
        .help = "Output file path (e.g., \"my-preset.json\")",
        .required = true},
};
const Arg kImportArgs[] = {positional("path", "Path to the preset JSON file")};

// The manual page lists the preset actions in this order, in both its synopsis and its sections.
const Command kPresetCommands[] = {
    {.name = "list", .about = "List all available presets (built-in and user-created)"},
    {.name = "create",
     .about = "Create a new empty user preset. Edit it by exporting, modifying the JSON, and "
              "re-importing",
     .args = kCreateArgs},
    {.name = "delete",
     .about = "Delete a user preset. Built-in presets cannot be deleted",
     .args = kDeleteArgs},
    {.name = "export",
     .about = "Export a preset to a JSON file for backup or sharing",
     .args = kExportArgs},
    {.name = "import", .about = "Import a preset from a JSON file", .args = kImportArgs},
};

const Arg kWatchAddArgs[] = {
    positional("path", "Folder path to watch for new images"),
    Arg{.id = "preset",
        .long_name = "preset",
        .help = "Preset to apply to new images (see 'zintavel preset list')",
        .required = true},
    Arg{.id = "recursive",
        .short_name = 'r',
        .long_name = "recursive",
        .kind = Kind::Flag,
        .help = "Also watch subdirectories"},
};
const Arg kWatchRemoveArgs[] = {positional("path", "Folder path to stop watching")};

const Command kWatchCommands[] = {
    {.name = "add",
     .about = "Add a folder to watch for new images, with a preset to apply automatically",
     .args = kWatchAddArgs},
    {.name = "list", .about = "List all configured watch folders and their linked presets"},
    {.name = "remove", .about = "Remove a folder from the watch list", .args = kWatchRemoveArgs},
    {.name = "start",
     .about = "Start watching all active folders. Blocks until Ctrl+C. Processed files go to "
              "<folder>/processed/"},
};

// --last is a Count with default 1. to_commands parses it with parse_count, and cmd_undo rejects
// 0.
const Arg kUndoArgs[] = {
    Arg{.id = "last",
        .long_name = "last",
        .kind = Kind::Count,
        .help = "Number of recent batches to undo",
        .default_value = "1"},
};

// Typed reads of values the parser has already checked.
struct Reader {
    // m must outlive the Reader; each read looks a value up by its table id.
    const args::Matches& m;
    // Stays empty while every read succeeds. Each failed read overwrites it, so the last failure
    // is the one reported.
    std::string error;

    // A missing value yields an empty string and sets the error; the caller goes on reading.
    std::string text(std::string_view id) {
        auto v = m.get(id);
        if (!v) error = "missing value for '" + std::string(id) + "'";
        return v.value_or("");
    }
    std::optional<std::string> opt(std::string_view id) const { return m.get(id); }
    bool flag(std::string_view id) const { return m.flag(id); }

    template <typename T>
    std::optional<T> opt_int(std::string_view id) {
        auto v = m.get(id);
        if (!v) return std::nullopt;
        auto r =
            args::parse_integer(*v, std::numeric_limits<T>::min(), std::numeric_limits<T>::max());
        if (auto* n = std::get_if<int64_t>(&r)) return static_cast<T>(*n);
        error = "invalid value for '" + std::string(id) + "'";
        return std::nullopt;
    }
    template <typename T>
    T int_or(std::string_view id, T fallback) {
        auto v = opt_int<T>(id);
        // Sets "missing" only when opt_int recorded nothing, so a bad number keeps its "invalid
        // value" message.
        if (!v && error.empty()) error = "missing value for '" + std::string(id) + "'";
        return v.value_or(fallback);
    }
    // Both an absent value and one that parse_float rejects set the "invalid value" error and
    // return fallback.
    float real(std::string_view id, float fallback) {
        auto v = m.get(id);
        if (v)
            if (auto r = args::parse_float(*v); std::holds_alternative<float>(r))
                return std::get<float>(r);
        error = "invalid value for '" + std::string(id) + "'";
        return fallback;
    }
};

ProcessArgs read_process(Reader& r) {
    ProcessArgs p;
    // input may be given several times, so all its values are collected; an empty list sets the
    // error.
    p.input = r.m.get_all("input");
    if (p.input.empty()) r.error = "missing value for 'input'";
    p.preset = r.opt("preset");
    p.output = r.opt("output");
    p.resize = r.opt("resize");
    // Values read with text come back as plain strings and set an error when absent, while values
    // read with opt leave absence as nullopt.
    p.algorithm = r.text("algorithm");
    p.allow_upscale = r.flag("allow_upscale");
    p.format = r.opt("format");
    p.format_map = r.opt("format_map");
    p.quality = r.opt("quality");
    p.jpeg_quality = r.opt_int<uint8_t>("jpeg_quality");
    p.png_level = r.opt_int<uint8_t>("png_level");
    p.webp_quality = r.opt_int<uint8_t>("webp_quality");
    p.avif_quality = r.opt_int<uint8_t>("avif_quality");
    p.avif_speed = r.opt_int<uint8_t>("avif_speed");
    p.progressive_jpeg = r.flag("progressive_jpeg");
    p.metadata = r.opt("metadata");
    p.strip_gps = r.flag("strip_gps");
    p.strip_camera = r.flag("strip_camera");
    p.strip_software = r.flag("strip_software");
    p.strip_timestamps = r.flag("strip_timestamps");
    p.strip_copyright = r.flag("strip_copyright");
    p.strip_metadata = r.flag("strip_metadata");
    p.rotate = r.opt("rotate");
    p.flip = r.opt("flip");
    p.brightness = r.opt_int<int32_t>("brightness");
    p.contrast = r.opt_int<int32_t>("contrast");
    p.saturation = r.opt_int<int32_t>("saturation");
    p.sharpen = r.flag("sharpen");
    p.grayscale = r.flag("grayscale");
    p.sepia = r.flag("sepia");
    p.crop_aspect_ratio = r.opt("crop_aspect_ratio");
    p.trim_whitespace = r.flag("trim_whitespace");
    p.canvas_padding = r.opt_int<uint32_t>("canvas_padding");
    p.watermark = r.opt("watermark");
    p.watermark_image = r.opt("watermark_image");
    p.watermark_position = r.text("watermark_position");
    // These fallbacks, and the ones below, equal the ProcessArgs initialisers. They are returned
    // only together with a recorded error, since every missing or bad value also sets one.
    p.watermark_opacity = r.real("watermark_opacity", 0.5f);
    p.watermark_font_size = r.real("watermark_font_size", 24.0f);
    p.watermark_font = r.opt("watermark_font");
    p.watermark_color = r.text("watermark_color");
    p.watermark_rotation = r.opt("watermark_rotation");
    p.watermark_tiled = r.flag("watermark_tiled");
    p.watermark_margin = r.int_or<uint32_t>("watermark_margin", 10);
    p.watermark_scale = r.real("watermark_scale", 0.25f);
    p.rename_prefix = r.opt("rename_prefix");
    p.rename_suffix = r.opt("rename_suffix");
    p.rename_template = r.opt("rename_template");
    p.rename_case = r.opt("rename_case");
    p.rename_spaces = r.opt("rename_spaces");
    p.rename_special_chars = r.opt("rename_special_chars");
    p.rename_regex_find = r.opt("rename_regex_find");
    p.rename_regex_replace = r.opt("rename_regex_replace");
    p.rename_counter_position = r.text("rename_counter_position");
    p.rename_counter_start = r.int_or<uint32_t>("rename_counter_start", 1);
    p.rename_counter_padding = r.int_or<uint32_t>("rename_counter_padding", 3);
    p.overwrite = r.text("overwrite");
    p.preserve_dirs = r.flag("preserve_dirs");
    p.output_dpi = r.opt_int<uint32_t>("output_dpi");
    p.recursive = r.flag("recursive");
    return p;
}

// An unknown action yields nullopt, which to_commands reports as an unrecognized subcommand.
std::optional<PresetAction> read_preset(Reader& r, std::string_view action) {
    if (action == "list") return PresetList{};
    if (action == "create") return PresetCreate{r.text("name"), r.text("description")};
    if (action == "delete") return PresetDelete{r.text("name")};
    if (action == "export") return PresetExport{r.text("name"), r.text("output")};
    if (action == "import") return PresetImport{r.text("path")};
    return std::nullopt;
}

std::optional<WatchAction> read_watch(Reader& r, std::string_view action) {
    // Flag reads never fail; only the text reads can set the error.
    if (action == "add") return WatchAdd{r.text("path"), r.text("preset"), r.flag("recursive")};
    if (action == "list") return WatchList{};
    if (action == "remove") return WatchRemove{r.text("path")};
    if (action == "start") return WatchStart{};
    return std::nullopt;
}

}  // namespace

const args::Command& cli_command() {
    // Both arrays are initialised on the first call and reused by every later call.
    static const Command kSubcommands[] = {
        process_command(),
        {.name = "preset",
         .about = "Manage presets (list, create, delete, import, export)",
         .subcommands = kPresetCommands},
        {.name = "watch",
         .about = "Manage watch folders for automatic processing of new images",
         .subcommands = kWatchCommands},
        {.name = "history",
         .about = "View processing history (recent batches, file counts, sizes, and times)"},
        {.name = "undo",
         .about = "Undo recent batch operations by moving output files to system trash",
         .args = kUndoArgs},
    };
    // ZINTAVEL_VERSION must be defined at build time; manual_page prints it in the page header.
    static const Command kRoot{
        .name = "zintavel",
        .about = kRootAbout,
        .subcommands = kSubcommands,
        .after_help = kRootAfterHelp,
        .version = ZINTAVEL_VERSION,
    };
    return kRoot;
}

std::variant<Commands, std::string> to_commands(const args::Matches& m) {
    Reader r{m, {}};
    const auto& path = m.path;
    std::optional<Commands> out;
    // An empty path means no subcommand was given.
    if (path.empty()) return std::string("a subcommand is required but one was not provided");
    const std::string& top = path[0];
    // sub stays empty for commands that have no second level.
    const std::string_view sub = path.size() > 1 ? std::string_view(path[1]) : std::string_view();
    if (top == "process") {
        out = read_process(r);
    } else if (top == "preset") {
        if (auto a = read_preset(r, sub)) out = *a;
    } else if (top == "watch") {
        if (auto a = read_watch(r, sub)) out = *a;
    } else if (top == "history") {
        out = HistoryArgs{};
    } else if (top == "undo") {
        // last is parsed here rather than through Reader. An absent value becomes the string
        // alternative and so gets the same "invalid value" error.
        auto v = r.m.get("last");
        auto n = v ? args::parse_count(*v) : std::variant<uint64_t, std::string>(std::string());
        if (auto* c = std::get_if<uint64_t>(&n))
            out = UndoArgs{*c};
        else
            r.error = "invalid value for 'last'";
    }
    // Checked before r.error, so an unknown action is reported first, naming the second word when
    // there is one. For example, "preset rename" gives "unrecognized subcommand 'rename'".
    if (!out) return "unrecognized subcommand '" + (sub.empty() ? top : std::string(sub)) + "'";
    if (!r.error.empty()) return r.error;
    // Moves the record out of the optional and into the returned variant.
    return std::move(*out);
}

}  // namespace zintavel::cli
