// The metadata rules applied to a TIFF, PNG, WebP, GIF or BMP file copied
// unchanged, in its own container: the tags of every TIFF page, the PNG and
// WebP metadata chunks, the GIF comment and application extensions. Pages,
// frames, compression, colour model and samples are never touched.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/types.hpp"
#include "records/operation_settings.hpp"

namespace zintavel {

// Edits `file` (the whole content of a file of `format`) under `rule`; what
// the rule left out without reading it is added to `left_out` as clauses
// for the image's warning. False, leaving `file` unusable, when the file's
// structure cannot be rewritten.
bool edit_copied_metadata(std::string& file, ImageFormat format, const MetadataConfig& rule,
                          std::vector<std::string>& left_out);

// The same for a TIFF file of `size` bytes at `source` already copied whole
// to `copy`, edited where it lies: only its directories and metadata are
// read, from the source, and only the changes written.
bool edit_copied_tiff(int source, int copy, uint64_t size, const MetadataConfig& rule,
                      std::vector<std::string>& left_out);

}  // namespace zintavel
