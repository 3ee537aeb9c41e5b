// The main window's in-memory state: the wizard's step state, the editable
// job settings every page writes, and the bundle of shared cells handed to
// pages and dialogs. Main thread only; a copy of AppState shares its cells.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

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

inline constexpr size_t kStepCount = 10;
inline constexpr std::array<std::string_view, kStepCount> kStepNames = {
    "Workflow", "Images",   "Resize",    "Adjustments", "Convert",
    "Compress", "Metadata", "Watermark", "Rename",      "Output"};

struct WizardState {
    std::vector<bool> visited = std::vector<bool>(kStepCount, false);
    std::vector<std::string> step_names{kStepNames.begin(), kStepNames.end()};
    size_t current_step = 0;
    size_t total_steps = kStepCount;

    WizardState() { visited[0] = true; }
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
    uint8_t jpeg_quality = 85;
    uint8_t png_level = 3;
    uint8_t webp_quality = 80;
    uint8_t avif_quality = 50;
    uint8_t webp_effort = 4;
    uint8_t avif_speed = 6;
    // 0 Ask, 1 Auto-rename, 2 Overwrite, 3 Skip.
    uint8_t overwrite_behavior = 0;
};

// Queued batches; the queue itself is filled by the batch-queue module.
struct QueuedBatch {
    std::string name;
    JobConfig config;
    std::vector<std::filesystem::path> files;
    std::optional<std::filesystem::path> output_dir;
};
struct BatchQueue {
    std::vector<QueuedBatch> batches;
};

template <typename T>
using Shared = std::shared_ptr<T>;

// The window's shared state. Each part is a reference-counted cell owned by
// the main thread; copies of AppState share the same cells.
struct AppState {
    Shared<WizardState> wizard = std::make_shared<WizardState>();
    Shared<std::vector<std::filesystem::path>> loaded_files =
        std::make_shared<std::vector<std::filesystem::path>>();
    Shared<std::set<std::filesystem::path>> excluded_files =
        std::make_shared<std::set<std::filesystem::path>>();
    Shared<std::map<std::filesystem::path, uint64_t>> file_sizes =
        std::make_shared<std::map<std::filesystem::path, uint64_t>>();
    Shared<std::optional<std::filesystem::path>> output_dir =
        std::make_shared<std::optional<std::filesystem::path>>();
    Shared<JobConfig> job_config = std::make_shared<JobConfig>();
    Shared<BatchQueue> batch_queue = std::make_shared<BatchQueue>();
    Shared<std::map<std::string, bool>> expanded_sections =
        std::make_shared<std::map<std::string, bool>>();
    Shared<bool> bulk_selection_update = std::make_shared<bool>(false);
    bool detailed_mode = false;

    // The remembered expanded state of a collapsible section, else the
    // skill level's default.
    bool is_section_expanded(std::string_view key) const;
    void track_section_expanded(std::string_view key, bool expanded) const;
    // The loaded images not excluded, in loading order.
    std::vector<std::filesystem::path> included_files() const;
};

// Keys of the collapsible sections whose state is remembered.
namespace section_keys {
inline constexpr std::string_view kResizeAdvanced = "resize-advanced";
inline constexpr std::string_view kCompressPerFormat = "compress-performat";
inline constexpr std::string_view kWatermarkAdvanced = "watermark-advanced";
inline constexpr std::string_view kRenameAdvanced = "rename-advanced";
inline constexpr std::string_view kRenameVariables = "rename-variables";
}  // namespace section_keys

// A byte count for display: "512 B", "1.5 KB", "3.2 MB", "5.0 GB".
std::string format_size(uint64_t bytes);

}  // namespace zintavel::gtk
