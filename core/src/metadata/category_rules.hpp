// The table of metadata categories (each one's EXIF tags, XMP properties,
// IPTC datasets with their XMP twins and PNG text keywords; metadata.hpp's
// metadata_categories, categories_removed and strip_list read it) and the
// lookups the rules make in it: what a set of removed categories (indexes
// into metadata_categories()) removes of EXIF, XMP, IPTC and PNG text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "metadata/metadata.hpp"
#include "metadata/png_text.hpp"

namespace zintavel::category_rules {

inline constexpr std::string_view kNsExif = "http://ns.adobe.com/exif/1.0/";
inline constexpr std::string_view kNsTiff = "http://ns.adobe.com/tiff/1.0/";

// Whether category `i` removes the property (a top-level property, or with
// `fields` a field inside a kept property's value).
bool category_removes(size_t i, std::string_view ns, std::string_view name, bool fields);

// What a rule does with a PNG text chunk other than the EXIF, XMP and IPTC
// carriers.
enum class TextFate : uint8_t { Keep, Remove, LeaveOut };

// Under a rule that removes nothing every chunk stays; otherwise a
// standard keyword goes with its category, and any other keyword, which no
// rule reads, is left out.
TextFate png_text_fate(const std::vector<size_t>& removed, std::string_view keyword);

// The clause an image's warning gives the PNG text chunks a rule left out.
std::string png_text_clause(const exif::PngTextNames& names);

// The IPTC datasets of the application record the categories remove.
std::vector<uint8_t> iptc_datasets(const std::vector<size_t>& removed);

// The EXIF tags the categories remove, category by category: of every
// directory but the GPS one, or with `gps` of the GPS directory.
std::vector<uint16_t> exif_tags(const std::vector<size_t>& removed, bool gps = false);

}  // namespace zintavel::category_rules
