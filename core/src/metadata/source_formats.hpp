// The metadata of TIFF and AVIF sources as the blocks an output takes: a
// TIFF's tags hold it beside the image's own structure, an AVIF's items
// beside its pixels.
#pragma once

#include <string_view>

#include "image/embedded_metadata.hpp"

namespace zintavel {

inline constexpr std::string_view kMakerNotesLeftOut =
    "the maker notes, which could not stay where the offsets they hold point";

// A TIFF's metadata: its main directory's metadata tags with the Exif and
// GPS directories as an EXIF block, the XMP tag, the Photoshop resources
// (or the bare IPTC tag, wrapped as the resource that holds it).
EmbeddedMetadata tiff_blocks(std::string_view file);

// An AVIF's EXIF and XMP items, as the decoder finds them.
EmbeddedMetadata avif_blocks(std::string_view file);

}  // namespace zintavel
