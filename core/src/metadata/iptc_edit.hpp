// Editing the IPTC datasets inside a Photoshop image-resource block (the
// payload of a JPEG APP13 segment after its "Photoshop 3.0" header).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zintavel::exif {

// The resource block with every IPTC dataset for which `drop(record,
// dataset)` holds removed; the IPTC digest resource goes too when anything
// was removed, as it no longer matches. Nullopt when the block cannot be
// parsed.
std::optional<std::string> remove_iptc_datasets(std::string_view resources,
                                                const std::function<bool(uint8_t, uint8_t)>& drop);

}  // namespace zintavel::exif
