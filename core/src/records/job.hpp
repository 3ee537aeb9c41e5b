// The processing job: one complete batch (sources, destination, operations,
// naming and collision rules) and the default output-path rule.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "base/formats.hpp"
#include "base/types.hpp"
#include "records/operation_settings.hpp"

namespace zintavel {

// The folder a batch writes to inside its input folder when none is chosen.
inline constexpr std::string_view kProcessedFolder = "processed";

struct ProcessingJob {
    // Sources are taken to be relative to it by the folder-preserving rule.
    std::filesystem::path input_dir;
    std::filesystem::path output_dir;
    // Processing order; the position in the list is the image's index.
    std::vector<ImageSource> sources;
    // An absent operation is not applied.
    std::optional<AdjustmentsConfig> adjustments;
    std::optional<ResizeConfig> resize;
    std::optional<Rotation> rotation;
    std::optional<Flip> flip;
    std::optional<ConvertConfig> convert;
    std::optional<CompressConfig> compress;
    std::optional<MetadataConfig> metadata;
    std::optional<WatermarkConfig> watermark;
    std::optional<RenameConfig> rename;
    ResizeAlgorithm resize_algorithm = ResizeAlgorithm::Lanczos3;
    OverwriteAction overwrite = OverwriteAction::AutoRename;
    bool preserve_directory_structure = false;
    bool progressive_jpeg = false;
    // 0: no resolution written.
    uint32_t output_dpi = 0;
    uint8_t avif_speed = kDefaultAvifSpeed;

    // The output path of `source` when the job does not rename: `format` for
    // a re-encoded image, none for one copied unchanged. Pure path arithmetic.
    std::filesystem::path output_path_for(const ImageSource& source,
                                          std::optional<ImageFormat> format) const;
};

}  // namespace zintavel
