#include "metadata/category_rules.hpp"

#include <algorithm>
#include <array>

#include "metadata/location_xmp.hpp"
#include "metadata/xmp_property_index.hpp"

namespace zintavel {

namespace {

using category_rules::kNsExif;
using category_rules::kNsTiff;

constexpr std::string_view kNsExifEx = "http://cipa.jp/exif/1.0/";
constexpr std::string_view kNsAux = "http://ns.adobe.com/exif/1.0/aux/";
constexpr std::string_view kNsXmp = "http://ns.adobe.com/xap/1.0/";
constexpr std::string_view kNsXmpMM = "http://ns.adobe.com/xap/1.0/mm/";
constexpr std::string_view kNsXmpRights = "http://ns.adobe.com/xap/1.0/rights/";
constexpr std::string_view kNsStEvt = "http://ns.adobe.com/xap/1.0/sType/ResourceEvent#";
constexpr std::string_view kNsDc = "http://purl.org/dc/elements/1.1/";
constexpr std::string_view kNsPhotoshop = "http://ns.adobe.com/photoshop/1.0/";
constexpr std::string_view kNsIptcCore = "http://iptc.org/std/Iptc4xmpCore/1.0/xmlns/";
constexpr std::string_view kNsPlus = "http://ns.useplus.org/ldf/xmp/1.0/";

// The GPS directory's link, and the GeoTIFF tags that place a picture on a
// map (pixel scale, tie points, transformation, key directory and its
// values).
constexpr std::array<uint16_t, 7> kGpsTags = {0x8825, 0x830E, 0x8482, 0x85D8,
                                              0x87AF, 0x87B0, 0x87B1};
// Make, model, lens and serial numbers, DNG's camera models and serial
// number, and the maker note, which holds serial numbers of its own.
constexpr std::array<uint16_t, 11> kCameraTags = {0x010F, 0x0110, 0xA434, 0xA433, 0xA431, 0xA435,
                                                  0xA432, 0xC614, 0xC615, 0xC62F, 0x927C};
// Software, the processing software, the host computer, the maker note.
constexpr std::array<uint16_t, 4> kSoftwareTags = {0x0131, 0x000B, 0x013C, 0x927C};
constexpr std::array<uint16_t, 9> kTimestampTags = {0x0132, 0x9003, 0x9004, 0x9290, 0x9291,
                                                    0x9292, 0x9010, 0x9011, 0x9012};
// The GPS directory's time and date stamps.
constexpr std::array<uint16_t, 2> kTimestampGpsTags = {0x0007, 0x001D};
// Artist, copyright, camera owner and Windows' "Authors".
constexpr std::array<uint16_t, 4> kCopyrightTags = {0x8298, 0x013B, 0xA430, 0x9C9D};

// XMP properties without an IPTC twin (those are paired in the IPTC tables
// below). The location properties are their own module's.
constexpr std::array<XmpProperty, 10> kCameraXmp = {{
    {kNsTiff, "Make"},
    {kNsTiff, "Model"},
    // Where some cameras (Sony's among them) write them.
    {kNsExif, "Make"},
    {kNsExif, "Model"},
    {kNsExifEx, "LensModel"},
    {kNsExifEx, "LensMake"},
    {kNsExifEx, "BodySerialNumber"},
    {kNsExifEx, "LensSerialNumber"},
    {kNsExifEx, "LensSpecification"},
    {kNsAux, "*"},
}};
constexpr std::array<XmpProperty, 3> kSoftwareXmp = {{
    {kNsTiff, "Software"},
    // Where some programs and cameras write it.
    {kNsExif, "Software"},
    {kNsXmpMM, "History"},
}};
constexpr std::array<XmpProperty, 7> kTimestampXmp = {{
    {kNsTiff, "DateTime"},
    {kNsExif, "DateTime*"},
    {kNsExif, "SubSecTime*"},
    {kNsExif, "OffsetTime*"},
    {kNsExif, "GPSTimeStamp"},
    {kNsXmp, "ModifyDate"},
    {kNsXmp, "MetadataDate"},
}};
// The time of each event in an edit history: the history itself stays.
constexpr std::array<XmpProperty, 1> kTimestampXmpFields = {{{kNsStEvt, "when"}}};
constexpr std::array<XmpProperty, 7> kCopyrightXmp = {{
    {kNsTiff, "Artist"},
    {kNsTiff, "Copyright"},
    {kNsXmpRights, "*"},
    {kNsExifEx, "CameraOwnerName"},
    {kNsIptcCore, "CreatorContactInfo"},
    {kNsPlus, "CopyrightOwner"},
    {kNsPlus, "ImageCreator"},
}};

// Each IPTC dataset a category removes, paired with the XMP property that
// carries the same field, so a rule removes both.
constexpr XmpProperty kNoTwin = {};
constexpr std::array<IptcField, 7> kGpsIptc = {{
    {26, kNoTwin},                        // content location code
    {27, kNoTwin},                        // content location name
    {90, {kNsPhotoshop, "City"}},         // city
    {92, {kNsIptcCore, "Location"}},      // sub-location
    {95, {kNsPhotoshop, "State"}},        // province or state
    {100, {kNsIptcCore, "CountryCode"}},  // country code
    {101, {kNsPhotoshop, "Country"}},     // country name
}};
constexpr std::array<IptcField, 2> kSoftwareIptc = {{
    {65, {kNsXmp, "CreatorTool"}},  // originating program
    {70, kNoTwin},                  // its version
}};
constexpr std::array<IptcField, 8> kTimestampIptc = {{
    {30, kNoTwin},                        // release date
    {35, kNoTwin},                        // release time
    {37, kNoTwin},                        // expiration date
    {38, kNoTwin},                        // expiration time
    {55, {kNsPhotoshop, "DateCreated"}},  // date created
    {60, {kNsPhotoshop, "DateCreated"}},  // time created
    {62, {kNsXmp, "CreateDate"}},         // digital creation date
    {63, {kNsXmp, "CreateDate"}},         // digital creation time
}};
constexpr std::array<IptcField, 7> kCopyrightIptc = {{
    {80, {kNsDc, "creator"}},                 // by-line
    {85, {kNsPhotoshop, "AuthorsPosition"}},  // by-line title
    {110, {kNsPhotoshop, "Credit"}},          // credit
    {115, {kNsPhotoshop, "Source"}},          // source
    {116, {kNsDc, "rights"}},                 // copyright notice
    {118, kNoTwin},                           // contact
    {122, {kNsPhotoshop, "CaptionWriter"}},   // writer or editor
}};

// PNG text keywords of the PNG standard that a category removes ("Source" is
// the device that made the picture).
constexpr std::array<std::string_view, 1> kCameraText = {"Source"};
constexpr std::array<std::string_view, 1> kSoftwareText = {"Software"};
constexpr std::array<std::string_view, 1> kTimestampText = {"Creation Time"};
constexpr std::array<std::string_view, 2> kCopyrightText = {"Author", "Copyright"};
// Every keyword of the PNG standard: what these say is read and ruled. Any
// other keyword is some program's own field (ImageMagick writes EXIF and
// XMP again as "exif:GPSLatitude", "photoshop:City"), which no rule reads.
constexpr std::array<std::string_view, 10> kStandardText = {
    "Title",    "Author",     "Description", "Copyright", "Creation Time",
    "Software", "Disclaimer", "Warning",     "Source",    "Comment"};

constexpr std::array<MetadataCategory, 5> kCategories = {{
    {"gps",
     kGpsTags,
     {},
     location_xmp::kLocationProperties,
     kGpsIptc,
     location_xmp::kLocationFields,
     {}},
    {"camera", kCameraTags, {}, kCameraXmp, {}, {}, kCameraText},
    {"software", kSoftwareTags, {}, kSoftwareXmp, kSoftwareIptc, {}, kSoftwareText},
    {"timestamps", kTimestampTags, kTimestampGpsTags, kTimestampXmp, kTimestampIptc,
     kTimestampXmpFields, kTimestampText},
    {"copyright", kCopyrightTags, {}, kCopyrightXmp, kCopyrightIptc, {}, kCopyrightText},
}};

// Each category's XMP properties and fields, for lookups by name.
struct CategoryIndex {
    XmpPropertyIndex properties;  // with the IPTC twins
    XmpPropertyIndex fields;
};

const std::array<CategoryIndex, kCategories.size()>& category_indexes() {
    static const auto indexes = [] {
        std::array<CategoryIndex, kCategories.size()> out;
        for (size_t i = 0; i < kCategories.size(); ++i) {
            for (const XmpProperty& p : kCategories[i].xmp_properties)
                out[i].properties.add(p);
            for (const IptcField& f : kCategories[i].iptc)
                out[i].properties.add(f.xmp_twin);
            for (const XmpProperty& p : kCategories[i].xmp_fields)
                out[i].fields.add(p);
        }
        return out;
    }();
    return indexes;
}

}  // namespace

namespace category_rules {

bool category_removes(size_t i, std::string_view ns, std::string_view name, bool fields) {
    const CategoryIndex& index = category_indexes()[i];
    return (fields ? index.fields : index.properties).holds(ns, name);
}

TextFate png_text_fate(const std::vector<size_t>& removed, std::string_view keyword) {
    if (removed.empty()) return TextFate::Keep;
    if (std::find(kStandardText.begin(), kStandardText.end(), keyword) == kStandardText.end())
        return TextFate::LeaveOut;
    const bool ruled = std::any_of(removed.begin(), removed.end(), [&](size_t i) {
        const auto& keywords = kCategories[i].png_text;
        return std::find(keywords.begin(), keywords.end(), keyword) != keywords.end();
    });
    return ruled ? TextFate::Remove : TextFate::Keep;
}

std::string png_text_clause(const exif::PngTextNames& names) {
    return "the PNG text " + names.text() + ", which the metadata rule cannot edit";
}

std::vector<uint8_t> iptc_datasets(const std::vector<size_t>& removed) {
    std::vector<uint8_t> out;
    for (size_t i : removed)
        for (const IptcField& f : kCategories[i].iptc)
            out.push_back(f.dataset);
    return out;
}

std::vector<uint16_t> exif_tags(const std::vector<size_t>& removed, bool gps) {
    std::vector<uint16_t> out;
    for (size_t i : removed) {
        const auto& tags = gps ? kCategories[i].gps_directory_tags : kCategories[i].exif_tags;
        out.insert(out.end(), tags.begin(), tags.end());
    }
    return out;
}

}  // namespace category_rules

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

std::vector<uint16_t> strip_list(const MetadataConfig& config) {
    return category_rules::exif_tags(categories_removed(config));
}

}  // namespace zintavel
