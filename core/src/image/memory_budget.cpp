#include "image/memory_budget.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <string>

namespace zintavel::memory {

namespace {

// Working memory beyond the image itself, per pixel and fixed, measured at
// the encoders' peaks (AVIF: aom at speed 6, 4:4:4, on noisy content, plus
// the RGBA copy it is fed; JPEG: mozjpeg's whole-image coefficients for
// progressive scans; PNG: the optimiser's candidate streams; GIF: RGBA copy,
// indices and the quantiser's tables).
struct Need {
    double per_pixel;
    uint64_t fixed;
};

Need encoder_need(ImageFormat format) {
    constexpr uint64_t MiB = uint64_t{1} << 20;
    switch (format) {
        case ImageFormat::Jpeg:
            return {7.0, 4 * MiB};
        case ImageFormat::Png:
            return {6.0, 4 * MiB};
        case ImageFormat::WebP:
            return {12.0, 8 * MiB};
        case ImageFormat::Avif:
            return {36.0, 24 * MiB};
        case ImageFormat::Gif:
            return {6.0, 8 * MiB};
        case ImageFormat::Tiff:
            return {8.0, 4 * MiB};
        case ImageFormat::Bmp:
            return {8.0, 1 * MiB};
    }
    return {36.0, 24 * MiB};
}

uint64_t pixels(Dimensions d) {
    return uint64_t{d.width} * d.height;
}

}  // namespace

uint64_t decode_need(Dimensions size, PixelLayout layout) {
    return pixels(size) * static_cast<uint64_t>(bytes_per_pixel(layout));
}

uint64_t encode_need(Dimensions size, PixelLayout layout, ImageFormat format) {
    const Need n = encoder_need(format);
    return decode_need(size, layout) +
           static_cast<uint64_t>(n.per_pixel * static_cast<double>(pixels(size))) + n.fixed;
}

uint64_t estimated_peak_bytes(Dimensions source, PixelLayout decoded_layout, Dimensions output,
                              ImageFormat output_format) {
    // Operations build a new image from the previous one, so the decoded
    // picture and the one being made live together once.
    const uint64_t decoded = decode_need(source, decoded_layout);
    const uint64_t operations = decoded + decode_need(output, PixelLayout::Rgba8);
    const uint64_t encode = encode_need(output, PixelLayout::Rgba8, output_format);
    return std::max(operations, encode);
}

std::optional<ZintavelError> check_step_budget(uint64_t need, uint64_t budget,
                                               const char* operation, std::string_view what) {
    if (need <= budget) return std::nullopt;
    return ZintavelError::Processing{
        operation, fmt::format("{} needs about {} MiB, more than the {} MiB one image may use",
                               what, (need + (1 << 20) - 1) >> 20, budget >> 20)};
}

std::optional<ZintavelError> check_encode_budget(const Image& image, ImageFormat format,
                                                 uint64_t budget, const char* operation) {
    const Dimensions size{image.width(), image.height()};
    const uint64_t need = encode_need(size, image.layout(), format);
    if (need <= budget) return std::nullopt;
    std::string label(format.name());
    std::transform(label.begin(), label.end(), label.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return ZintavelError::Processing{
        operation,
        fmt::format("an image of {}x{} pixels needs about {} MiB to encode as {}, "
                    "more than the {} MiB one image may use",
                    size.width, size.height, (need + (1 << 20) - 1) >> 20, label, budget >> 20)};
}

}  // namespace zintavel::memory
