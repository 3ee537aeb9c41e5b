// AVIF through libavif with the aom AV1 encoder.
#include <algorithm>
#include <memory>

#include "image/codecs/avif_library.hpp"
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

avifPixelFormat chroma_for(int quality) {
    // Below this quality, full-resolution chroma costs more bytes than the
    // same bytes spent on luma return: on photographs 4:2:0 scores higher on
    // each of R, G and B at equal size, and encodes in about two thirds of
    // the time. Near-lossless and lossless requests keep every sample.
    return quality >= kAvifFullChromaQuality ? AVIF_PIXEL_FORMAT_YUV444 : AVIF_PIXEL_FORMAT_YUV420;
}

// aom's row threading, on from two threads, writes other bytes than one
// thread does, and the same bytes for every count from two up.
constexpr int kMinThreads = 2;

// Tiles follow the picture's size only, never the thread count, so a file
// is the same whichever number of threads encodes it. Pictures a thousand
// pixels across or more split in two that way, which gives several threads
// independent work for a small cost in size.
void set_tiles(avifEncoder& encoder, uint32_t width, uint32_t height) {
    encoder.tileColsLog2 = width >= kAvifTileSplit ? 1 : 0;
    encoder.tileRowsLog2 = height >= kAvifTileSplit ? 1 : 0;
}

}  // namespace

Result<std::string> encode_avif(const Image& pixels, const AvifSettings& settings) {
    const AvifLibrary* lib = avif_library();
    if (!lib)
        return std::unexpected(failure("AVIF support is unavailable: " + avif_library_error()));
    const AvifLibrary& avif = *lib;
    const bool alpha = pixels.layout() == PixelLayout::Rgba8;
    if (!alpha && pixels.layout() != PixelLayout::Rgb8)
        return std::unexpected(failure("expected 8-bit RGB or RGBA"));
    const int quality = std::clamp(settings.quality, 1, 100);
    // Quality 100 is lossless: the samples go in as G, B, R planes (identity
    // matrix, full range, no subsampling) and the quantiser is 0.
    const bool lossless = quality == 100;
    std::unique_ptr<avifImage, decltype(&::avifImageDestroy)> image(
        avif.avifImageCreate(pixels.width(), pixels.height(), 8, chroma_for(quality)),
        avif.avifImageDestroy);
    if (!image) return std::unexpected(failure(avif.avifResultToString(AVIF_RESULT_OUT_OF_MEMORY)));
    if (lossless) {
        image->yuvRange = AVIF_RANGE_FULL;
        image->matrixCoefficients = AVIF_MATRIX_COEFFICIENTS_IDENTITY;
    }
    avifRGBImage rgb;
    avif.avifRGBImageSetDefaults(&rgb, image.get());
    rgb.format = alpha ? AVIF_RGB_FORMAT_RGBA : AVIF_RGB_FORMAT_RGB;
    rgb.depth = 8;
    rgb.pixels = const_cast<uint8_t*>(pixels.data());
    rgb.rowBytes = static_cast<uint32_t>(pixels.stride());
    if (avifResult r = avif.avifImageRGBToYUV(image.get(), &rgb); r != AVIF_RESULT_OK)
        return std::unexpected(failure(avif.avifResultToString(r)));
    if (!settings.icc.empty())
        avif.avifImageSetProfileICC(image.get(), settings.icc.data(), settings.icc.size());
    if (!settings.exif.empty())
        avif.avifImageSetMetadataExif(image.get(),
                                      reinterpret_cast<const uint8_t*>(settings.exif.data()),
                                      settings.exif.size());
    if (!settings.xmp.empty())
        avif.avifImageSetMetadataXMP(image.get(),
                                     reinterpret_cast<const uint8_t*>(settings.xmp.data()),
                                     settings.xmp.size());

    std::unique_ptr<avifEncoder, decltype(&::avifEncoderDestroy)> encoder(avif.avifEncoderCreate(),
                                                                          avif.avifEncoderDestroy);
    if (!encoder)
        return std::unexpected(failure(avif.avifResultToString(AVIF_RESULT_OUT_OF_MEMORY)));
    encoder->codecChoice = AVIF_CODEC_CHOICE_AOM;
    // Two threads at least, so every count writes one file; rows of a tile
    // spread over as many cores as the batch leaves idle.
    encoder->maxThreads = std::max(kMinThreads, settings.threads);
    avif.avifEncoderSetCodecSpecificOption(encoder.get(), "row-mt", "1");
    // Intra block copy: for a picture aom takes for screen content (soft
    // gradients and drawings as well as screenshots) it first hashes every
    // block of the picture on one thread, about a second at 1200x675, and
    // keeps loop filtering off. At equal SSIM the files come out no larger
    // without it, screenshots included.
    avif.avifEncoderSetCodecSpecificOption(encoder.get(), "enable-intrabc", "0");
    // The encoder takes 1..100 and 1..10; 0 would mean something else to it.
    encoder->speed = std::clamp(settings.speed, 1, 10);
    set_tiles(*encoder, pixels.width(), pixels.height());
    const int q = quantizer_for(quality);
    encoder->minQuantizer = encoder->maxQuantizer = q;
    encoder->minQuantizerAlpha = encoder->maxQuantizerAlpha = q;

    avifRWData out = AVIF_DATA_EMPTY;
    const avifResult r = avif.avifEncoderWrite(encoder.get(), image.get(), &out);
    if (r != AVIF_RESULT_OK) {
        avif.avifRWDataFree(&out);
        return std::unexpected(failure(avif.avifResultToString(r)));
    }
    std::string bytes;
    try {
        bytes.assign(reinterpret_cast<const char*>(out.data), out.size);
    } catch (const std::bad_alloc&) {
        avif.avifRWDataFree(&out);
        return std::unexpected(failure(avif.avifResultToString(AVIF_RESULT_OUT_OF_MEMORY)));
    }
    avif.avifRWDataFree(&out);
    return bytes;
}

}  // namespace zintavel::codecs
