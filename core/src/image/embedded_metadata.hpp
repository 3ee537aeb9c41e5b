// The metadata blocks an encoder writes into an output beside its pixels.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zintavel {

// A PNG text chunk (tEXt, zTXt or iTXt) other than those carrying EXIF,
// XMP or IPTC.
struct PngText {
    std::string chunk;  // as stored: length, type, data and CRC
    std::string keyword;
    // What it says, in UTF-8; nullopt when it cannot be read (damaged, or
    // larger inflated than text is read here).
    std::optional<std::string> text;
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
