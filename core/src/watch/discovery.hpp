// Image discovery: the image files an input path stands for, and the
// extension test shared with the folder watcher. File contents are never
// opened; only names, listings and file types are read.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace zintavel {

// True for jpg, jpeg, png, webp, avif, gif, tif, tiff and bmp in any case
// (Unicode lower-casing); false for anything else, the empty text included.
bool is_image_extension(std::string_view ext);

// A regular file (links followed) stands for itself when its extension is an
// image extension; a folder (links followed) for the image files inside it,
// one level deep or, with `recursive`, the whole tree. Inside the walk,
// symbolic links are neither followed nor returned, each folder's entries are
// taken in byte order of their names, unreadable entries are skipped, and
// the folder `skip` (compared by identity, when it exists) is not entered.
// Returned paths are `path` joined with the entry's path below it.
std::vector<std::filesystem::path> discover_images(
    const std::filesystem::path& path, bool recursive,
    const std::optional<std::filesystem::path>& skip = std::nullopt);

}  // namespace zintavel
