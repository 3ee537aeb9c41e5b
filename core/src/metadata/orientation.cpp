#include "metadata/orientation.hpp"

#include <array>

#include "metadata/exif_file.hpp"

namespace zintavel::exif {

OrientationSteps orientation_steps(uint16_t value) {
    using M = OrientationSteps::Mirror;
    static constexpr std::array<OrientationSteps, 9> kTable = {{
        {M::None, 0},         // not a valid value
        {M::None, 0},         // 1
        {M::LeftRight, 0},    // 2
        {M::None, 180},       // 3
        {M::TopBottom, 0},    // 4
        {M::LeftRight, 270},  // 5
        {M::None, 90},        // 6
        {M::LeftRight, 90},   // 7
        {M::None, 270},       // 8
    }};
    return value < kTable.size() ? kTable[value] : OrientationSteps{};
}

std::optional<uint16_t> read_orientation(const std::filesystem::path& path) {
    auto block = read_exif(path);
    if (!block) return std::nullopt;
    const Tag* tag = block->find(kTagOrientation);
    if (!tag) return std::nullopt;
    return block->u16(*tag);
}

std::optional<Image> apply_orientation(const Image& image, uint16_t value) {
    const OrientationSteps steps = orientation_steps(value);
    std::optional<Image> mirrored;
    const Image* src = &image;
    if (steps.mirror != OrientationSteps::Mirror::None) {
        mirrored = steps.mirror == OrientationSteps::Mirror::LeftRight ? image.flip_horizontal()
                                                                       : image.flip_vertical();
        if (!mirrored) return std::nullopt;
        src = &*mirrored;
    }
    switch (steps.clockwise_degrees) {
        case 90:
            return src->rotate90();
        case 180:
            return src->rotate180();
        case 270:
            return src->rotate270();
        default:
            return mirrored ? std::move(mirrored) : image.clone();
    }
}

}  // namespace zintavel::exif
