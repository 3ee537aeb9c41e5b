// Presets: named, reusable operation settings, the nine built-in ones, and
// the conversion of a preset into a processing job.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/job.hpp"
#include "records/operation_settings.hpp"

namespace zintavel {

struct Preset {
    std::string name;
    std::string description;
    // A symbolic icon of the desktop icon theme.
    std::string icon = "image-x-generic-symbolic";
    // A style class colouring the icon; empty for none.
    std::string icon_color;
    bool is_custom = true;
    // An absent operation is not performed.
    std::optional<ResizeConfig> resize;
    std::optional<Rotation> rotation;
    std::optional<Flip> flip;
    std::optional<ConvertConfig> convert;
    std::optional<CompressConfig> compress;
    std::optional<MetadataConfig> metadata;
    std::optional<WatermarkConfig> watermark;
    std::optional<RenameConfig> rename;

    // The built-in presets in display order; each call builds fresh values.
    static std::vector<Preset> all_builtins();
    static Preset builtin_blog_photos();
    static Preset builtin_social_media();
    static Preset builtin_web_optimization();
    static Preset builtin_email_friendly();
    static Preset builtin_privacy_clean();
    static Preset builtin_photographer_export();
    static Preset builtin_archive_compress();
    static Preset builtin_fediverse_ready();
    static Preset builtin_print_ready();

    // A job with this preset's operations and neutral job values; no sources.
    ProcessingJob to_job(const std::filesystem::path& input_dir,
                         const std::filesystem::path& output_dir) const;

    // The pretty JSON text of the preset, or the writer's message.
    std::expected<std::string, std::string> to_json() const;
    // A preset from JSON text, or the reader's message with its position.
    static std::expected<Preset, std::string> from_json(std::string_view text);

    friend bool operator==(const Preset&, const Preset&) = default;
};

}  // namespace zintavel
