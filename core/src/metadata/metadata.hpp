// Metadata rules applied to written files: strip everything personal, strip
// chosen categories, or carry the source's EXIF, XMP, IPTC and PNG text into
// a re-encoded output. One table of categories gives each category's EXIF
// tags, XMP properties, IPTC datasets (each paired with its XMP twin) and
// PNG text keywords.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "image/embedded_metadata.hpp"
#include "metadata/exif_container.hpp"
#include "records/operation_settings.hpp"

namespace zintavel {

// An XMP property: namespace URI ("*" for any) and local name; a name
// ending in '*' matches every name that starts with the rest, in any case.
struct XmpProperty {
    std::string_view ns;
    std::string_view name;
};

// An IPTC application-record dataset and the XMP property that carries the
// same field (none when its namespace is empty).
struct IptcField {
    uint8_t dataset;
    XmpProperty xmp_twin;
};

struct MetadataCategory {
    std::string_view name;
    // EXIF tags of every directory but the GPS one, and of the GPS one.
    std::span<const uint16_t> exif_tags;
    std::span<const uint16_t> gps_directory_tags;
    // XMP properties without an IPTC twin.
    std::span<const XmpProperty> xmp_properties;
    // IPTC datasets the category removes, each with its XMP twin.
    std::span<const IptcField> iptc;
    // Fields removed wherever they sit inside a kept XMP property's value.
    std::span<const XmpProperty> xmp_fields;
    // PNG text keywords of the PNG standard. A rule that removes anything
    // leaves out every text chunk of another keyword, as no rule reads it.
    std::span<const std::string_view> png_text;
};

// GPS, camera, software, timestamps, copyright, in this order.
std::span<const MetadataCategory> metadata_categories();

// Which categories a mode removes (indexes into metadata_categories()).
std::vector<size_t> categories_removed(const MetadataConfig& config);

// The EXIF tag numbers a mode removes, category by category in table order.
std::vector<uint16_t> strip_list(const MetadataConfig& config);

// The metadata clause of the pipeline's copy decision: a file may be copied
// instead of re-encoded when the rule keeps everything, or when the rule can
// be applied to the copy in its container: JPEG, TIFF, PNG, WebP and GIF
// (pages, frames, compression and samples stay as they are), and BMP, which
// carries no metadata. AVIF is re-encoded.
bool metadata_allows_copy(const std::optional<MetadataConfig>& rule,
                          std::optional<ImageFormat> source_format);

// A carrier's value (an XMP packet, bare IPTC datasets, Photoshop
// resources: the EXIF tag numbers of exif::is_carrier_tag) as `rule`, which
// removes some categories, leaves it in a file copied unchanged; nullopt
// when it goes whole (nothing left, or it cannot be edited).
std::optional<std::string> carrier_under_rule(uint16_t tag, std::string_view value,
                                              const MetadataConfig& rule);

// Removes all personal metadata: the EXIF block (keeping only an Orientation
// tag that asks for a turn, since the pixels were not turned), the XMP
// packet, IPTC data, comments and text chunks. Colour profiles stay. True
// when the file was rewritten (or had nothing to remove).
bool strip_all_metadata(const std::filesystem::path& path);

// Removes the categories the mode selects from every EXIF block, XMP packet
// and IPTC block (a packet that cannot be edited is removed whole; the XMP,
// IPTC and Photoshop data inside an EXIF block follow their own kind's
// rule), in a JPEG's trailing images too; what follows a JPEG and is not
// one goes (a motion photo's video, which its XMP then no longer declares),
// and so do APP segments of kinds this module does not read and PNG text
// chunks of keywords no rule reads. Failures are silent.
void strip_selective_metadata(const std::filesystem::path& path, const MetadataConfig& config);

// Writes the source's EXIF tags as the output's EXIF block. When the pixels
// were already turned upright, the copied Orientation says so (1); with an
// output density (dots per inch, 0 for none) the resolution tags say it too,
// so viewers reading EXIF agree with the file's own header. True when both
// the read and the write succeeded.
bool copy_metadata_from_source(const std::filesystem::path& source,
                               const std::filesystem::path& output, bool pixels_oriented = false,
                               uint32_t output_dpi = 0);

// Gives `output` an EXIF block holding only the source's Orientation tag, for
// outputs whose rule writes no EXIF while the pixels keep the source's
// orientation. True when written, or when there is no turn to keep.
bool keep_orientation_only(const std::filesystem::path& source,
                           const std::filesystem::path& output);

// How a re-encoded output differs from its source.
struct ReencodeEdits {
    bool upright = true;             // written as shown: Orientation becomes 1
    bool pixels_changed = false;     // an EXIF thumbnail no longer matches
    uint32_t dpi = 0;                // output density, 0 for none
    uint32_t width = 0, height = 0;  // the written picture's size, 0 when unknown
    // The output's format: what it has no carrier for (IPTC in WebP and
    // AVIF, PNG text outside PNG) goes into its XMP or is named as left
    // out. Nullopt keeps every block as read.
    std::optional<ImageFormat> format;
};

// The source's EXIF, XMP, IPTC, JPEG comments and PNG text as a re-encoded
// output takes them under `rule`: the rule's categories removed from all
// alike (PNG text chunks no rule reads left out and named), Orientation and
// the picture's size (EXIF and XMP) and density as the output has them, and
// no XMP declaration of what the output does not hold beside its picture
// (a motion photo's video, a gain map). Strip-all gives none. Nullopt when
// the source's metadata cannot be read.
std::optional<EmbeddedMetadata> metadata_for_output(const std::filesystem::path& source,
                                                    const MetadataConfig& rule,
                                                    const ReencodeEdits& edits);
// The same for blocks read by source_metadata.
std::optional<EmbeddedMetadata> metadata_for_output(EmbeddedMetadata source,
                                                    const MetadataConfig& rule,
                                                    const ReencodeEdits& edits);

// The EXIF, XMP, IPTC, comments and PNG text of a source's whole file
// `file`, of the format its name gives it, as they are. Nullopt when the
// format carries none this module reads.
std::optional<EmbeddedMetadata> source_metadata(std::string_view file, ImageFormat format);

// Writes the blocks into an encoded JPEG, PNG or WebP file (WebP has no
// place for IPTC, only JPEG for comments). A block the file cannot hold is
// left out alone; the result names each such block as a clause for a
// warning. Nullopt when the file cannot be rewritten.
std::optional<std::vector<std::string>> embed_metadata(std::string& file, exif::Container c,
                                                       const EmbeddedMetadata& blocks);

// The same rules on a file held in memory (`file` is its whole content, `c`
// its container), so an output is finished before it is written. A rule
// that fails leaves `file` as it was and says so: the file's structure could
// not be rewritten, so what it carries is unknown.
bool strip_all_metadata(std::string& file, exif::Container c);
bool strip_selective_metadata(std::string& file, exif::Container c, const MetadataConfig& config);
// As above; each kind of segment the rule removed without reading it (a
// JPEG's vendor segments: marker and identifier, as `APP1 "FLIR"`) is
// added to `vendor_segments` once.
bool strip_selective_metadata(std::string& file, exif::Container c, const MetadataConfig& config,
                              std::vector<std::string>& vendor_segments);
// As above; besides, the PNG text chunks left out because no rule reads
// their keywords (any but the PNG standard's) are named as one clause for
// the image's warning, added to `left_out`.
bool strip_selective_metadata(std::string& file, exif::Container c, const MetadataConfig& config,
                              std::vector<std::string>& vendor_segments,
                              std::vector<std::string>& left_out);
// The clause an image's warning gives the vendor segments and IPTC
// trailers (names ending in " trailer") left out, and why.
std::string vendor_segments_clause(const std::vector<std::string>& names,
                                   std::string_view why = "which the metadata rule cannot edit");
// `c` is the output's container; without one (a format that carries no
// EXIF block here) the copy fails, after the source has been read.
bool copy_metadata_from_source(const std::filesystem::path& source, std::string& output,
                               std::optional<exif::Container> c, bool pixels_oriented,
                               uint32_t output_dpi);

}  // namespace zintavel
