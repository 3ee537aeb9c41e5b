// Image discovery: the image files an input path stands for, by the
// extension test of base/types.hpp (`is_image_extension`) that the folder
// watcher shares. File contents are never opened; only names, listings and
// file types are read.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "base/types.hpp"

namespace zintavel {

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
