// libavif, loaded on first use. It brings five AV1 codecs along, whose
// loading was a third of the start-up of every run, most of which never
// read or write AVIF.
#pragma once

#include <avif/avif.h>

#include <string>

namespace zintavel::codecs {

// The functions used, named as the library names them.
struct AvifLibrary {
    decltype(&::avifResultToString) avifResultToString;
    decltype(&::avifCropRectConvertCleanApertureBox) avifCropRectConvertCleanApertureBox;
    decltype(&::avifDecoderCreate) avifDecoderCreate;
    decltype(&::avifDecoderDestroy) avifDecoderDestroy;
    decltype(&::avifDecoderSetIOMemory) avifDecoderSetIOMemory;
    decltype(&::avifDecoderSetIOFile) avifDecoderSetIOFile;
    decltype(&::avifDecoderParse) avifDecoderParse;
    decltype(&::avifDecoderNextImage) avifDecoderNextImage;
    decltype(&::avifDecoderReadMemory) avifDecoderReadMemory;
    decltype(&::avifRGBImageSetDefaults) avifRGBImageSetDefaults;
    decltype(&::avifImageYUVToRGB) avifImageYUVToRGB;
    decltype(&::avifImageRGBToYUV) avifImageRGBToYUV;
    decltype(&::avifImageCreate) avifImageCreate;
    decltype(&::avifImageCreateEmpty) avifImageCreateEmpty;
    decltype(&::avifImageDestroy) avifImageDestroy;
    decltype(&::avifImageSetProfileICC) avifImageSetProfileICC;
    decltype(&::avifImageSetMetadataExif) avifImageSetMetadataExif;
    decltype(&::avifImageSetMetadataXMP) avifImageSetMetadataXMP;
    decltype(&::avifEncoderCreate) avifEncoderCreate;
    decltype(&::avifEncoderDestroy) avifEncoderDestroy;
    decltype(&::avifEncoderSetCodecSpecificOption) avifEncoderSetCodecSpecificOption;
    decltype(&::avifEncoderWrite) avifEncoderWrite;
    decltype(&::avifRWDataFree) avifRWDataFree;
};

// The library, loaded once for the process; null when it cannot be loaded.
const AvifLibrary* avif_library();

// Why the library could not be loaded; empty once it is.
const std::string& avif_library_error();

}  // namespace zintavel::codecs
