// Image loading: opens a source file and decodes its first frame or page into
// an `Image`, the decoder chosen by the file's extension (the content is not
// sniffed). JPEG, PNG, GIF, WebP, TIFF and BMP are decoded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>

#include "error.hpp"
#include "image.hpp"
#include "types.hpp"

namespace zintavel {

class ImageLoader {
  public:
    // Ceiling on the decoded pixel data, checked from the header before
    // anything is allocated.
    static constexpr size_t kMaxPixelBytes = size_t{512} << 20;

    // Reads and decodes the file; every failure is ImageLoad with the path.
    Result<Image> load_pixels(const std::filesystem::path& path) const;

    // Decodes a whole file held in memory with one format's decoder. `path`
    // only names the source in errors.
    Result<Image> decode(std::span<const uint8_t> bytes, ImageFormat format,
                         const std::filesystem::path& path,
                         size_t max_pixel_bytes = kMaxPixelBytes) const;
};

}  // namespace zintavel
