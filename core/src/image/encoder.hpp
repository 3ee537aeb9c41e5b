// Turns a finished image into the bytes of one output format and writes them
// to the output path. Settings are per image; the encoder keeps no state.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "base/error.hpp"
#include "base/formats.hpp"
#include "base/types.hpp"
#include "image/embedded_metadata.hpp"
#include "image/image.hpp"
#include "image/memory_budget.hpp"

namespace zintavel {

struct OutputEncoder {
    // Dots per inch written into JPEG and PNG files; 0 writes no density.
    uint32_t output_dpi = 0;
    // AV1 encoder speed, 1 (slowest) to 10 (fastest).
    uint8_t avif_speed = kDefaultAvifSpeed;
    bool progressive_jpeg = false;
    // Threads the AV1 encoder may use for one image; 1 when the batch already
    // runs images in parallel.
    uint32_t avif_threads = 1;
    // Working memory one image's encoding may need; above it the image fails
    // with a message instead of the encoder asking for the memory.
    uint64_t memory_budget = memory::kImageBudget;
    // Metadata written by the encoders that carry it inside the file they
    // build (TIFF: text tags, XMP, IPTC; AVIF: EXIF, XMP). Other formats get
    // theirs once encoded.
    EmbeddedMetadata metadata;

    // The complete output file. The image is only read.
    Result<std::string> encode(const Image& image, ImageFormat format,
                               std::optional<uint8_t> quality) const;

    // Encodes, then (only on success) creates missing folders and replaces the
    // file at `path` through a sibling temporary file, so a failed write never
    // leaves a truncated file behind.
    Result<void> encode_to_file(const Image& image, const std::filesystem::path& path,
                                ImageFormat format, std::optional<uint8_t> quality) const;

    // The GIF, TIFF and BMP branch of encode.
    Result<std::string> encode_fallback(const Image& image, ImageFormat format) const;
    // The PNG branch: first encoding, density chunk, optimiser.
    Result<std::string> encode_png(const Image& image, std::optional<uint8_t> quality) const;
};

}  // namespace zintavel
