// AVIF through libavif with the aom AV1 encoder.
#include <avif/avif.h>

#include <algorithm>
#include <memory>

#include "image/codecs/codecs.hpp"

namespace zintavel::codecs {

namespace {

ZintavelError failure(std::string text) {
    return ZintavelError::Processing{"avif_encode", std::move(text)};
}

// Quality 1..100 onto the encoder's quantiser scale 63..0.
int quantizer_for(int quality) {
    return ((100 - quality) * AVIF_QUANTIZER_WORST_QUALITY + 50) / 100;
}

}  // namespace

Result<std::string> encode_avif(const Image& rgba, const AvifSettings& settings) {
    if (rgba.layout() != PixelLayout::Rgba8) return std::unexpected(failure("expected 8-bit RGBA"));
    std::unique_ptr<avifImage, decltype(&avifImageDestroy)> image(
        avifImageCreate(rgba.width(), rgba.height(), 8, AVIF_PIXEL_FORMAT_YUV444),
        &avifImageDestroy);
    if (!image) return std::unexpected(failure(avifResultToString(AVIF_RESULT_OUT_OF_MEMORY)));
    avifRGBImage rgb;
    avifRGBImageSetDefaults(&rgb, image.get());
    rgb.format = AVIF_RGB_FORMAT_RGBA;
    rgb.depth = 8;
    rgb.pixels = const_cast<uint8_t*>(rgba.data());
    rgb.rowBytes = static_cast<uint32_t>(rgba.stride());
    if (avifResult r = avifImageRGBToYUV(image.get(), &rgb); r != AVIF_RESULT_OK)
        return std::unexpected(failure(avifResultToString(r)));
    if (!settings.icc.empty())
        avifImageSetProfileICC(image.get(), settings.icc.data(), settings.icc.size());

    std::unique_ptr<avifEncoder, decltype(&avifEncoderDestroy)> encoder(avifEncoderCreate(),
                                                                        &avifEncoderDestroy);
    if (!encoder) return std::unexpected(failure(avifResultToString(AVIF_RESULT_OUT_OF_MEMORY)));
    encoder->codecChoice = AVIF_CODEC_CHOICE_AOM;
    encoder->maxThreads = std::max(1, settings.threads);
    // The encoder takes 1..100 and 1..10; 0 would mean something else to it.
    encoder->speed = std::clamp(settings.speed, 1, 10);
    const int q = quantizer_for(std::clamp(settings.quality, 1, 100));
    encoder->minQuantizer = encoder->maxQuantizer = q;
    encoder->minQuantizerAlpha = encoder->maxQuantizerAlpha = q;

    avifRWData out = AVIF_DATA_EMPTY;
    const avifResult r = avifEncoderWrite(encoder.get(), image.get(), &out);
    if (r != AVIF_RESULT_OK) {
        avifRWDataFree(&out);
        return std::unexpected(failure(avifResultToString(r)));
    }
    std::string bytes;
    try {
        bytes.assign(reinterpret_cast<const char*>(out.data), out.size);
    } catch (const std::bad_alloc&) {
        avifRWDataFree(&out);
        return std::unexpected(failure(avifResultToString(AVIF_RESULT_OUT_OF_MEMORY)));
    }
    avifRWDataFree(&out);
    return bytes;
}

}  // namespace zintavel::codecs
