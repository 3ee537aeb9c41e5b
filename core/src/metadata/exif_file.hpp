// Reading and writing the EXIF block of an image file on disk. The container
// is chosen by the file's lower-cased extension (jpg, jpeg, png, webp); other
// files are refused. Writes replace the file atomically.
#pragma once

#include <filesystem>

#include "base/error.hpp"
#include "metadata/exif_block.hpp"
#include "metadata/exif_container.hpp"

namespace zintavel::exif {

// The file's tags. A refused extension or an unreadable file is an error; a
// file of a supported container without a usable block gives an empty tag
// set, after two diagnostic lines on standard error.
Result<Block> read_exif(const std::filesystem::path& path);

// The tags of a file held in memory, read as read_exif reads a file on disk
// (an unusable block gives an empty set and the same diagnostic lines).
Block read_exif_bytes(std::string_view file, Container c);

// Replaces the file's EXIF block with `block`; a block without tags removes
// it. The file is left untouched when anything fails.
Result<void> write_exif(const std::filesystem::path& path, const Block& block);

// Applies a metadata rewrite to the file in place, keeping its permissions.
Result<void> rewrite_file(const std::filesystem::path& path, const Rewrite& r);

// The XMP packet of a file, when it has one and can be read.
std::optional<std::string> read_xmp(const std::filesystem::path& path);

}  // namespace zintavel::exif
