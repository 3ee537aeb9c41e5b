// The picture size a file's header states, read without decoding: the
// batch orders its images by size and reserves their memory before any is
// decoded. Every read format's header is read; headers that cannot be read
// give nothing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

#include "base/types.hpp"

namespace zintavel {

// The size stated by the header at the start of `bytes` (a TIFF's or an
// AVIF's anywhere in them).
std::optional<Dimensions> header_dimensions(std::span<const uint8_t> bytes, ImageFormat format);

// The same for the file at `path`, its format taken from the extension.
std::optional<Dimensions> header_dimensions(const std::filesystem::path& path);

// The same for the file open as `fd`, of the format its name gives it, read
// by position (its own offset left alone).
std::optional<Dimensions> header_dimensions(int fd, ImageFormat format);

}  // namespace zintavel
