// libavif, loaded on first use. It brings five AV1 codecs along, whose
// loading was a third of the start-up of every run, most of which never
// read or write AVIF.
#pragma once

#include <avif/avif.h>

#include <string>

namespace zintavel::codecs {

// The functions used, named as the library names them; one list for the
// table and for its loading.
#define ZINTAVEL_AVIF_FUNCTIONS(X)         \
    X(avifResultToString)                  \
    X(avifCropRectConvertCleanApertureBox) \
    X(avifDecoderCreate)                   \
    X(avifDecoderDestroy)                  \
    X(avifDecoderSetIOMemory)              \
    X(avifDecoderSetIOFile)                \
    X(avifDecoderSetIO)                    \
    X(avifDecoderParse)                    \
    X(avifDecoderNextImage)                \
    X(avifDecoderReadMemory)               \
    X(avifRGBImageSetDefaults)             \
    X(avifImageYUVToRGB)                   \
    X(avifImageRGBToYUV)                   \
    X(avifImageCreate)                     \
    X(avifImageCreateEmpty)                \
    X(avifImageDestroy)                    \
    X(avifImageSetProfileICC)              \
    X(avifImageSetMetadataExif)            \
    X(avifImageSetMetadataXMP)             \
    X(avifEncoderCreate)                   \
    X(avifEncoderDestroy)                  \
    X(avifEncoderSetCodecSpecificOption)   \
    X(avifEncoderWrite)                    \
    X(avifRWDataFree)

struct AvifLibrary {
#define ZINTAVEL_AVIF_MEMBER(name) decltype(&::name) name;
    ZINTAVEL_AVIF_FUNCTIONS(ZINTAVEL_AVIF_MEMBER)
#undef ZINTAVEL_AVIF_MEMBER
};

// The library, loaded once for the process; null when it cannot be loaded.
const AvifLibrary* avif_library();

// Why the library could not be loaded; empty once it is.
const std::string& avif_library_error();

}  // namespace zintavel::codecs
