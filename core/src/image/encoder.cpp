#include "image/encoder.hpp"

#include <algorithm>

#include "image/codecs/codecs.hpp"
#include "image/colour_convert.hpp"
#include "storage/atomic_write.hpp"

namespace zintavel {

namespace {

// The embedded colour profile travels with the pixels into every format that
// can hold one: it is not personal metadata, and dropping it shifts colours.
// It is written only where it describes the samples written (an RGB profile
// for colour samples, a gray one for gray samples).
codecs::IccProfile profile_for(const Image& image, bool colour_samples) {
    const auto icc = image.icc_profile();
    return codecs::icc_space(icc) ==
                   (colour_samples ? codecs::IccSpace::Rgb : codecs::IccSpace::Gray)
               ? icc
               : codecs::IccProfile();
}

// The image in `layout`, borrowed when it already has it.
Result<const Image*> as_layout(const Image& image, PixelLayout layout, std::optional<Image>& holder,
                               const char* operation) {
    if (image.layout() == layout) return &image;
    holder = image.convert(layout);
    if (!holder)
        return std::unexpected(
            ZintavelError(ZintavelError::Processing{operation, "out of memory converting pixels"}));
    return &*holder;
}

// Gray samples with a gray profile, for formats that carry only colour
// profiles: converted to sGray, which reads right without a profile.
// Borrows the image when there is nothing to convert.
Result<const Image*> gray_as_sgray(const Image& image, std::optional<Image>& holder) {
    if (!is_gray(image.layout()) || !profile_for(image, true).empty() ||
        profile_for(image, false).empty())
        return &image;
    auto converted = convert_to_srgb(image);
    if (!converted) return std::unexpected(converted.error());
    if (!*converted) return &image;
    holder = std::move(*converted);
    return &*holder;
}

// Whether every pixel is opaque: alpha at its full value throughout.
template <typename T>
bool opaque(const Image& image, T full) {
    const int step = image.channels();
    for (uint32_t y = 0; y < image.height(); ++y) {
        const T* p = image.row_as<T>(y);
        // Reduced over the row without branching, which compilers vectorise.
        bool all = true;
        for (uint32_t x = 0; x < image.width(); ++x)
            all &= p[static_cast<size_t>(x) * step + step - 1] == full;
        if (!all) return false;
    }
    return true;
}

// Whether opaque 8-bit RGBA pixels hold gray throughout, read once; 0 when
// some pixel is not opaque, 1 when all are gray, 3 otherwise.
int opaque_rgba8_channels(const Image& image) {
    bool gray = true;
    for (uint32_t y = 0; y < image.height(); ++y) {
        const uint8_t* p = image.row(y);
        uint8_t alpha = 0xFF, differ = 0;
        for (uint32_t x = 0; x < image.width(); ++x, p += 4) {
            alpha &= p[3];
            differ |= static_cast<uint8_t>((p[0] ^ p[1]) | (p[1] ^ p[2]));
        }
        if (alpha != 0xFF) return 0;
        gray = gray && differ == 0;
    }
    return gray ? 1 : 3;
}

// The channels of each pixel that TIFF and BMP outputs write, counted from
// the layout's first: alpha only where some pixel is not opaque (operations
// such as a resize give RGBA whatever the source), and of 8-bit RGBA without
// a colour profile one channel when every pixel is gray. Layouts without
// alpha are written as the decoder gave them, so only images with alpha are
// read, once.
int channels_in_use(const Image& image) {
    const PixelLayout l = image.layout();
    if (!has_alpha(l)) return image.channels();
    bool dead_alpha = false;
    switch (l) {
        case PixelLayout::Rgba8:
            if (codecs::icc_space(image.icc_profile()) != codecs::IccSpace::Rgb) {
                const int used = opaque_rgba8_channels(image);
                return used == 0 ? 4 : used;
            }
            dead_alpha = opaque<uint8_t>(image, 0xFF);
            break;
        case PixelLayout::GrayAlpha8:
            dead_alpha = opaque<uint8_t>(image, 0xFF);
            break;
        case PixelLayout::GrayAlpha16:
        case PixelLayout::Rgba16:
            dead_alpha = opaque<uint16_t>(image, 0xFFFF);
            break;
        case PixelLayout::RgbaF32:
            dead_alpha = opaque<float>(image, 1.0f);
            break;
        default:
            break;
    }
    return dead_alpha ? image.channels() - 1 : image.channels();
}

}  // namespace

Result<std::string> OutputEncoder::encode(const Image& image, ImageFormat format,
                                          std::optional<uint8_t> quality) const {
    static constexpr const char* kOperation[ImageFormat::kCount] = {
        "jpeg_encode", "png_optimize", "webp_encode", "avif_encode", "encode", "encode", "encode"};
    if (auto over = memory::check_encode_budget(image, format, memory_budget,
                                                kOperation[static_cast<size_t>(format)]))
        return std::unexpected(std::move(*over));
    switch (format) {
        case ImageFormat::Jpeg: {
            codecs::JpegSettings s;
            s.quality = quality.value_or(kDefaultQuality);
            // Progressive either way: the reference encoder's default profile
            // writes progressive scans even when the flag is off.
            s.progressive = true;
            s.dpi = output_dpi;
            s.icc = profile_for(image, true);
            // Gray samples keep a gray profile: the encoder then writes them
            // as gray, which the profile describes.
            if (s.icc.empty() && is_gray(image.layout())) s.icc = profile_for(image, false);
            return codecs::encode_jpeg(image, s);
        }
        case ImageFormat::Png:
            return encode_png(image, quality);
        case ImageFormat::WebP: {
            codecs::WebpSettings s;
            // libwebp refuses qualities above 100 rather than clamping them.
            s.quality = static_cast<float>(std::min<int>(quality.value_or(kDefaultQuality), 100));
            s.icc = profile_for(image, true);
            std::optional<Image> sgray;
            auto src = gray_as_sgray(image, sgray);
            if (!src) return std::unexpected(src.error());
            return codecs::encode_webp(**src, s);
        }
        case ImageFormat::Avif: {
            // 8-bit RGB goes in as it is: no copy with an alpha channel added.
            std::optional<Image> sgray, holder;
            auto src = gray_as_sgray(image, sgray);
            if (!src) return std::unexpected(src.error());
            Result<const Image*> pixels = *src;
            if ((*src)->layout() != PixelLayout::Rgb8)
                pixels = as_layout(**src, PixelLayout::Rgba8, holder, "avif_encode");
            if (!pixels) return std::unexpected(pixels.error());
            codecs::AvifSettings s;
            s.quality = std::min<int>(quality.value_or(63), 100);
            s.speed = std::min<int>(avif_speed, 10);
            s.threads = static_cast<int>(std::clamp<uint32_t>(avif_threads, 1, 64));
            s.icc = profile_for(image, true);
            s.exif = metadata.exif;
            s.xmp = metadata.xmp;
            return codecs::encode_avif(**pixels, s);
        }
        case ImageFormat::Gif:
        case ImageFormat::Tiff:
        case ImageFormat::Bmp:
            return encode_fallback(image, format);
    }
    return std::unexpected(ZintavelError::Processing{"encode", "unknown output format"});
}

Result<std::string> OutputEncoder::encode_fallback(const Image& image, ImageFormat format) const {
    // GIF and BMP outputs carry no profile: wide-gamut pixels are converted
    // to sRGB, what viewers assume without one.
    std::optional<Image> srgb;
    if (format == ImageFormat::Gif || format == ImageFormat::Bmp) {
        auto converted = convert_to_srgb(image);
        if (!converted) return std::unexpected(converted.error());
        srgb = std::move(*converted);
    }
    const Image& pixels = srgb ? *srgb : image;
    switch (format) {
        case ImageFormat::Gif:
            return codecs::encode_gif(pixels);
        case ImageFormat::Tiff: {
            const int channels = channels_in_use(image);
            return codecs::encode_tiff(image, profile_for(image, channels >= 3), metadata,
                                       output_dpi, channels);
        }
        case ImageFormat::Bmp:
            return codecs::encode_bmp(pixels, channels_in_use(pixels));
        default:
            return std::unexpected(
                ZintavelError::Processing{"encode", "format has no fallback encoder"});
    }
}

Result<std::string> OutputEncoder::encode_png(const Image& image,
                                              std::optional<uint8_t> quality) const {
    // The optimiser reads 8-bit pixels directly, which gives the same file as
    // a first encoding decoded again, without the round trip through a
    // full-size stream; other layouts go through 8-bit gray or RGBA.
    std::optional<Image> holder;
    const Image* src = &image;
    if (bytes_per_channel(image.layout()) != 1) {
        // Deep gray stays gray, which its gray profile still describes.
        const PixelLayout eight = !is_gray(image.layout())    ? PixelLayout::Rgba8
                                  : has_alpha(image.layout()) ? PixelLayout::GrayAlpha8
                                                              : PixelLayout::Gray8;
        auto converted = as_layout(image, eight, holder, "png_encode");
        if (!converted) return std::unexpected(converted.error());
        src = *converted;
    }
    codecs::PngOptimizeSettings s;
    // Gray pixels may be written as gray or colour samples, colour ones only
    // as colour; the profile fixes which.
    codecs::IccProfile icc = profile_for(image, true);
    if (!icc.empty()) {
        s.colour_types = codecs::PngColourTypes::ColourOnly;
    } else if (is_gray(src->layout())) {
        icc = profile_for(image, false);
        if (!icc.empty()) s.colour_types = codecs::PngColourTypes::GrayOnly;
    }
    // A PNG source's own colour chunks come back as they were: with them
    // viewers read the samples the way they read the source's.
    std::string chunks = codecs::png_colour_chunks(image.png_colour(), !icc.empty());
    chunks += codecs::png_iccp_chunk(icc);
    if (output_dpi != 0) chunks += codecs::png_density_chunk(output_dpi);
    s.level = std::clamp<int>(quality.value_or(3), 1, 12);
    return codecs::png_optimize_image(*src, chunks, s);
}

Result<void> OutputEncoder::encode_to_file(const Image& image, const std::filesystem::path& path,
                                           ImageFormat format,
                                           std::optional<uint8_t> quality) const {
    auto bytes = encode(image, format, quality);
    if (!bytes) return std::unexpected(bytes.error());
    if (path.has_parent_path()) {
        std::error_code ec;
        std::filesystem::create_directories(path.parent_path(), ec);
        if (ec) return std::unexpected(ZintavelError::io(ec));
    }
    if (std::error_code ec = storage::atomic_write(path, *bytes))
        return std::unexpected(ZintavelError::io(ec));
    return {};
}

}  // namespace zintavel
