// A PNG file as exif_container reads and rewrites it: its chunks sorted by
// what they carry (eXIf, the XMP, IPTC and legacy EXIF text chunks, other
// text), its EXIF block found and its carriers replaced or removed; the
// text chunks find_png_text (exif_container.hpp) gives are read here too.
#pragma once

#include <expected>
#include <string>
#include <vector>

#include "metadata/container_pieces.hpp"

namespace zintavel::exif::pieces {

struct PngFile {
    std::vector<Piece> chunks;  // from IHDR through IEND
    Bytes trailer;
};

// The file's chunks, or why it is no whole PNG file.
std::expected<PngFile, std::string> split_png(Bytes d);

// The file's EXIF block: the eXIf chunk's, else a legacy text chunk's.
std::expected<std::string, std::string> png_find_exif(Bytes d);

// The file with its blocks replaced as `r` gives them, chunks `r` drops
// left out; new chunks go before the image data.
std::expected<std::string, std::string> rewrite_png(Bytes d, const Rewrite& r);

}  // namespace zintavel::exif::pieces
