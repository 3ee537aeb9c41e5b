// The metadata blocks an encoder writes into an output beside its pixels.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zintavel {

// A PNG text chunk (tEXt, zTXt or iTXt) other than those carrying EXIF,
// XMP or IPTC. Its text is inflated only where it is read, so a file of
// many small chunks that inflate large costs nothing on its way to a PNG.
struct PngText {
    std::string chunk;  // as stored: length, type, data and CRC
    std::string keyword;
};

struct EmbeddedMetadata {
    std::string exif;  // the EXIF block from its TIFF header
    std::string xmp;   // the XMP packet
    std::string iptc;  // IPTC data as a Photoshop resource block ("8BIM" resources)
    // The EXIF main directory's text tags (Make, Artist, Copyright, ...) by
    // number, for formats that hold them as their own tags (TIFF).
    std::vector<std::pair<uint16_t, std::string>> text_tags;
    // JPEG comments, for JPEG outputs.
    std::vector<std::string> comments;
    // PNG text chunks, for PNG outputs.
    std::vector<PngText> png_text;
    // What of the source's metadata could not be carried, each a clause
    // for a warning ("the maker notes ...").
    std::vector<std::string> left_out;

    bool empty() const {
        return exif.empty() && xmp.empty() && iptc.empty() && comments.empty() && png_text.empty();
    }
};

}  // namespace zintavel
