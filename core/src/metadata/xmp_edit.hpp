// Removing properties from an XMP packet (RDF/XML) without rewriting the rest
// of it: the matching top-level properties of each rdf:Description, whether
// written as child elements or as attributes, are cut out of the text, and
// on request chosen fields inside the values of the properties kept and
// chosen items of their arrays. Namespace URIs are read as XML readers read
// them, character references resolved. The
// layout of a packet's descriptions and properties, for moving them between
// packets.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zintavel::exif {

// The RDF namespace, of rdf:RDF and rdf:Description.
inline constexpr std::string_view kRdfNs = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
// How the processing instruction closing a packet begins.
inline constexpr std::string_view kPacketEnd = "<?xpacket end";

// White space as XML counts it.
constexpr bool is_xml_space(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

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
    // Owned: editors compute it (a written size) and return it by value.
    std::string value;
};
using XmpPropertyEditor = std::function<XmpChange(std::string_view ns, std::string_view name)>;

// Called with a field of an array item (namespace URI, local name, value as
// written); true removes the whole item.
using XmpItemFilter =
    std::function<bool(std::string_view ns, std::string_view name, std::string_view value)>;

// The packet with each property kept, removed or given a new simple value
// (attribute or element text), without the fields of structured values (at
// any depth within a kept property) for which `remove_fields` holds, and
// without the items of a kept property's array (its rdf:li elements) one
// of whose fields, at any depth, `remove_items` picks; nullopt as above.
std::optional<std::string> edit_xmp_properties(std::string_view packet,
                                               const XmpPropertyEditor& edit,
                                               const XmpPropertyFilter& remove_fields = {},
                                               const XmpItemFilter& remove_items = {});

// Where a packet's top-level parts lie, as offsets into its text.
struct XmpLayout {
    // An rdf:Description directly inside rdf:RDF.
    struct Description {
        size_t begin = 0, end = 0;          // the whole element
        std::string_view name;              // as written ("rdf:Description")
        std::string_view about;             // its rdf:about value as written
        bool attribute_properties = false;  // properties written as attributes
        // Namespace declarations as attribute text (` xmlns:p="uri"`): those
        // of the ancestors still in force that it does not redeclare, and
        // its own.
        std::string inherited, own;
    };
    // A property written as an element of a description.
    struct Property {
        size_t begin = 0, end = 0;
        size_t description = 0;  // index into descriptions
    };
    std::vector<Description> descriptions;
    std::vector<Property> properties;
    size_t rdf_close = 0;       // where the rdf:RDF end tag begins
    std::string_view rdf_name;  // the rdf:RDF element's name as written
};

// Nullopt when the packet is not well-formed or has no rdf:RDF element, or
// when its descriptions would inherit declarations past four times its size
// and a megabyte (a packet built to multiply them).
std::optional<XmpLayout> xmp_layout(std::string_view packet);

}  // namespace zintavel::exif
