// Text helpers shared by the whole core: the display form of paths, UTF-8
// checks and Unicode lower-casing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace zintavel {

// Bytes as UTF-8 with every invalid sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// The form in which paths appear in messages, results and history entries.
std::string display_path(const std::filesystem::path& path);

bool is_valid_utf8(std::string_view bytes);

// Latin-1 (ISO 8859-1) text as UTF-8.
std::string latin1_to_utf8(std::string_view latin1);

// The first `bytes` bytes of `text`, never cutting a UTF-8 sequence.
std::string utf8_prefix(const std::string& text, size_t bytes);

// Full Unicode lower-casing (not locale dependent). Invalid UTF-8 is first
// made lossy.
std::string unicode_lower(std::string_view text);

// Lower-casing of A to Z only; every other byte stays as it is.
std::string ascii_lower(std::string_view text);

// Equal once A to Z are lower-cased, without building the lower-cased text.
bool ascii_iequals(std::string_view a, std::string_view b);

// A byte count for display: "{} B" below 1024, then one decimal with " KB",
// " MB" or " GB" (steps of 1024).
std::string format_size(uint64_t bytes);

}  // namespace zintavel
