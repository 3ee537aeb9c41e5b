/*
 * Builds the orientation step from a file's EXIF value and a job's rotation and flip, folds the
 * three into one mirror and one clockwise turn, and applies that to an image. composed() is the
 * single source for swaps_sides, shown and apply, so the size predicted before decoding and the
 * pixels written come from the same composition. An image operation that returns no image is
 * reported as running out of memory.
 */
#include "engine/orientation_step.hpp"

#include "metadata/orientation.hpp"

namespace zintavel {

namespace {

// Image operations report failure as an empty optional; this turns it into a Processing error
// naming the operation, "flip" or "rotate".
Result<Image> checked(std::optional<Image> image, const char* operation) {
    if (!image) return std::unexpected(ZintavelError::Processing{operation, "out of memory"});
    return std::move(*image);
}

// Only the three clockwise turns count; None and any other Rotation value add no turn.
bool turns(Rotation rotation) {
    return rotation == Rotation::Cw90 || rotation == Rotation::Cw180 || rotation == Rotation::Cw270;
}

}  // namespace

OrientationStep OrientationStep::of(std::optional<uint16_t> exif_value,
                                    std::optional<Rotation> rotation, std::optional<Flip> flip) {
    OrientationStep step;
    // An EXIF value that needs no turning is dropped, so is_identity can test the optional alone.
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

exif::OrientationSteps OrientationStep::composed() const {
    using M = exif::OrientationSteps::Mirror;
    // The EXIF correction comes first, then the job's rotation, then the flip, each composed onto
    // what came before.
    exif::OrientationSteps steps = exif ? exif::orientation_steps(*exif) : exif::OrientationSteps{};
    // Auto-orient asks for nothing more: every photo is set upright first.
    if (turns(rotation))
        steps = exif::compose(steps, {M::None, rotation == Rotation::Cw90    ? 90
                                               : rotation == Rotation::Cw180 ? 180
                                                                             : 270});
    if (flip != Flip::None)
        steps = exif::compose(steps, {flip == Flip::Horizontal ? M::LeftRight : M::TopBottom, 0});
    return steps;
}

bool OrientationStep::swaps_sides() const {
    // Only a net quarter turn trades the sides: a net 270 gives 270 % 180 = 90, so a 4000x3000
    // stored picture is shown 3000x4000.
    return composed().clockwise_degrees % 180 == 90;
}

Dimensions OrientationStep::shown(Dimensions stored) const {
    return swaps_sides() ? Dimensions{stored.height, stored.width} : stored;
}

// Tests the parts rather than composed(), so an EXIF turn cancelled by the job's rotation still
// counts as not identity.
bool OrientationStep::is_identity() const {
    return !exif && !turns(rotation) && flip == Flip::None;
}

Result<Image> OrientationStep::apply(Image image) const {
    // One pass for the mirror and one for the turn, whatever the steps were:
    // each pass is a whole frame's copy.
    const exif::OrientationSteps steps = composed();
    using M = exif::OrientationSteps::Mirror;
    if (steps.mirror != M::None) {
        auto mirrored = checked(
            steps.mirror == M::LeftRight ? image.flip_horizontal() : image.flip_vertical(), "flip");
        if (!mirrored) return mirrored;
        image = std::move(*mirrored);  // frees the source before the turn
    }
    switch (steps.clockwise_degrees) {
        case 90:
            return checked(image.rotate90(), "rotate");
        case 180:
            return checked(image.rotate180(), "rotate");
        case 270:
            return checked(image.rotate270(), "rotate");
        default:
            // No net turn: the image, mirrored or not, is returned as it is.
            return image;
    }
}

}  // namespace zintavel
