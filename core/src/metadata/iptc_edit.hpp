// Reading and editing the IPTC datasets inside a Photoshop image-resource
// block (what JPEG APP13 segments carry after their "Photoshop 3.0" header).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zintavel::exif {

// Photoshop's thumbnails of the picture (the Photoshop 5 and the older
// Photoshop 4 form).
inline constexpr std::array<uint16_t, 2> kThumbnailResources = {0x040C, 0x0409};

// A thumbnail resource's data with its JPEG bare of APP segments and
// comments (an EXIF block with a location) and its compressed size set to
// match; nullopt keeps what holds no JPEG, empty removes what cannot be
// read.
std::optional<std::string> bare_photoshop_thumbnail(std::string_view data);

// Resources that carry an EXIF block and an XMP packet of their own.
inline constexpr uint16_t kExifResource = 0x0422;
inline constexpr uint16_t kXmpResource = 0x0424;

// A resource's data as an edit leaves it: nullopt keeps it as it is, an
// empty text removes the resource.
using ResourceEdit = std::function<std::optional<std::string>(uint16_t id, std::string_view)>;

// The resource block with every IPTC dataset for which `drop(record,
// dataset)` holds removed, the resources whose ids are listed in
// `drop_resources` and each other resource as `edit` leaves it; the IPTC
// digest resource goes too when a dataset was removed, as it no longer
// matches. The block is read as exiftool reads it: up to bytes that start
// no resource (padding) or a resource that runs past the end, and each
// IPTC resource up to its last well-formed dataset. What is not read
// (resources under another program's signature, bytes after the last
// dataset) stays only with `keep_unread`, where nothing else is edited.
// Nullopt when not even the first resource reads.
std::optional<std::string> remove_iptc_datasets(std::string_view resources,
                                                const std::function<bool(uint8_t, uint8_t)>& drop,
                                                std::span<const uint16_t> drop_resources = {},
                                                const ResourceEdit& edit = {},
                                                bool keep_unread = false);

// Bare IPTC datasets (as an EXIF IPTC-NAA tag holds them) without those for
// which `drop` holds, read up to the last well-formed one; nullopt when
// none is left.
std::optional<std::string> remove_bare_iptc_datasets(
    std::string_view datasets, const std::function<bool(uint8_t, uint8_t)>& drop);

// One IPTC dataset, its value a view into the block it was read from.
struct IptcDataset {
    uint8_t record = 0;
    uint8_t dataset = 0;
    std::string_view value;
};

// The IPTC datasets of a resource block, in order, read as above; nullopt
// when not even its first resource reads.
std::optional<std::vector<IptcDataset>> read_iptc(std::string_view resources);

// Whether the resource block holds a Photoshop resource of this id.
bool holds_resource(std::string_view resources, uint16_t id);

// "AFCP trailer" or "FotoStation trailer" when data after a JPEG's images
// starts as such a trailer (both hold IPTC data), else empty.
std::string iptc_trailer_name(std::string_view trailer);

}  // namespace zintavel::exif
