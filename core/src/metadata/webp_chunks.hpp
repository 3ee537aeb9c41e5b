// A WebP file's EXIF and XMP chunks, read and replaced through libwebp's
// mux, which lays the file out again (its header flags included).
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace zintavel::exif {

// The data of the chunk named `fourcc` ("EXIF", "XMP "), nullopt when the
// file has none; an error when the file is no valid WebP.
std::expected<std::optional<std::string>, std::string> webp_chunk(std::string_view file,
                                                                  const char* fourcc);

// The file with its EXIF and XMP chunks replaced: absent keeps a chunk,
// empty removes it, anything else replaces it.
std::expected<std::string, std::string> webp_with_chunks(std::string_view file,
                                                         const std::optional<std::string>& exif,
                                                         const std::optional<std::string>& xmp);

}  // namespace zintavel::exif
