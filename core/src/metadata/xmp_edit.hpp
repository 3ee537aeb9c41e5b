// Removing properties from an XMP packet (RDF/XML) without rewriting the rest
// of it: the matching top-level properties of each rdf:Description, whether
// written as child elements or as attributes, are cut out of the text.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zintavel::exif {

// Called with a property's namespace URI and local name; true removes it.
using XmpPropertyFilter = std::function<bool(std::string_view ns, std::string_view name)>;

// The packet without the matching properties, or nullopt when it is not
// well-formed enough to edit safely (the caller then drops it whole).
std::optional<std::string> remove_xmp_properties(std::string_view packet,
                                                 const XmpPropertyFilter& remove);

}  // namespace zintavel::exif
