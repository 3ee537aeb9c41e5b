// Image loading: opens a source file and decodes its first frame or page into
// an `Image`, the decoder chosen by the file's extension (the content is not
// sniffed). JPEG, PNG, GIF, WebP, TIFF, BMP and AVIF are decoded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>

#include "base/error.hpp"
#include "base/types.hpp"
#include "image/image.hpp"

namespace zintavel {

// Whether the bytes begin as some image file does, whatever its name says:
// a decoder's failure on anything else means the file is no image at all.
bool looks_like_an_image(std::span<const uint8_t> head);

class ImageLoader {
  public:
    // Ceiling on the decoded pixel data, checked from the header before
    // anything is allocated.
    static constexpr size_t kMaxPixelBytes = size_t{512} << 20;
    // Ceiling on the file read whole before decoding: far above any file
    // whose pixels fit under the ceiling.
    static constexpr size_t kMaxFileBytes = size_t{1} << 30;

    // Reads and decodes the file; every failure is ImageLoad with the path.
    Result<Image> load_pixels(const std::filesystem::path& path) const;

    // Shrink-on-load. `min_size` gets the size stored in the file and returns
    // the smallest decoded size acceptable; a decoder that can scale while
    // decoding (JPEG, by 1/2, 1/4 or 1/8) may then return a smaller image,
    // never below it. Other formats decode at full size.
    struct Scaled {
        Image image;
        Dimensions full;  // the size stored in the file
    };
    using MinSize = std::function<Dimensions(Dimensions full)>;
    Result<Scaled> load_scaled(const std::filesystem::path& path, const MinSize& min_size) const;
    // The same for a whole file already read (at most kMaxFileBytes), its
    // format by its name; `path` only names the source in errors.
    Result<Scaled> load_scaled(std::span<const uint8_t> bytes, ImageFormat format,
                               const std::filesystem::path& path, const MinSize& min_size) const;

    // For previews only: a progressive JPEG shrunk to 1/8 on load reads only
    // its DC scans, several times faster; samples may differ from the batch's
    // decode by the DC refinement bits and, at sharp colour edges, more.
    bool fast_preview = false;

    // Decodes a whole file held in memory with one format's decoder. `path`
    // only names the source in errors.
    Result<Image> decode(std::span<const uint8_t> bytes, ImageFormat format,
                         const std::filesystem::path& path,
                         size_t max_pixel_bytes = kMaxPixelBytes) const;
};

}  // namespace zintavel
