/*
 * Answers whether a property is among a set of rules: add files exact names into a hash multimap
 * of name to namespace and '*' rules into a vector, and holds checks the exact entries for the
 * name first, then scans the prefix rules.
 */
#include "metadata/xmp_property_index.hpp"

#include <algorithm>

#include "base/text.hpp"

namespace zintavel {

bool xmp_property_matches(const XmpProperty& p, std::string_view ns, std::string_view name) {
    // "*" as the namespace matches any namespace; an empty one matches nothing.
    if (p.ns.empty() || (p.ns != kAnyXmpNamespace && p.ns != ns)) return false;
    if (p.name.ends_with('*')) {
        // Vendors spell prefixes freely ("Gps" for "GPS").
        const std::string_view prefix = p.name.substr(0, p.name.size() - 1);
        // Prefixes compare without ASCII case, so "GPS*" matches "GpsLatitude"; exact names
        // compare with case.
        return name.size() >= prefix.size() && ascii_iequals(name.substr(0, prefix.size()), prefix);
    }
    return p.name == name;
}

void XmpPropertyIndex::add(const XmpProperty& p) {
    if (p.ns.empty()) return;
    if (p.name.ends_with('*'))
        prefixes_.push_back(p);
    else
        exact_.emplace(p.name, p.ns);
}

bool XmpPropertyIndex::holds(std::string_view ns, std::string_view name) const {
    // One name may be listed under several namespaces, so every entry for it is checked.
    const auto [first, last] = exact_.equal_range(name);
    for (auto it = first; it != last; ++it)
        if (it->second == ns || it->second == kAnyXmpNamespace) return true;
    return std::any_of(prefixes_.begin(), prefixes_.end(),
                       [&](const XmpProperty& p) { return xmp_property_matches(p, ns, name); });
}

}  // namespace zintavel
