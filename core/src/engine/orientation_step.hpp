// The pipeline's orientation step: a photo stored sideways is turned upright
// by its EXIF orientation, then turned and mirrored as the job asks. Batches,
// previews and thumbnails all run this one step, so a picture is shown the
// way a batch writes it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "base/error.hpp"
#include "base/types.hpp"
#include "image/image.hpp"
#include "metadata/orientation.hpp"
#include "records/operation_settings.hpp"

namespace zintavel {

struct OrientationStep {
    // The file's EXIF orientation, kept only when it asks for a turn or a
    // mirror.
    std::optional<uint16_t> exif;
    // Auto-orient adds nothing: every photo is set upright first.
    Rotation rotation = Rotation::None;
    Flip flip = Flip::None;

    // The step for a file of EXIF orientation `exif_value` (as read by
    // exif::read_orientation) under a job's rotation and flip.
    static OrientationStep of(std::optional<uint16_t> exif_value,
                              std::optional<Rotation> rotation = std::nullopt,
                              std::optional<Flip> flip = std::nullopt);
    // The same with the orientation read from the file at `path`.
    static OrientationStep for_file(const std::filesystem::path& path,
                                    std::optional<Rotation> rotation = std::nullopt,
                                    std::optional<Flip> flip = std::nullopt);

    // The EXIF turn, the rotation and the flip as one mirror and one turn.
    exif::OrientationSteps composed() const;
    // True when the picture's width and height trade places.
    bool swaps_sides() const;
    // The size of a picture stored as `stored` once through the step.
    Dimensions shown(Dimensions stored) const;
    // True when the step leaves every pixel where it is.
    bool is_identity() const;
    // The image through the step (as it is when the step changes nothing),
    // in at most two passes; only running out of memory fails.
    Result<Image> apply(Image image) const;
};

}  // namespace zintavel
