#include "metadata/orientation.hpp"

#include <tiffio.h>

#include <array>
#include <cstdarg>
#include <expected>
#include <memory>
#include <utility>

#include "base/types.hpp"
#include "metadata/exif_container.hpp"
#include "storage/file_io.hpp"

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

OrientationSteps compose(OrientationSteps first, OrientationSteps second) {
    using M = OrientationSteps::Mirror;
    // As a left-right mirror or not, then quarter turns: a top-bottom mirror
    // is a left-right one and a half turn.
    const auto split = [](OrientationSteps s) {
        const int quarters = s.clockwise_degrees / 90 + (s.mirror == M::TopBottom ? 2 : 0);
        return std::pair{s.mirror != M::None, quarters % 4};
    };
    const auto [mirror1, quarters1] = split(first);
    const auto [mirror2, quarters2] = split(second);
    // Turns then a mirror are the mirror then the turns reversed.
    const int quarters = ((mirror2 ? 4 - quarters1 : quarters1) + quarters2) % 4;
    if (mirror1 == mirror2) return {M::None, quarters * 90};
    if (quarters == 2) return {M::TopBottom, 0};
    return {M::LeftRight, quarters * 90};
}

namespace {

constexpr size_t kJpegHeadBytes = size_t{256} << 10;

struct TiffCloser {
    void operator()(TIFF* t) const { TIFFClose(t); }
};
struct OptionsFree {
    void operator()(TIFFOpenOptions* o) const { TIFFOpenOptionsFree(o); }
};

int quiet(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

// The baseline TIFF Orientation tag of the first page.
std::optional<uint16_t> tiff_orientation(const std::filesystem::path& path) {
    std::unique_ptr<TIFFOpenOptions, OptionsFree> opts(TIFFOpenOptionsAlloc());
    if (!opts) return std::nullopt;
    TIFFOpenOptionsSetErrorHandlerExtR(opts.get(), quiet, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(opts.get(), quiet, nullptr);
    std::unique_ptr<TIFF, TiffCloser> tif(TIFFOpenExt(path.c_str(), "rm", opts.get()));
    if (!tif) return std::nullopt;
    uint16_t value = 0;
    if (TIFFGetField(tif.get(), TIFFTAG_ORIENTATION, &value) != 1) return std::nullopt;
    return value;
}

bool is_tiff(const std::filesystem::path& path) {
    const auto ext = file_extension(path);
    return ext && ImageFormat::from_extension(*ext) == ImageFormat::Tiff;
}

}  // namespace

std::optional<uint16_t> read_orientation(const std::filesystem::path& path) {
    if (is_tiff(path)) return tiff_orientation(path);
    // Read quietly: most pictures have no EXIF block, and that is no news.
    const auto container = container_for_path(path);
    if (!container) return std::nullopt;
    // A JPEG's EXIF block comes before its image data, at the start: the
    // previews read it on the main loop, so the head comes first and the
    // whole file only when the block is not found there.
    std::expected<std::string, std::string> raw = std::unexpected("");
    if (*container == Container::Jpeg) {
        const auto head = storage::read_file_head(path, kJpegHeadBytes);
        if (!head) return std::nullopt;
        raw = find_exif(*head, *container);
        if (!raw && head->size() < kJpegHeadBytes) return std::nullopt;
    }
    if (!raw) {
        auto bytes = storage::read_file(path);
        if (!bytes) return std::nullopt;
        raw = find_exif(*bytes, *container);
    }
    if (!raw) return std::nullopt;
    auto block = parse_block(*raw);
    if (!block) return std::nullopt;
    const Tag* tag = block->find(kTagOrientation);
    if (!tag) return std::nullopt;
    return block->u16(*tag);
}

bool needs_turning(std::optional<uint16_t> value) {
    return value && *value >= 2 && *value <= 8;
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
