/*
 * Tables and lookups behind the Convert step. Card index 0 and mapping value 1 both stand for
 * keeping the original format; other cards and values map to ImageFormat values. mapping_rows
 * groups a batch's file extensions through a lazily built table of format groups, where each
 * group's first extension is its stored key. written_formats reads a JobConfig back through
 * mapping_choice_format to decide which encoder settings are shown.
 */
#include "state/forms/convert_choices.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <set>
#include <span>

#include "base/formats.hpp"
#include "base/text.hpp"

namespace zintavel::gtk {

// The cards' names are the formats' labels.
const std::array<FormatCard, 8> kFormatCards = {{
    {"Keep Original", "No conversion", "edit-copy-symbolic", std::nullopt},
    {FormatInfo::of(ImageFormat::Jpeg).label, "Universal photo format\nLossy, small files",
     "image-x-generic-symbolic", ImageFormat::Jpeg},
    {FormatInfo::of(ImageFormat::Png).label, "Lossless, transparency\nGraphics, screenshots",
     "image-x-generic-symbolic", ImageFormat::Png},
    {FormatInfo::of(ImageFormat::WebP).label, "Modern web format\nExcellent compression",
     "web-browser-symbolic", ImageFormat::WebP},
    {FormatInfo::of(ImageFormat::Avif).label, "Next-gen format\nBest compression",
     "emblem-favorite-symbolic", ImageFormat::Avif},
    {FormatInfo::of(ImageFormat::Gif).label, "Animations, 256 colors\nSimple graphics",
     "media-playback-start-symbolic", ImageFormat::Gif},
    {FormatInfo::of(ImageFormat::Tiff).label, "Archival, lossless\nVery large files",
     "drive-harddisk-symbolic", ImageFormat::Tiff},
    {FormatInfo::of(ImageFormat::Bmp).label, "Uncompressed bitmap\nLegacy format",
     "image-x-generic-symbolic", ImageFormat::Bmp},
}};

// A linear search over optionals. nullopt matches card 0, and a format with no card also falls
// back to 0.
size_t format_card_index(std::optional<ImageFormat> format) {
    for (size_t i = 0; i < kFormatCards.size(); ++i)
        if (kFormatCards[i].format == format) return i;
    return 0;
}

std::optional<ImageFormat> format_card_format(size_t index) {
    return index < kFormatCards.size() ? kFormatCards[index].format : std::nullopt;
}

std::string format_card_label(const FormatCard& card) {
    // Only the first line break becomes ", ", which matches the two-line descriptions.
    std::string description(card.description);
    if (auto nl = description.find('\n'); nl != std::string::npos) description.replace(nl, 1, ", ");
    return fmt::format("{}: {}", card.name, description);
}

bool jpeg_encoding_visible(std::optional<ImageFormat> format) {
    // Keeping the original may still write JPEG files, so both cases show the setting.
    return !format || *format == ImageFormat::Jpeg;
}

std::string format_info(std::optional<ImageFormat> format) {
    if (!format) return "Images will keep their original format. No conversion applied.";
    switch (*format) {
        case ImageFormat::Jpeg:
            return "JPEG: Best for photographs. Lossy compression, no transparency support. "
                   "Universally compatible with all devices and browsers.";
        case ImageFormat::Png:
            return "PNG: Best for graphics, screenshots, and logos. Lossless compression, supports "
                   "full transparency. Produces larger files than JPEG or WebP.";
        case ImageFormat::WebP:
            return "WebP: Modern format with excellent lossy and lossless compression. Supports "
                   "transparency and animation. Widely supported in modern browsers.";
        case ImageFormat::Avif:
            return "AVIF: Next-generation format based on AV1 video codec. Best compression ratios "
                   "available. Supports transparency and HDR. Slower to encode, growing browser "
                   "support.";
        case ImageFormat::Gif:
            return "GIF: Limited to 256 colors per frame. Supports basic animation and binary "
                   "transparency. Best for simple graphics and short animations.";
        case ImageFormat::Tiff:
            return "TIFF: Professional archival format. Lossless compression, supports layers and "
                   "rich metadata. Very large files. Not suitable for web.";
        case ImageFormat::Bmp:
            return "BMP: Uncompressed bitmap format. Very large files, no compression. Legacy "
                   "format mainly used for compatibility with older software.";
    }
    // Reached only by a value outside the enum; it gives an empty string.
    return {};
}

const std::array<std::string_view, 10> kOtherFormatItems = {
    "(none)",
    "ICO - Favicon and icon format, max 256x256 pixels",
    "HDR - Radiance HDR, high dynamic range imaging",
    "PNM/PPM - Portable anymap, simple uncompressed",
    "TGA - Targa, legacy game/video format",
    "HEIC/HEIF - Apple's photo format, excellent compression",
    "JXL (JPEG XL) - Next-gen JPEG successor, lossless and lossy",
    "QOI - Quite OK Image, fast lossless compression",
    "EXR - OpenEXR, VFX/film industry HDR standard",
    "Farbfeld - Minimal 16-bit lossless, suckless format",
};

std::string other_format_message(size_t index) {
    const auto others = OtherFormatInfo::all();
    // Items 1..9 map to entries 0..8 of OtherFormatInfo::all(), so the drop-down's order must
    // follow that list. Item 0 and indexes of 10 or more read "Unknown".
    const std::string_view name = index >= 1 && index < kOtherFormatItems.size()
                                      ? others[index - 1].label
                                      : std::string_view("Unknown");
    return fmt::format(
        "{}: This format is not yet supported by the processing engine. Support is planned for a "
        "future release.",
        name);
}

const std::array<std::string_view, 18> kMappingChoices = {
    "Same as above - use the global output format",
    "Keep Original - no conversion for this type",
    "JPEG - universal photo format, lossy compression",
    "PNG - lossless with transparency, larger files",
    "WebP - modern web format, excellent compression",
    "AVIF - next-gen, best compression, slower encode",
    "GIF - 256 colors, animation support",
    "TIFF - archival lossless, very large files",
    "BMP - uncompressed bitmap, legacy format",
    "ICO - favicon/icon format, max 256x256",
    "HDR - Radiance high dynamic range",
    "PNM/PPM - portable anymap, uncompressed",
    "TGA - Targa, legacy game/video format",
    "HEIC/HEIF - Apple photo format, great compression",
    "JXL (JPEG XL) - next-gen JPEG successor",
    "QOI - fast lossless compression",
    "EXR - OpenEXR, VFX/film HDR standard",
    "Farbfeld - minimal 16-bit lossless",
};

std::optional<ImageFormat> mapping_choice_format(uint32_t value) {
    // Value 2 is the first engine format.
    constexpr uint32_t kFirst = kMappingKeepOriginal + 1;
    // value < kFirst is tested first, so the unsigned subtraction cannot wrap. Values past the
    // engine's formats give none.
    if (value < kFirst || value - kFirst >= ImageFormat::kCount) return std::nullopt;
    return ImageFormat::all()[value - kFirst];
}

namespace {

// aliases is a span over the format table's extensions, so it only points at data the table holds.
struct MappingGroup {
    std::span<const std::string_view> aliases;  // the first is the key
    std::string_view label;
};

// The engine's formats, then the labelled formats it does not read; the
// extensions of neither get rows of their own.
const std::vector<MappingGroup>& mapping_groups() {
    // Built once on first use. Engine formats come first, so group_of and mapping_rows find an
    // engine group before an unsupported one with the same extension.
    static const std::vector<MappingGroup> groups = [] {
        std::vector<MappingGroup> out;
        for (const FormatInfo& f : FormatInfo::all())
            out.push_back({f.extensions, f.label});
        for (const OtherFormatInfo& f : OtherFormatInfo::all())
            if (!f.label.empty()) out.push_back({f.extensions, f.label});
        return out;
    }();
    return groups;
}

// Compares exactly, so callers lower-case ext first. The first matching group wins.
const MappingGroup* group_of(std::string_view ext) {
    for (const auto& g : mapping_groups())
        if (std::find(g.aliases.begin(), g.aliases.end(), ext) != g.aliases.end()) return &g;
    return nullptr;
}

std::string ascii_upper(std::string s) {
    // ASCII letters only; other bytes, including UTF-8 sequences, pass through unchanged.
    for (char& ch : s)
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    return s;
}

}  // namespace

std::string mapping_key(std::string_view extension) {
    const std::string lower = ascii_lower(extension);
    // An extension in no group is stored as its lower-case self.
    if (const auto* g = group_of(lower)) return std::string(g->aliases.front());
    return lower;
}

std::vector<MappingRow> mapping_rows(const std::vector<std::filesystem::path>& files) {
    std::set<std::string> extensions;
    for (const auto& f : files) {
        std::string ext = f.extension().native();
        // extension() keeps the dot, so a size below 2 means no extension or a bare dot. Invalid
        // UTF-8 is skipped too.
        if (ext.size() < 2 || !is_valid_utf8(ext)) continue;
        // The std::set drops duplicates after lower-casing and keeps the unknown extensions
        // sorted.
        extensions.insert(ascii_lower(std::string_view(ext).substr(1)));
    }
    std::vector<MappingRow> rows;
    const auto add = [&rows](std::string key, std::string label) {
        // Rows are unique by label. An unknown extension whose upper-case name equals a group
        // label adds no second row.
        for (const auto& r : rows)
            if (r.label == label) return;
        rows.push_back({std::move(key), std::move(label)});
    };
    // Example: a.JPG, b.jpeg and c.xyz give {jpeg, jpg, xyz}. The group holding both adds one row,
    // keyed by its first alias, and xyz adds {"xyz", "XYZ"}.
    for (const auto& g : mapping_groups())
        for (auto alias : g.aliases)
            if (extensions.contains(std::string(alias))) {
                add(std::string(g.aliases.front()), std::string(g.label));
                // One row per group, however many of its aliases appear.
                break;
            }
    for (const auto& ext : extensions)
        if (!group_of(ext)) add(ext, ascii_upper(ext));
    return rows;
}

WrittenFormats written_formats(const JobConfig& config) {
    WrittenFormats w;
    const auto mark = [&w](std::optional<ImageFormat> f) {
        // Keeping the original format may write any of the four, so all of them are marked.
        if (!f) {
            w = {true, true, true, true};
            return;
        }
        switch (*f) {
            case ImageFormat::Jpeg:
                w.jpeg = true;
                break;
            case ImageFormat::Png:
                w.png = true;
                break;
            case ImageFormat::WebP:
                w.webp = true;
                break;
            case ImageFormat::Avif:
                w.avif = true;
                break;
            // GIF, TIFF, BMP and the rest have no compression rows to show.
            default:
                break;
        }
    };
    // With conversion off every image keeps its own format.
    if (!config.convert_enabled) {
        mark(std::nullopt);
        return w;
    }
    // A nullopt global format, as on the Keep Original card, marks all four.
    mark(config.convert_format);
    for (const auto& [key, value] : config.format_mappings) {
        // Value 0 follows the global format, which is already marked, so it adds nothing.
        if (value == kMappingKeepOriginal) mark(std::nullopt);
        if (const auto format = mapping_choice_format(value)) mark(*format);
    }
    return w;
}

}  // namespace zintavel::gtk
