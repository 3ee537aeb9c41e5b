#include "metadata/metadata.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <new>

#include "metadata/exif_file.hpp"
#include "metadata/xmp_edit.hpp"
#include "storage/storage.hpp"

namespace zintavel {

namespace {

constexpr std::string_view kNsExif = "http://ns.adobe.com/exif/1.0/";
constexpr std::string_view kNsExifEx = "http://cipa.jp/exif/1.0/";
constexpr std::string_view kNsTiff = "http://ns.adobe.com/tiff/1.0/";
constexpr std::string_view kNsAux = "http://ns.adobe.com/exif/1.0/aux/";
constexpr std::string_view kNsXmp = "http://ns.adobe.com/xap/1.0/";
constexpr std::string_view kNsXmpMM = "http://ns.adobe.com/xap/1.0/mm/";
constexpr std::string_view kNsXmpRights = "http://ns.adobe.com/xap/1.0/rights/";
constexpr std::string_view kNsDc = "http://purl.org/dc/elements/1.1/";
constexpr std::string_view kNsPhotoshop = "http://ns.adobe.com/photoshop/1.0/";
constexpr std::string_view kNsIptcCore = "http://iptc.org/std/Iptc4xmpCore/1.0/xmlns/";
constexpr std::string_view kNsIptcExt = "http://iptc.org/std/Iptc4xmpExt/2008-02-29/";

constexpr std::array<uint16_t, 1> kGpsTags = {0x8825};
constexpr std::array<uint16_t, 7> kCameraTags = {0x010F, 0x0110, 0xA434, 0xA433,
                                                 0xA431, 0xA435, 0xA432};
constexpr std::array<uint16_t, 2> kSoftwareTags = {0x0131, 0x927C};
constexpr std::array<uint16_t, 9> kTimestampTags = {0x0132, 0x9003, 0x9004, 0x9290, 0x9291,
                                                    0x9292, 0x9010, 0x9011, 0x9012};
constexpr std::array<uint16_t, 3> kCopyrightTags = {0x8298, 0x013B, 0xA430};

constexpr std::array<XmpProperty, 10> kGpsXmp = {{
    {kNsExif, "GPS*"},
    {kNsExifEx, "GPS*"},
    {kNsPhotoshop, "City"},
    {kNsPhotoshop, "State"},
    {kNsPhotoshop, "Country"},
    {kNsIptcCore, "Location"},
    {kNsIptcCore, "CountryCode"},
    {kNsIptcExt, "LocationCreated"},
    {kNsIptcExt, "LocationShown"},
    {kNsIptcExt, "Sublocation"},
}};
constexpr std::array<XmpProperty, 8> kCameraXmp = {{
    {kNsTiff, "Make"},
    {kNsTiff, "Model"},
    {kNsExifEx, "LensModel"},
    {kNsExifEx, "LensMake"},
    {kNsExifEx, "BodySerialNumber"},
    {kNsExifEx, "LensSerialNumber"},
    {kNsExifEx, "LensSpecification"},
    {kNsAux, "*"},
}};
constexpr std::array<XmpProperty, 3> kSoftwareXmp = {{
    {kNsTiff, "Software"},
    {kNsXmp, "CreatorTool"},
    {kNsXmpMM, "History"},
}};
constexpr std::array<XmpProperty, 9> kTimestampXmp = {{
    {kNsTiff, "DateTime"},
    {kNsExif, "DateTimeOriginal"},
    {kNsExif, "DateTimeDigitized"},
    {kNsExif, "SubSecTime*"},
    {kNsExif, "OffsetTime*"},
    {kNsXmp, "CreateDate"},
    {kNsXmp, "ModifyDate"},
    {kNsXmp, "MetadataDate"},
    {kNsPhotoshop, "DateCreated"},
}};
constexpr std::array<XmpProperty, 8> kCopyrightXmp = {{
    {kNsDc, "rights"},
    {kNsDc, "creator"},
    {kNsTiff, "Artist"},
    {kNsTiff, "Copyright"},
    {kNsXmpRights, "*"},
    {kNsExifEx, "CameraOwnerName"},
    {kNsIptcCore, "CreatorContactInfo"},
    {kNsPhotoshop, "Credit"},
}};

// Content location code and name, city, sub-location, province or state,
// country code and name.
constexpr std::array<uint8_t, 7> kGpsIptc = {26, 27, 90, 92, 95, 100, 101};

constexpr std::array<MetadataCategory, 5> kCategories = {{
    {"gps", kGpsTags, kGpsXmp, false, kGpsIptc},
    {"camera", kCameraTags, kCameraXmp, false, {}},
    {"software", kSoftwareTags, kSoftwareXmp, false, {}},
    {"timestamps", kTimestampTags, kTimestampXmp, false, {}},
    {"copyright", kCopyrightTags, kCopyrightXmp, true, {}},
}};

bool matches(const XmpProperty& p, std::string_view ns, std::string_view name) {
    if (p.ns != ns) return false;
    if (p.name.ends_with('*')) return name.starts_with(p.name.substr(0, p.name.size() - 1));
    return p.name == name;
}

// An EXIF block holding only an Orientation that asks for a turn, or no
// block (empty text) when there is none.
std::string orientation_only(const exif::Block& source) {
    const exif::Tag* tag = source.find(exif::kTagOrientation);
    if (!tag) return {};
    const auto value = source.u16(*tag);
    if (!value || *value < 2 || *value > 8) return {};
    exif::Block block{source.order, {}};
    block.set_u16(exif::Ifd::Primary, exif::kTagOrientation, *value);
    return exif::serialise_block(block);
}

// Allocation failures stop at this module's boundary: the rules never fail
// an image.
template <typename F>
auto guarded(F&& f, decltype(f()) on_failure) -> decltype(f()) {
    try {
        return f();
    } catch (const std::bad_alloc&) {
        return on_failure;
    }
}

}  // namespace

std::span<const MetadataCategory> metadata_categories() {
    return kCategories;
}

std::vector<size_t> categories_removed(const MetadataConfig& config) {
    if (config.is<MetadataConfig::StripAll>()) return {0, 1, 2, 3, 4};
    if (config.is<MetadataConfig::Privacy>()) return {0, 1, 2};
    std::vector<size_t> out;
    if (const auto* c = config.get_if<MetadataConfig::Custom>()) {
        const std::array<bool, 5> flags = {c->strip_gps, c->strip_camera, c->strip_software,
                                           c->strip_timestamps, c->strip_copyright};
        for (size_t i = 0; i < flags.size(); ++i)
            if (flags[i]) out.push_back(i);
    }
    return out;
}

bool metadata_allows_copy(const std::optional<MetadataConfig>& rule,
                          std::optional<ImageFormat> source_format) {
    if (!rule || rule->is<MetadataConfig::KeepAll>()) return true;
    return source_format == ImageFormat::Jpeg;
}

std::vector<uint16_t> strip_list(const MetadataConfig& config) {
    std::vector<uint16_t> out;
    for (size_t i : categories_removed(config))
        out.insert(out.end(), kCategories[i].exif_tags.begin(), kCategories[i].exif_tags.end());
    return out;
}

namespace {

bool strip_all_in(std::string& file, exif::Container c) {
    exif::Rewrite r;
    r.exif = std::string();
    // Read quietly: a file without a block simply has nothing to keep.
    if (auto raw = exif::find_exif(file, c))
        if (auto block = exif::parse_block(*raw)) r.exif = orientation_only(*block);
    r.xmp = std::string();
    r.drop_iptc = true;
    r.drop_other = true;
    auto out = exif::rewrite(file, c, r);
    if (!out) return false;
    file = std::move(*out);
    return true;
}

bool strip_selective_in(std::string& file, exif::Container c, const MetadataConfig& config) {
    exif::Block block = exif::read_exif_bytes(file, c);
    const auto removed = categories_removed(config);
    const size_t before = block.tags.size();
    for (uint16_t number : strip_list(config))
        block.remove(number);
    exif::Rewrite r;
    // An untouched block stays byte for byte: maker notes with offsets of
    // their own survive only where the block is not laid out anew.
    if (block.tags.size() != before) {
        r.exif = exif::serialise_block(block);
        if (block.tags.empty()) r.exif->clear();
    }
    for (size_t i : removed) {
        r.drop_iptc = r.drop_iptc || kCategories[i].iptc;
        r.drop_iptc_datasets.insert(r.drop_iptc_datasets.end(),
                                    kCategories[i].iptc_datasets.begin(),
                                    kCategories[i].iptc_datasets.end());
    }
    if (!removed.empty()) {
        // A packet that cannot be read or edited goes whole.
        r.xmp = std::string();
        if (auto packet = exif::find_xmp(file, c)) {
            auto edited = exif::remove_xmp_properties(
                *packet, [&](std::string_view ns, std::string_view name) {
                    for (size_t i : removed)
                        for (const auto& p : kCategories[i].xmp_properties)
                            if (matches(p, ns, name)) return true;
                    return false;
                });
            if (edited) r.xmp = std::move(*edited);
        }
    }
    auto out = exif::rewrite(file, c, r);
    if (!out) return false;
    file = std::move(*out);
    return true;
}

constexpr uint16_t kTagXResolution = 0x011A, kTagYResolution = 0x011B, kTagResolutionUnit = 0x0128;
constexpr uint16_t kTypeRational = 5;

void set_density(exif::Block& block, uint32_t dpi) {
    const std::string value = block.encode_u32(dpi) + block.encode_u32(1);
    for (uint16_t n : {kTagXResolution, kTagYResolution}) {
        block.remove(n);
        block.add({n, kTypeRational, 1, value, exif::Ifd::Primary});
    }
    block.set_u16(exif::Ifd::Primary, kTagResolutionUnit, 2);  // inches
}

// The source's block as an output takes it, or none when the source cannot
// be read.
std::optional<exif::Block> block_for_copy(const std::filesystem::path& source, bool pixels_oriented,
                                          uint32_t output_dpi) {
    auto block = exif::read_exif(source);
    if (!block) return std::nullopt;
    if (pixels_oriented && block->find(exif::kTagOrientation)) {
        for (auto& t : block->tags)
            if (t.number == exif::kTagOrientation)
                t = {exif::kTagOrientation, exif::kTypeShort, 1, block->encode_u16(1), t.ifd};
    }
    if (output_dpi != 0 && !block->tags.empty()) set_density(*block, output_dpi);
    return std::move(*block);
}

bool write_block_in(std::string& file, exif::Container c, const exif::Block& block) {
    exif::Rewrite r;
    r.exif = exif::serialise_block(block);
    // Header, an empty main directory and its next link: no tags at all.
    if (r.exif->size() <= 14) r.exif->clear();
    auto out = exif::rewrite(file, c, r);
    if (!out) return false;
    file = std::move(*out);
    return true;
}

bool keep_orientation_impl(const std::filesystem::path& source,
                           const std::filesystem::path& output) {
    const auto container = exif::container_for_path(source);
    if (!container) return true;
    auto bytes = storage::read_file(source);
    if (!bytes) return true;
    auto raw = exif::find_exif(*bytes, *container);
    if (!raw) return true;
    auto block = exif::parse_block(*raw);
    if (!block) return true;
    const std::string minimal = orientation_only(*block);
    if (minimal.empty()) return true;
    exif::Rewrite r;
    r.exif = minimal;
    return exif::rewrite_file(output, r).has_value();
}

// Applies `edit` to the file at `path`, which is replaced (keeping its
// permissions) only when the content changed. False when the file cannot
// be read or written or `edit` fails.
template <typename Edit>
bool edit_file(const std::filesystem::path& path, Edit&& edit) {
    const auto container = exif::container_for_path(path);
    if (!container) return false;
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return false;
    auto bytes = storage::read_file(path);
    if (!bytes) return false;
    std::string edited = *bytes;
    if (!edit(edited, *container)) return false;
    if (edited == *bytes) return true;
    if (storage::atomic_write(path, edited)) return false;
    ::chmod(path.c_str(), st.st_mode & 07777);
    return true;
}

}  // namespace

bool strip_all_metadata(std::string& file, exif::Container c) {
    return guarded([&] { return strip_all_in(file, c); }, false);
}

bool strip_selective_metadata(std::string& file, exif::Container c, const MetadataConfig& config) {
    return guarded([&] { return strip_selective_in(file, c, config); }, false);
}

bool copy_metadata_from_source(const std::filesystem::path& source, std::string& output,
                               std::optional<exif::Container> c, bool pixels_oriented,
                               uint32_t output_dpi) {
    return guarded(
        [&] {
            const auto block = block_for_copy(source, pixels_oriented, output_dpi);
            return block && c && write_block_in(output, *c, *block);
        },
        false);
}

bool strip_all_metadata(const std::filesystem::path& path) {
    return guarded([&] { return edit_file(path, strip_all_in); }, false);
}

void strip_selective_metadata(const std::filesystem::path& path, const MetadataConfig& config) {
    try {
        edit_file(path, [&](std::string& file, exif::Container c) {
            return strip_selective_in(file, c, config);
        });
    } catch (const std::bad_alloc&) {
    }
}

bool copy_metadata_from_source(const std::filesystem::path& source,
                               const std::filesystem::path& output, bool pixels_oriented,
                               uint32_t output_dpi) {
    return guarded(
        [&] {
            const auto block = block_for_copy(source, pixels_oriented, output_dpi);
            return block && edit_file(output, [&](std::string& file, exif::Container c) {
                       return write_block_in(file, c, *block);
                   });
        },
        false);
}

bool keep_orientation_only(const std::filesystem::path& source,
                           const std::filesystem::path& output) {
    return guarded([&] { return keep_orientation_impl(source, output); }, false);
}

}  // namespace zintavel
