// What exif_container's readers and rewriters share across formats: the
// carriers' identifiers and a file's segments or chunks as pieces sorted by
// the kind of data they carry.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "metadata/exif_container.hpp"

namespace zintavel::exif::pieces {

using Bytes = std::string_view;

inline constexpr Bytes kExifHeader{"Exif\0\0", 6};
inline constexpr Bytes kXmpHeader{"http://ns.adobe.com/xap/1.0/\0", 29};
inline constexpr Bytes kXmpExtHeader{"http://ns.adobe.com/xmp/extension/\0", 35};
inline constexpr Bytes kPhotoshopHeader{"Photoshop 3.0\0", 14};

// Other: comments, text chunks, timestamps and the multi-picture index;
// Vendor: a JPEG's APP segments outside the carriers this module reads.
enum class Kind : uint8_t { Structure, Colour, Exif, LegacyExif, Xmp, Iptc, Other, Vendor };

struct Piece {
    Kind kind;
    Bytes bytes;    // the whole segment or chunk, headers included
    Bytes payload;  // what the segment or chunk carries after its own header
    // For a JPEG's EXIF and XMP segments, the block after its identifier
    // (empty for a part of an extended packet).
    Bytes block = {};
};

// Whether `r` removes the piece as it stands.
inline bool drops(const Piece& p, const Rewrite& r) {
    switch (p.kind) {
        case Kind::Exif:
        case Kind::LegacyExif:
            return r.exif.has_value();
        case Kind::Xmp:
            return r.xmp.has_value();
        case Kind::Iptc:
            return r.iptc || r.drop_iptc || r.drop_other || !r.drop_iptc_datasets.empty();
        case Kind::Other:
            return r.drop_other;
        case Kind::Vendor:
            return r.drop_other || r.drop_vendor;
        default:
            return false;
    }
}

inline std::string without_exif_header(Bytes b) {
    return std::string(exif_block_of(b));
}

}  // namespace zintavel::exif::pieces
