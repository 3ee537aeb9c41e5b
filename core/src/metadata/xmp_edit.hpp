// Removing properties from an XMP packet (RDF/XML) without rewriting the rest
// of it: the matching top-level properties of each rdf:Description, whether
// written as child elements or as attributes, are cut out of the text, and
// on request chosen fields inside the values of the properties kept.
#pragma once

#include <cstdint>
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

// What happens to one top-level property.
struct XmpChange {
    enum class Kind : uint8_t { Keep, Remove, Replace };
    Kind kind = Kind::Keep;
    // For Replace: the new simple value, written as given (no escaping).
    std::string_view value;
};
using XmpPropertyEditor = std::function<XmpChange(std::string_view ns, std::string_view name)>;

// The packet with each property kept, removed or given a new simple value
// (attribute or element text), and without the fields of structured values
// (at any depth within a kept property) for which `remove_fields` holds;
// nullopt as above.
std::optional<std::string> edit_xmp_properties(std::string_view packet,
                                               const XmpPropertyEditor& edit,
                                               const XmpPropertyFilter& remove_fields = {});

}  // namespace zintavel::exif
