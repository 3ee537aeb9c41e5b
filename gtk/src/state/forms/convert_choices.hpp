// The Convert step's choices: the format cards, their descriptions, the
// formats the engine does not write yet, the per-input-format mapping rows
// and their stored values, and which formats a job may write.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/types.hpp"
#include "state/model/app_state.hpp"

namespace zintavel::gtk {

struct FormatCard {
    std::string_view name;
    std::string_view description;  // two lines
    std::string_view icon;
    std::optional<ImageFormat> format;
};
extern const std::array<FormatCard, 8> kFormatCards;

// The card showing `format` (0 for keep original).
size_t format_card_index(std::optional<ImageFormat> format);
// The format of card `index`; none for Keep Original and out-of-range indexes.
std::optional<ImageFormat> format_card_format(size_t index);
// The card's accessible label: "{name}: {description}" with the line break as ", ".
std::string format_card_label(const FormatCard& card);
// Progressive JPEG matters when the output may be JPEG: keep original or JPEG.
bool jpeg_encoding_visible(std::optional<ImageFormat> format);

std::string format_info(std::optional<ImageFormat> format);

// "Other Formats" drop-down: item 0 is "(none)".
extern const std::array<std::string_view, 10> kOtherFormatItems;
// The not-yet-supported notice for item `index` (1..9; "Unknown" above).
std::string other_format_message(size_t index);

// The per-input-format drop-down: 18 items, the stored value is the index:
// 0 the global format, 1 keep original, then the engine's formats in table
// order, then the labelled formats it does not write.
extern const std::array<std::string_view, 18> kMappingChoices;
inline constexpr uint32_t kMappingKeepOriginal = 1;
// The format mapping choice `value` writes; none for the first two and for
// formats the engine does not write.
std::optional<ImageFormat> mapping_choice_format(uint32_t value);

struct MappingRow {
    std::string key;    // the format_mappings key
    std::string label;  // "JPEG", "TIFF", "CR2", ...
    friend bool operator==(const MappingRow&, const MappingRow&) = default;
};
// The key an extension is stored under (jpeg -> jpg, tif -> tiff, ...); lower case.
std::string mapping_key(std::string_view extension);
// One row per input format among `files`: known groups first in table order,
// then unknown extensions sorted. Empty when no file has a usable extension.
std::vector<MappingRow> mapping_rows(const std::vector<std::filesystem::path>& files);

// Which of JPEG, PNG, WebP and AVIF the job may write under `config`, so the
// Compress step shows only the rows that matter.
struct WrittenFormats {
    bool jpeg = false, png = false, webp = false, avif = false;
    bool any() const { return jpeg || png || webp || avif; }
    friend bool operator==(const WrittenFormats&, const WrittenFormats&) = default;
};
WrittenFormats written_formats(const JobConfig& config);

}  // namespace zintavel::gtk
