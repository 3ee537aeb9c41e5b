// Extended XMP, for JPEG files whose XMP packet is larger than one segment
// holds: the packet is split into a standard packet, which names the rest by
// its MD5 digest (xmpNote:HasExtendedXMP), and an extended packet carried in
// parts; read back, the two are joined into one packet again.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zintavel::exif {

// The digest a standard packet names as its extended packet's (32 hex
// digits), when it names one.
std::optional<std::string> extended_xmp_guid(std::string_view standard);

// The standard packet with the extended packet's descriptions joined in and
// its HasExtendedXMP note removed; nullopt when either cannot be read.
std::optional<std::string> join_extended_xmp(std::string_view standard, std::string_view extended);

struct SplitXmp {
    std::string standard;
    std::string extended;  // empty when the standard packet holds everything
    std::string guid;      // the extended packet's MD5 digest in upper-case hex
};

// The packet as a standard packet of at most `limit` bytes: its padding
// trimmed, then its largest properties moved into the extended packet until
// the rest fits. Nullopt when it cannot be read or cannot be made to fit.
std::optional<SplitXmp> split_xmp(std::string_view packet, size_t limit);

}  // namespace zintavel::exif
