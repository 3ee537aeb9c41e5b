// The zintavel command line as data (every subcommand, option, default,
// range, value list and help text) and the typed record of each subcommand
// that the parsed values turn into.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "args.hpp"

namespace zintavel::cli {

// The root command description.
const args::Command& cli_command();
// The `process` subcommand description (process_option_table.cpp).
const args::Command& process_command();

struct ProcessArgs {
    std::vector<std::string> input;
    std::optional<std::string> preset;
    std::optional<std::string> output;
    // Resize
    std::optional<std::string> resize;
    std::string algorithm;
    bool allow_upscale = false;
    // Convert
    std::optional<std::string> format;
    std::optional<std::string> format_map;
    // Compress
    std::optional<std::string> quality;
    std::optional<uint8_t> jpeg_quality;
    std::optional<uint8_t> png_level;
    std::optional<uint8_t> webp_quality;
    std::optional<uint8_t> avif_quality;
    std::optional<uint8_t> avif_speed;
    bool progressive_jpeg = false;
    // Metadata
    std::optional<std::string> metadata;
    bool strip_gps = false;
    bool strip_camera = false;
    bool strip_software = false;
    bool strip_timestamps = false;
    bool strip_copyright = false;
    bool strip_metadata = false;
    // Transform
    std::optional<std::string> rotate;
    std::optional<std::string> flip;
    // Adjustments
    std::optional<int32_t> brightness;
    std::optional<int32_t> contrast;
    std::optional<int32_t> saturation;
    bool sharpen = false;
    bool grayscale = false;
    bool sepia = false;
    std::optional<std::string> crop_aspect_ratio;
    bool trim_whitespace = false;
    std::optional<uint32_t> canvas_padding;
    // Watermark
    std::optional<std::string> watermark;
    std::optional<std::string> watermark_image;
    std::string watermark_position;
    float watermark_opacity = 0.5f;
    float watermark_font_size = 24.0f;
    std::optional<std::string> watermark_font;
    std::string watermark_color;
    std::optional<std::string> watermark_rotation;
    bool watermark_tiled = false;
    uint32_t watermark_margin = 10;
    float watermark_scale = 0.25f;
    // Rename
    std::optional<std::string> rename_prefix;
    std::optional<std::string> rename_suffix;
    std::optional<std::string> rename_template;
    std::optional<std::string> rename_case;
    std::optional<std::string> rename_spaces;
    std::optional<std::string> rename_special_chars;
    std::optional<std::string> rename_regex_find;
    std::optional<std::string> rename_regex_replace;
    std::string rename_counter_position;
    uint32_t rename_counter_start = 1;
    uint32_t rename_counter_padding = 3;
    // Output
    std::string overwrite;
    bool preserve_dirs = false;
    std::optional<uint32_t> output_dpi;
    bool recursive = false;
};

struct PresetList {};
struct PresetCreate {
    std::string name;
    std::string description;
};
struct PresetDelete {
    std::string name;
};
struct PresetExport {
    std::string name;
    std::string output;
};
struct PresetImport {
    std::string path;
};
using PresetAction =
    std::variant<PresetList, PresetCreate, PresetDelete, PresetExport, PresetImport>;

struct WatchAdd {
    std::string path;
    std::string preset;
    bool recursive = false;
};
struct WatchList {};
struct WatchRemove {
    std::string path;
};
struct WatchStart {};
using WatchAction = std::variant<WatchAdd, WatchList, WatchRemove, WatchStart>;

struct HistoryArgs {};
struct UndoArgs {
    uint64_t last = 1;
};

using Commands = std::variant<ProcessArgs, PresetAction, WatchAction, HistoryArgs, UndoArgs>;

// The typed record of a successful parse; the error text of a usage error
// when a value does not fit (cannot happen after a successful parse).
std::variant<Commands, std::string> to_commands(const args::Matches& m);

}  // namespace zintavel::cli
