/*
 * Holds the constant tables behind every format lookup: per-format arrays of names, extensions and
 * MIME types, kFormats with one entry per ImageFormat, kOtherFormats for extension-only formats,
 * and kLevelEfforts with one row per QualityPreset. kFormats and kLevelEfforts are indexed
 * directly by enum value, so their rows must stay in enum order, which a static_assert enforces
 * for kFormats. The lookups either scan these tables linearly or index them. Only the returned
 * vectors and strings are built at run time. Quality levels past the table are clamped to the last
 * row before any indexing.
 */
#include "base/formats.hpp"

#include <algorithm>

#include "base/text.hpp"

namespace zintavel {

namespace {

// JPEG's option names start with "jpeg", its command-line name, while its extensions start with
// "jpg", the extension written on output. Formats whose name and extension agree reuse their names
// array as their extensions instead of having a separate Ext array.
constexpr std::string_view kJpegNames[] = {"jpeg", "jpg"};
constexpr std::string_view kJpegExt[] = {"jpg", "jpeg"};
constexpr std::string_view kJpegMime[] = {"image/jpeg"};
constexpr std::string_view kPngNames[] = {"png"};
constexpr std::string_view kPngMime[] = {"image/png"};
constexpr std::string_view kWebpNames[] = {"webp"};
constexpr std::string_view kWebpMime[] = {"image/webp"};
constexpr std::string_view kAvifNames[] = {"avif"};
constexpr std::string_view kAvifMime[] = {"image/avif"};
constexpr std::string_view kGifNames[] = {"gif"};
constexpr std::string_view kGifMime[] = {"image/gif"};
constexpr std::string_view kTiffNames[] = {"tiff"};
// TIFF writes "tiff", the first entry; "tif" is only recognised on input.
constexpr std::string_view kTiffExt[] = {"tiff", "tif"};
constexpr std::string_view kTiffMime[] = {"image/tiff"};
constexpr std::string_view kBmpNames[] = {"bmp"};
constexpr std::string_view kBmpMime[] = {"image/bmp"};

// From here on the arrays feed kOtherFormats only. Formats with no MIME array get an empty span
// there, and known_image_mime_types adds nothing for them.
constexpr std::string_view kIcoExt[] = {"ico"};
constexpr std::string_view kHdrExt[] = {"hdr"};
constexpr std::string_view kHdrMime[] = {"image/vnd.radiance"};
// The PNM family shares one entry, so its four extensions and four MIME types all belong to the
// single "PNM/PPM" label.
constexpr std::string_view kPnmExt[] = {"pnm", "ppm", "pgm", "pbm"};
constexpr std::string_view kPnmMime[] = {"image/x-portable-anymap", "image/x-portable-bitmap",
                                         "image/x-portable-graymap", "image/x-portable-pixmap"};
constexpr std::string_view kTgaExt[] = {"tga"};
constexpr std::string_view kTgaMime[] = {"image/x-tga"};
constexpr std::string_view kHeicExt[] = {"heic", "heif"};
constexpr std::string_view kHeicMime[] = {"image/heic", "image/heif"};
constexpr std::string_view kJxlExt[] = {"jxl"};
constexpr std::string_view kJxlMime[] = {"image/jxl"};
constexpr std::string_view kQoiExt[] = {"qoi"};
constexpr std::string_view kQoiMime[] = {"image/x-qoi"};
constexpr std::string_view kExrExt[] = {"exr"};
constexpr std::string_view kExrMime[] = {"image/x-exr"};
// Farbfeld is recognised by either extension and has no MIME type.
constexpr std::string_view kFarbfeldExt[] = {"ff", "farbfeld"};
constexpr std::string_view kPamExt[] = {"pam"};
constexpr std::string_view kDdsExt[] = {"dds"};
constexpr std::string_view kDdsMime[] = {"image/vnd.ms-dds"};
constexpr std::string_view kPcxExt[] = {"pcx"};
constexpr std::string_view kPcxMime[] = {"image/x-pcx"};
constexpr std::string_view kXpmExt[] = {"xpm"};
constexpr std::string_view kXpmMime[] = {"image/x-xpixmap"};
constexpr std::string_view kXbmExt[] = {"xbm"};
constexpr std::string_view kXbmMime[] = {"image/x-xbitmap"};
constexpr std::string_view kWbmpExt[] = {"wbmp"};
constexpr std::string_view kWbmpMime[] = {"image/vnd.wap.wbmp"};
constexpr std::string_view kSvgExt[] = {"svg"};
constexpr std::string_view kSvgMime[] = {"image/svg+xml"};
constexpr std::string_view kSvgzExt[] = {"svgz"};
constexpr std::string_view kJp2Ext[] = {"jp2"};
constexpr std::string_view kJp2Mime[] = {"image/jp2"};
constexpr std::string_view kJ2kExt[] = {"j2k"};
constexpr std::string_view kJpfExt[] = {"jpf"};
constexpr std::string_view kJpxExt[] = {"jpx"};
constexpr std::string_view kJpxMime[] = {"image/jpx"};
constexpr std::string_view kRawExt[] = {"raw"};
constexpr std::string_view kCr2Ext[] = {"cr2"};
constexpr std::string_view kCr2Mime[] = {"image/x-canon-cr2"};
constexpr std::string_view kCr3Ext[] = {"cr3"};
constexpr std::string_view kCr3Mime[] = {"image/x-canon-cr3"};
constexpr std::string_view kNefExt[] = {"nef"};
constexpr std::string_view kNefMime[] = {"image/x-nikon-nef"};
constexpr std::string_view kNrwExt[] = {"nrw"};
constexpr std::string_view kArwExt[] = {"arw"};
constexpr std::string_view kArwMime[] = {"image/x-sony-arw"};
constexpr std::string_view kSrfExt[] = {"srf"};
constexpr std::string_view kSrfMime[] = {"image/x-sony-srf"};
constexpr std::string_view kSr2Ext[] = {"sr2"};
constexpr std::string_view kSr2Mime[] = {"image/x-sony-sr2"};
constexpr std::string_view kOrfExt[] = {"orf"};
constexpr std::string_view kOrfMime[] = {"image/x-olympus-orf"};
constexpr std::string_view kRw2Ext[] = {"rw2"};
constexpr std::string_view kRw2Mime[] = {"image/x-panasonic-rw2"};
constexpr std::string_view kRafExt[] = {"raf"};
constexpr std::string_view kRafMime[] = {"image/x-fuji-raf"};
constexpr std::string_view kDngExt[] = {"dng"};
constexpr std::string_view kDngMime[] = {"image/x-adobe-dng"};
constexpr std::string_view kPefExt[] = {"pef"};
constexpr std::string_view kPefMime[] = {"image/x-pentax-pef"};
constexpr std::string_view kSrwExt[] = {"srw"};
constexpr std::string_view kSrwMime[] = {"image/x-samsung-srw"};
constexpr std::string_view kX3fExt[] = {"x3f"};
constexpr std::string_view kX3fMime[] = {"image/x-sigma-x3f"};

// The labelled formats first: their order is the order of the desktop's
// conversion choices, whose numbers are stored.
constexpr OtherFormatInfo kOtherFormats[] = {
    {"ICO", kIcoExt, {}},
    {"HDR", kHdrExt, kHdrMime},
    {"PNM/PPM", kPnmExt, kPnmMime},
    {"TGA", kTgaExt, kTgaMime},
    {"HEIC/HEIF", kHeicExt, kHeicMime},
    {"JXL (JPEG XL)", kJxlExt, kJxlMime},
    {"QOI", kQoiExt, kQoiMime},
    {"EXR", kExrExt, kExrMime},
    {"Farbfeld", kFarbfeldExt, {}},
    // Other raster
    {"", kPamExt, {}},
    {"", kDdsExt, kDdsMime},
    {"", kPcxExt, kPcxMime},
    {"", kXpmExt, kXpmMime},
    {"", kXbmExt, kXbmMime},
    {"", kWbmpExt, kWbmpMime},
    // Vector
    {"", kSvgExt, kSvgMime},
    {"", kSvgzExt, {}},
    // JPEG 2000
    {"", kJp2Ext, kJp2Mime},
    {"", kJ2kExt, {}},
    {"", kJpfExt, {}},
    {"", kJpxExt, kJpxMime},
    // Camera raw
    {"", kRawExt, {}},
    {"", kCr2Ext, kCr2Mime},
    {"", kCr3Ext, kCr3Mime},
    {"", kNefExt, kNefMime},
    {"", kNrwExt, {}},
    {"", kArwExt, kArwMime},
    {"", kSrfExt, kSrfMime},
    {"", kSr2Ext, kSr2Mime},
    {"", kOrfExt, kOrfMime},
    {"", kRw2Ext, kRw2Mime},
    {"", kRafExt, kRafMime},
    {"", kDngExt, kDngMime},
    {"", kPefExt, kPefMime},
    {"", kSrwExt, kSrwMime},
    {"", kX3fExt, kX3fMime},
};

// Columns of per_level: Maximum, High, Medium, Low, WebOptimized.
constexpr std::array<FormatInfo, ImageFormat::kCount> kFormats = {{
    {ImageFormat::Jpeg, "jpeg", kJpegNames, "JPEG", kJpegExt, kJpegMime, true, true,
     QualityScale{1, 100, kDefaultQuality, {95, 85, 72, 55, 65}}},
    {ImageFormat::Png, "png", kPngNames, "PNG", kPngNames, kPngMime, true, true,
     QualityScale{1, 12, 6, {2, 3, 4, 6, 5}}},
    {ImageFormat::WebP, "webp", kWebpNames, "WebP", kWebpNames, kWebpMime, true, true,
     QualityScale{1, 100, 80, {95, 85, 72, 50, 75}}},
    {ImageFormat::Avif, "avif", kAvifNames, "AVIF", kAvifNames, kAvifMime, true, true,
     QualityScale{1, 100, 50, {80, 63, 50, 35, 40}}},
    {ImageFormat::Gif, "gif", kGifNames, "GIF", kGifNames, kGifMime, true, true, std::nullopt},
    {ImageFormat::Tiff, "tiff", kTiffNames, "TIFF", kTiffExt, kTiffMime, true, true, std::nullopt},
    {ImageFormat::Bmp, "bmp", kBmpNames, "BMP", kBmpNames, kBmpMime, true, true, std::nullopt},
}};

// AVIF speed and WebP effort per level, in QualityPreset order.
constexpr std::array<LevelEffort, QualityPreset::kCount> kLevelEfforts = {{
    {4, 6},  // Maximum
    {6, 5},  // High
    {6, 4},  // Medium
    {8, 3},  // Low
    {8, 4},  // WebOptimized
}};

// FormatInfo::of and level_value index kFormats by the enum value, so entry i must describe format
// i. Because this is checked in the static_assert below, reordering the table or the enum stops
// the build instead of returning another format's data.
constexpr bool table_in_enum_order() {
    for (size_t i = 0; i < kFormats.size(); ++i)
        if (static_cast<size_t>(kFormats[i].format) != i) return false;
    return true;
}
static_assert(table_in_enum_order());

// Levels read from older files may lie past the table: they read as the last.
size_t level_index(QualityPreset level) {
    // Example: a stored value of 7 with kCount 5 gives index 4, the WebOptimized row; values 0 to
    // 4 pass through unchanged.
    return std::min<size_t>(level, QualityPreset::kCount - 1);
}

uint8_t level_value(ImageFormat format, QualityPreset level) {
    // The optional quality is dereferenced unchecked, and only JPEG, PNG, WebP and AVIF, which
    // have a QualityScale, are passed here. Example: PNG at Medium reads per_level[2] = 4.
    return kFormats[format].quality->per_level[level_index(level)];
}

}  // namespace

// The span views the static table, so it stays valid for the program's whole run.
std::span<const FormatInfo> FormatInfo::all() {
    return kFormats;
}

const FormatInfo& FormatInfo::of(ImageFormat format) {
    return kFormats[format];
}

std::span<const OtherFormatInfo> OtherFormatInfo::all() {
    return kOtherFormats;
}

// Matches exactly, without lower-casing, so callers must pass the extension lower case and without
// its dot: "jpg" is found, "JPG" and ".jpg" are not. kFormats entries count only when readable;
// every kOtherFormats entry counts.
bool is_known_image_extension(std::string_view ext) {
    const auto in = [ext](std::span<const std::string_view> list) {
        return std::find(list.begin(), list.end(), ext) != list.end();
    };
    return std::any_of(kFormats.begin(), kFormats.end(),
                       [&](const FormatInfo& f) { return f.readable && in(f.extensions); }) ||
           std::any_of(std::begin(kOtherFormats), std::end(kOtherFormats),
                       [&](const OtherFormatInfo& f) { return in(f.extensions); });
}

// Readable kFormats types come first in table order, with all of each format's types together,
// followed by every kOtherFormats type.
std::vector<std::string_view> known_image_mime_types() {
    std::vector<std::string_view> out;
    for (const FormatInfo& f : kFormats)
        if (f.readable) out.insert(out.end(), f.mime_types.begin(), f.mime_types.end());
    for (const OtherFormatInfo& f : kOtherFormats)
        out.insert(out.end(), f.mime_types.begin(), f.mime_types.end());
    return out;
}

// The name is Unicode lower-cased first. Each format is then tried in table order, its option
// names before its extensions, and the first exact match wins. Example: "JPG" becomes "jpg",
// JPEG's second option name, giving Jpeg; "TIF" matches only TIFF's extension list.
std::optional<ImageFormat> format_from_name(std::string_view name) {
    const std::string lower = unicode_lower(name);
    for (const FormatInfo& f : kFormats) {
        for (std::string_view n : f.option_names)
            if (lower == n) return f.format;
        for (std::string_view e : f.extensions)
            if (lower == e) return f.format;
    }
    return std::nullopt;
}

// Clamped like the per-format values, so an out-of-range level gets the WebOptimized row, {8, 4}.
LevelEffort level_effort(QualityPreset level) {
    return kLevelEfforts[level_index(level)];
}

// Example: Medium gives JPEG 72, PNG 4, WebP 72, AVIF 50, AVIF speed 6 and WebP effort 4.
QualityLevelValues quality_level_values(QualityPreset level) {
    const LevelEffort effort = level_effort(level);
    return {level_value(ImageFormat::Jpeg, level),
            level_value(ImageFormat::Png, level),
            level_value(ImageFormat::WebP, level),
            level_value(ImageFormat::Avif, level),
            effort.avif_speed,
            effort.webp_effort};
}

// Example: separator " ", before "*." and an empty after give "*.jpg *.jpeg *.png *.webp ...",
// with each format's extensions in their listed order.
std::string joined_extensions(std::string_view separator, std::string_view before,
                              std::string_view after) {
    std::string out;
    for (const FormatInfo& f : kFormats) {
        if (!f.readable) continue;
        for (std::string_view e : f.extensions) {
            // The separator goes only between items: after the first extension is appended, out is
            // non-empty, so each later one is preceded by it.
            if (!out.empty()) out += separator;
            out += before;
            out += e;
            out += after;
        }
    }
    return out;
}

std::string joined_mime_types(std::string_view separator) {
    std::string out;
    for (const FormatInfo& f : kFormats) {
        if (!f.readable) continue;
        // Only each format's first MIME type is used; front() needs a non-empty list, which every
        // kFormats entry has. The separator follows every type, the last included, as in
        // "image/jpeg;image/png;...;".
        out += f.mime_types.front();
        out += separator;
    }
    return out;
}

}  // namespace zintavel
