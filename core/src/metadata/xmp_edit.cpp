#include "metadata/xmp_edit.hpp"

#include <vector>

namespace zintavel::exif {

namespace {

constexpr std::string_view kRdfNs = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";

bool is_name_char(char c) {
    return c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '>' && c != '/' && c != '=' &&
           c != '<' && c != '"' && c != '\'';
}

bool is_ws(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

struct Attribute {
    std::string_view name;
    std::string_view value;
    size_t begin;  // the white space before the name
    size_t end;    // just after the closing quote
};

struct StartTag {
    std::string_view name;
    std::vector<Attribute> attributes;
    bool self_closing = false;
    size_t end = 0;  // just after '>'
};

// Parses the start tag whose '<' is at `p`.
std::optional<StartTag> parse_start_tag(std::string_view s, size_t p) {
    StartTag t;
    size_t i = p + 1;
    const size_t name_begin = i;
    while (i < s.size() && is_name_char(s[i]))
        ++i;
    if (i == name_begin) return std::nullopt;
    t.name = s.substr(name_begin, i - name_begin);
    for (;;) {
        const size_t ws_begin = i;
        while (i < s.size() && is_ws(s[i]))
            ++i;
        if (i >= s.size()) return std::nullopt;
        if (s[i] == '>') {
            t.end = i + 1;
            return t;
        }
        if (s[i] == '/') {
            if (i + 1 >= s.size() || s[i + 1] != '>') return std::nullopt;
            t.self_closing = true;
            t.end = i + 2;
            return t;
        }
        if (i == ws_begin) return std::nullopt;  // attributes are separated by space
        const size_t an = i;
        while (i < s.size() && is_name_char(s[i]))
            ++i;
        if (i == an) return std::nullopt;
        Attribute a{s.substr(an, i - an), {}, ws_begin, 0};
        while (i < s.size() && is_ws(s[i]))
            ++i;
        if (i >= s.size() || s[i] != '=') return std::nullopt;
        ++i;
        while (i < s.size() && is_ws(s[i]))
            ++i;
        if (i >= s.size() || (s[i] != '"' && s[i] != '\'')) return std::nullopt;
        const char q = s[i++];
        const size_t close = s.find(q, i);
        if (close == std::string_view::npos) return std::nullopt;
        if (s.substr(i, close - i).find('<') != std::string_view::npos) return std::nullopt;
        a.value = s.substr(i, close - i);
        i = close + 1;
        a.end = i;
        t.attributes.push_back(a);
    }
}

struct Element {
    std::string_view name;
    size_t scope_size;  // namespace bindings in force before this element
    bool is_description;
    bool in_value;   // a property or part of one's value
    bool removing;   // inside a property being removed (or replaced)
    bool replacing;  // a property whose content is replaced; its tags stay
};

struct Binding {
    std::string_view prefix;
    std::string_view uri;
};

std::optional<std::string_view> resolve(const std::vector<Binding>& scope,
                                        std::string_view prefix) {
    for (auto it = scope.rbegin(); it != scope.rend(); ++it)
        if (it->prefix == prefix) return it->uri;
    return std::nullopt;
}

void split_name(std::string_view q, std::string_view& prefix, std::string_view& local) {
    const size_t colon = q.find(':');
    prefix = colon == std::string_view::npos ? std::string_view{} : q.substr(0, colon);
    local = colon == std::string_view::npos ? q : q.substr(colon + 1);
}

}  // namespace

std::optional<std::string> remove_xmp_properties(std::string_view s,
                                                 const XmpPropertyFilter& remove) {
    return edit_xmp_properties(s, [&](std::string_view ns, std::string_view name) {
        return remove(ns, name) ? XmpChange{XmpChange::Kind::Remove, {}} : XmpChange{};
    });
}

std::optional<std::string> edit_xmp_properties(std::string_view s, const XmpPropertyEditor& edit,
                                               const XmpPropertyFilter& remove_fields) {
    std::string out;
    out.reserve(s.size());
    std::vector<Element> stack;
    std::vector<Binding> scope = {{"xml", "http://www.w3.org/XML/1998/namespace"}};
    const auto removing = [&] { return !stack.empty() && stack.back().removing; };
    size_t i = 0;
    while (i < s.size()) {
        const size_t lt = s.find('<', i);
        const size_t text_end = lt == std::string_view::npos ? s.size() : lt;
        if (!removing()) out.append(s.substr(i, text_end - i));
        if (lt == std::string_view::npos) break;
        i = lt;
        const std::string_view rest = s.substr(i);
        size_t end;
        if (rest.starts_with("<?")) {
            end = s.find("?>", i + 2);
            if (end == std::string_view::npos) return std::nullopt;
            end += 2;
        } else if (rest.starts_with("<!--")) {
            end = s.find("-->", i + 4);
            if (end == std::string_view::npos) return std::nullopt;
            end += 3;
        } else if (rest.starts_with("<![CDATA[")) {
            end = s.find("]]>", i + 9);
            if (end == std::string_view::npos) return std::nullopt;
            end += 3;
        } else if (rest.starts_with("<!")) {
            return std::nullopt;  // document type declarations have no place in XMP
        } else if (rest.starts_with("</")) {
            end = s.find('>', i);
            if (end == std::string_view::npos || stack.empty()) return std::nullopt;
            std::string_view name = s.substr(i + 2, end - i - 2);
            while (!name.empty() && is_ws(name.back()))
                name.remove_suffix(1);
            if (name != stack.back().name) return std::nullopt;
            ++end;
            const bool was_removing = removing() && !stack.back().replacing;
            scope.resize(stack.back().scope_size);
            stack.pop_back();
            if (!was_removing) out.append(s.substr(i, end - i));
            i = end;
            continue;
        } else {
            auto tag = parse_start_tag(s, i);
            if (!tag) return std::nullopt;
            const size_t scope_before = scope.size();
            for (const auto& a : tag->attributes) {
                if (a.name == "xmlns") scope.push_back({"", a.value});
                if (a.name.starts_with("xmlns:")) scope.push_back({a.name.substr(6), a.value});
            }
            std::string_view prefix, local;
            split_name(tag->name, prefix, local);
            const auto ns = resolve(scope, prefix);
            if (!ns && !prefix.empty()) return std::nullopt;
            const bool parent_is_description = !stack.empty() && stack.back().is_description;
            const bool parent_in_value = !stack.empty() && stack.back().in_value;
            const bool in_value = parent_is_description || parent_in_value;
            // Fields of structured values, at any depth within a property:
            // elements below it, and attributes of it and of what it holds.
            const bool edit_fields = in_value && remove_fields;
            XmpChange change =
                !removing() && parent_is_description && ns ? edit(*ns, local) : XmpChange{};
            if (change.kind == XmpChange::Kind::Keep && !removing() && parent_in_value &&
                remove_fields && ns && *ns != kRdfNs && remove_fields(*ns, local))
                change.kind = XmpChange::Kind::Remove;
            const bool remove_this = removing() || change.kind == XmpChange::Kind::Remove;
            const bool replace_this = change.kind == XmpChange::Kind::Replace;
            const bool is_description = ns && *ns == kRdfNs && local == "Description";
            if (!remove_this) {
                // Properties written as attributes of rdf:Description, and
                // fields written as attributes.
                size_t copied = i;
                for (const auto& a : tag->attributes) {
                    if ((!is_description && !edit_fields) || a.name.starts_with("xmlns")) continue;
                    std::string_view ap, al;
                    split_name(a.name, ap, al);
                    if (ap.empty()) continue;
                    const auto ans = resolve(scope, ap);
                    if (!ans) return std::nullopt;
                    if (*ans == kRdfNs) continue;
                    XmpChange ac = is_description ? edit(*ans, al) : XmpChange{};
                    if (ac.kind == XmpChange::Kind::Keep && edit_fields && remove_fields(*ans, al))
                        ac.kind = XmpChange::Kind::Remove;
                    if (ac.kind == XmpChange::Kind::Keep) continue;
                    out.append(s.substr(copied, a.begin - copied));
                    if (ac.kind == XmpChange::Kind::Replace) {
                        // The name, '=' and opening quote stay as written.
                        const size_t value_at = a.end - a.value.size() - 1;
                        out.append(s.substr(a.begin, value_at - a.begin));
                        out.append(ac.value);
                        out.push_back(s[a.end - 1]);
                    }
                    copied = a.end;
                }
                out.append(s.substr(copied, tag->end - copied));
                if (replace_this && !tag->self_closing) out.append(change.value);
            }
            if (tag->self_closing)
                scope.resize(scope_before);
            else
                stack.push_back({tag->name, scope_before, is_description, in_value,
                                 remove_this || replace_this, replace_this});
            i = tag->end;
            continue;
        }
        if (!removing()) out.append(s.substr(i, end - i));
        i = end;
    }
    if (!stack.empty()) return std::nullopt;
    return out;
}

}  // namespace zintavel::exif
