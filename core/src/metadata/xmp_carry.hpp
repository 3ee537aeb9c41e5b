// Fields an output's format has no carrier for, written into its XMP
// packet instead: IPTC datasets in WebP and AVIF by the IPTC Core mapping,
// PNG text outside PNG by its Dublin Core and XMP twins. A field without a
// twin is named for a warning.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/types.hpp"
#include "image/embedded_metadata.hpp"

namespace zintavel {

// A property to add at the top level of a packet.
struct XmpAddition {
    enum class Kind : uint8_t { Simple, Bag, Seq, LangAlt };
    std::string_view ns;
    std::string_view prefix;
    std::string_view name;
    Kind kind = Kind::Simple;
    std::vector<std::string> values;  // UTF-8; one for Simple and LangAlt
};

// The packet with the properties it does not state yet added (those it
// states keep their value); a new packet when `packet` is empty. Nullopt
// when the packet cannot be read.
std::optional<std::string> add_xmp_properties(std::string_view packet,
                                              const std::vector<XmpAddition>& additions);

// Moves what `format` cannot hold into `m.xmp`: the IPTC data of a WebP or
// AVIF output, the PNG text of any output but PNG (a JPEG takes a Comment
// as its own comment). What has no twin, or cannot be added, is named in
// `m.left_out`.
void carry_into_xmp(EmbeddedMetadata& m, ImageFormat format);

}  // namespace zintavel
