// PNG text chunks (tEXt, zTXt, iTXt) as metadata carriers: a chunk's
// keyword and text, inflated within a 16 MB cap, and the hex-encoded
// "Raw profile type" form in which older writers keep EXIF, XMP and IPTC
// data.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zintavel::exif {

// A text chunk's keyword (the data up to its first zero); empty without one.
std::string_view png_keyword(std::string_view data);

// The text of a tEXt, zTXt or iTXt chunk (type and data), inflated when
// compressed; nullopt when damaged or over the cap.
std::optional<std::string> png_text(std::string_view type, std::string_view data);

// The "Raw profile type" form: "\n<name>\n<length>\n<hex digits...>". The
// name may hold spaces ("IPTC profile", as exiftool writes it).
std::optional<std::string> decode_raw_profile(std::string_view text);

// The data of a tEXt chunk "Raw profile type <name>" in the form that
// decode_raw_profile reads.
std::string raw_profile(std::string_view name, std::string_view data);

// What a PNG text chunk (whole, as PngText holds it) says, in UTF-8;
// nullopt when it cannot be read (damaged, or over 16 MB inflated).
std::optional<std::string> png_text_value(std::string_view chunk);

// Keywords of PNG text chunks a warning names, each once: a file of many
// chunks is named by their count, so a warning stays one short line.
class PngTextNames {
  public:
    // A chunk's keyword, in UTF-8.
    void add(std::string_view keyword);
    bool empty() const { return chunks_ == 0; }
    // "Foo, Bar", or "of 120000 chunks (Foo, Bar, ... and others)".
    std::string text() const;

  private:
    static constexpr size_t kNamed = 5;
    size_t chunks_ = 0;
    std::vector<std::string> names_;  // up to kNamed + 1, so a search stays short
};

}  // namespace zintavel::exif
