// The EXIF orientation tag (0x0112): what each value asks for, reading it
// from a file, and turning an image upright by it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "base/types.hpp"

#include "image/image.hpp"

namespace zintavel::exif {

// Mirror first, then turn clockwise.
struct OrientationSteps {
    enum class Mirror : uint8_t { None, LeftRight, TopBottom };
    Mirror mirror = Mirror::None;
    int clockwise_degrees = 0;  // 0, 90, 180 or 270
    friend bool operator==(const OrientationSteps&, const OrientationSteps&) = default;
};

// Values 1 to 8 of the tag; anything else needs no change.
OrientationSteps orientation_steps(uint16_t value);

// `first` then `second` as one: turns and mirrors compose, so any run of
// them is at most one mirror and one turn. A mirror with a half turn comes
// out as the other mirror alone (one pass, not two).
OrientationSteps compose(OrientationSteps first, OrientationSteps second);

// How a file's stored pixels are to be shown: the Orientation tag of its
// EXIF block (JPEG, PNG, WebP), or the baseline TIFF tag 274 of a TIFF's
// first page. None when the file is refused or unreadable, has no usable
// block or no tag with at least two value bytes. Prints nothing.
std::optional<uint16_t> read_orientation(const std::filesystem::path& path);
// The same for a whole file in memory, of the format its name says, and
// for an open file, read by position (its own offset left alone).
std::optional<uint16_t> read_orientation(std::string_view file, ImageFormat format);
std::optional<uint16_t> read_orientation(int fd, ImageFormat format);

// True for the values 2 to 8, which ask for a turn or a mirror.
bool needs_turning(std::optional<uint16_t> value);

// The image turned and mirrored as `value` says; nullopt when memory runs out.
std::optional<Image> apply_orientation(const Image& image, uint16_t value);

}  // namespace zintavel::exif
