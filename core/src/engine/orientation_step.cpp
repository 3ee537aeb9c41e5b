#include "engine/orientation_step.hpp"

#include "metadata/orientation.hpp"

namespace zintavel {

namespace {

Result<Image> checked(std::optional<Image> image, const char* operation) {
    if (!image) return std::unexpected(ZintavelError::Processing{operation, "out of memory"});
    return std::move(*image);
}

bool turns(Rotation rotation) {
    return rotation == Rotation::Cw90 || rotation == Rotation::Cw180 || rotation == Rotation::Cw270;
}

}  // namespace

OrientationStep OrientationStep::of(std::optional<uint16_t> exif_value,
                                    std::optional<Rotation> rotation, std::optional<Flip> flip) {
    OrientationStep step;
    if (exif::needs_turning(exif_value)) step.exif = exif_value;
    step.rotation = rotation.value_or(Rotation::None);
    step.flip = flip.value_or(Flip::None);
    return step;
}

OrientationStep OrientationStep::for_file(const std::filesystem::path& path,
                                          std::optional<Rotation> rotation,
                                          std::optional<Flip> flip) {
    return of(exif::read_orientation(path), rotation, flip);
}

bool OrientationStep::swaps_sides() const {
    const bool exif_swaps = exif && exif::orientation_steps(*exif).clockwise_degrees % 180 == 90;
    const bool rotation_swaps = rotation == Rotation::Cw90 || rotation == Rotation::Cw270;
    return exif_swaps != rotation_swaps;
}

Dimensions OrientationStep::shown(Dimensions stored) const {
    return swaps_sides() ? Dimensions{stored.height, stored.width} : stored;
}

bool OrientationStep::is_identity() const {
    return !exif && !turns(rotation) && flip == Flip::None;
}

Result<Image> OrientationStep::apply(Image image) const {
    if (exif) {
        auto upright = checked(exif::apply_orientation(image, *exif), "rotate");
        if (!upright) return upright;
        image = std::move(*upright);
    }
    // Auto-orient asks for nothing more: every photo was set upright above.
    if (turns(rotation)) {
        auto turned = checked(rotation == Rotation::Cw90    ? image.rotate90()
                              : rotation == Rotation::Cw180 ? image.rotate180()
                                                            : image.rotate270(),
                              "rotate");
        if (!turned) return turned;
        image = std::move(*turned);
    }
    if (flip == Flip::None) return image;
    return checked(flip == Flip::Horizontal ? image.flip_horizontal() : image.flip_vertical(),
                   "flip");
}

}  // namespace zintavel
