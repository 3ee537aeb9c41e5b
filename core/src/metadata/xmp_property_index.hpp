// A table of XMP properties (namespace URI and local name, as the metadata
// rules list them) for lookups by name: exact names by hash, the few
// prefixes ("GPS*") one by one, so a packet of many properties costs the
// same per property whatever the table's size.
#pragma once

#include <string_view>
#include <unordered_map>
#include <vector>

#include "metadata/metadata.hpp"

namespace zintavel {

// The namespace of a property that matches every namespace.
inline constexpr std::string_view kAnyXmpNamespace = "*";

// Whether the property matches: a name ending in '*' matches every name
// that starts with the rest, in any case; a property without a namespace
// matches nothing.
bool xmp_property_matches(const XmpProperty& p, std::string_view ns, std::string_view name);

class XmpPropertyIndex {
  public:
    void add(const XmpProperty& p);
    // Whether a property added matches.
    bool holds(std::string_view ns, std::string_view name) const;

  private:
    std::unordered_multimap<std::string_view, std::string_view> exact_;  // name to namespace
    std::vector<XmpProperty> prefixes_;
};

}  // namespace zintavel
