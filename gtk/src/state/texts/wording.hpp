// Counted nouns for what the window says ("1 image", "3 images"), and how
// the outputs of a batch compare in size with their sources.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/types.hpp"

namespace zintavel::gtk {

// "1 image", "0 images", "3 images"; `many` defaults to `one` + "s".
std::string count_of(size_t n, std::string_view one, std::string_view many = {});

// "3 images skipped (already exist)", "1 image skipped (already exists)".
std::string skipped_text(size_t skipped);

// How much larger the outputs came out than their sources, when they did:
// "4.6× larger" from twice the size up, below that "35% larger" (at least
// "1% larger"). None when they are not larger or there is nothing to compare.
std::optional<std::string> growth_text(uint64_t input_bytes, uint64_t output_bytes);

// The formats the engine reads, as a sentence for the empty Images page:
// "Reads JPEG, PNG, … and BMP images".
std::string readable_formats_text();

// A format as users write it: "JPEG", "PNG", "WebP", "AVIF", "GIF", "TIFF", "BMP".
std::string_view format_display_text(ImageFormat format);

}  // namespace zintavel::gtk
