#include "metadata/xmp_edit.hpp"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace zintavel::exif {

namespace {

bool is_name_char(char c) {
    return c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '>' && c != '/' && c != '=' &&
           c != '<' && c != '"' && c != '\'';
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
        while (i < s.size() && is_xml_space(s[i]))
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
        while (i < s.size() && is_xml_space(s[i]))
            ++i;
        if (i >= s.size() || s[i] != '=') return std::nullopt;
        ++i;
        while (i < s.size() && is_xml_space(s[i]))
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
    bool in_value;             // a property or part of one's value
    bool removing;             // inside a property being removed (or replaced)
    bool replacing;            // a property whose content is replaced; its tags stay
    bool is_property = false;  // a top-level property
    std::string_view ns, local;
};

// Text with XML's character references (`&#47;`, `&#x2F;`) and predefined
// entities resolved; nullopt for a reference that does not read (XMP
// declares no entities of its own).
std::optional<std::string> resolved_references(std::string_view text) {
    static constexpr std::pair<std::string_view, char> kEntities[] = {
        {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        if (text[i] != '&') {
            out.push_back(text[i++]);
            continue;
        }
        const size_t end = text.find(';', i);
        if (end == std::string_view::npos) return std::nullopt;
        const std::string_view ref = text.substr(i + 1, end - i - 1);
        i = end + 1;
        if (!ref.starts_with('#')) {
            const auto* e = std::find_if(std::begin(kEntities), std::end(kEntities),
                                         [&](const auto& k) { return k.first == ref; });
            if (e == std::end(kEntities)) return std::nullopt;
            out.push_back(e->second);
            continue;
        }
        const bool hex = ref.size() > 1 && ref[1] == 'x';
        const std::string_view digits = ref.substr(hex ? 2 : 1);
        if (digits.empty() || digits.size() > 8) return std::nullopt;
        uint32_t cp = 0;
        for (const char c : digits) {
            const int v = c >= '0' && c <= '9'          ? c - '0'
                          : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                        : -1;
            if (v < 0) return std::nullopt;
            cp = cp * (hex ? 16 : 10) + static_cast<uint32_t>(v);
        }
        if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | cp >> 6));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | cp >> 12));
            out.push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | cp >> 18));
            out.push_back(static_cast<char>(0x80 | (cp >> 12 & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

// A URI as an attribute value in double quotes.
std::string attribute_text(std::string_view uri) {
    std::string out;
    for (const char c : uri) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '"')
            out += "&quot;";
        else
            out.push_back(c);
    }
    return out;
}

struct Binding {
    std::string_view prefix;
    std::string_view uri;
};

// The namespace bindings in force, in the order made. Each prefix's
// innermost binding is found by hash, and the one it hides is restored when
// it goes, so an element costs the same under any number of declarations.
class Scope {
  public:
    Scope() { push({"xml", "http://www.w3.org/XML/1998/namespace"}); }

    size_t size() const { return bindings_.size(); }
    const Binding& operator[](size_t i) const { return bindings_[i].binding; }

    void push(Binding b) {
        const auto [it, fresh] = innermost_.try_emplace(b.prefix, bindings_.size());
        bindings_.push_back({b, fresh ? kNone : it->second});
        it->second = bindings_.size() - 1;
    }
    // Back to the first `size` bindings.
    void pop_to(size_t size) {
        for (; bindings_.size() > size; bindings_.pop_back()) {
            const Made& m = bindings_.back();
            if (m.hides == kNone)
                innermost_.erase(m.binding.prefix);
            else
                innermost_[m.binding.prefix] = m.hides;
        }
    }

    // A namespace URI as XML readers take it: character and entity
    // references resolved (`1.0&#47;` is `1.0/`). Nullopt for a reference
    // that does not read.
    std::optional<std::string_view> uri(std::string_view written) {
        if (written.find('&') == std::string_view::npos) return written;
        auto text = resolved_references(written);
        if (!text) return std::nullopt;
        return decoded_.emplace_back(std::move(*text));
    }

    std::optional<std::string_view> resolve(std::string_view prefix) const {
        const auto it = innermost_.find(prefix);
        if (it == innermost_.end()) return std::nullopt;
        return bindings_[it->second].binding.uri;
    }

    // Of the first `size` bindings, those still in force (one per prefix,
    // xml's left out), innermost first. The walk costs what the bindings
    // made since then hide, and the prefixes in force.
    std::vector<Binding> in_force_among(size_t size) const {
        std::vector<size_t> at;
        for (const auto& [prefix, innermost] : innermost_) {
            size_t i = innermost;
            while (i != kNone && i >= size)
                i = bindings_[i].hides;
            if (i != kNone && prefix != "xml") at.push_back(i);
        }
        std::sort(at.begin(), at.end(), std::greater<>());
        std::vector<Binding> out;
        out.reserve(at.size());
        for (const size_t i : at)
            out.push_back(bindings_[i].binding);
        return out;
    }

  private:
    static constexpr size_t kNone = SIZE_MAX;
    struct Made {
        Binding binding;
        size_t hides;  // the binding of the same prefix it hides, or kNone
    };
    std::vector<Made> bindings_;
    std::unordered_map<std::string_view, size_t> innermost_;
    // Resolved URIs the bindings point at; a deque keeps them in place.
    std::deque<std::string> decoded_;
};

void split_name(std::string_view q, std::string_view& prefix, std::string_view& local) {
    const size_t colon = q.find(':');
    prefix = colon == std::string_view::npos ? std::string_view{} : q.substr(0, colon);
    local = colon == std::string_view::npos ? q : q.substr(colon + 1);
}

// One piece of markup, from its '<' to just after its '>'.
struct Markup {
    enum class Kind : uint8_t { Other, Start, End };  // Other: PI, comment, CDATA
    Kind kind = Kind::Other;
    size_t end = 0;
    StartTag start;         // Kind::Start
    std::string_view name;  // Kind::End: the element it closes
};

// The markup whose '<' is at `i`; nullopt when it is malformed or has no
// place in XMP (a document type declaration).
std::optional<Markup> read_markup(std::string_view s, size_t i) {
    const std::string_view rest = s.substr(i);
    Markup m;
    const auto closed_by = [&](std::string_view open, std::string_view close) {
        const size_t end = s.find(close, i + open.size());
        if (end == std::string_view::npos) return false;
        m.end = end + close.size();
        return true;
    };
    // exiftool ends every tag at its first '>' and reads elements wherever
    // it finds them: a processing instruction holding a '>' (an opening
    // "<?xpacket" without its "?>") or a CDATA section holding markup would
    // hide from this reader alone what exiftool reads after it.
    if (rest.starts_with("<?"))
        return closed_by("<?", "?>") && s.find('>', i) + 1 == m.end ? std::optional(m)
                                                                    : std::nullopt;
    if (rest.starts_with("<!--")) return closed_by("<!--", "-->") ? std::optional(m) : std::nullopt;
    if (rest.starts_with("<![CDATA["))
        return closed_by("<![CDATA[", "]]>") &&
                       s.substr(i + 9, m.end - 3 - i - 9).find('<') == std::string_view::npos
                   ? std::optional(m)
                   : std::nullopt;
    if (rest.starts_with("<!")) return std::nullopt;
    if (rest.starts_with("</")) {
        const size_t end = s.find('>', i);
        if (end == std::string_view::npos) return std::nullopt;
        m.kind = Markup::Kind::End;
        m.name = s.substr(i + 2, end - i - 2);
        while (!m.name.empty() && is_xml_space(m.name.back()))
            m.name.remove_suffix(1);
        m.end = end + 1;
        return m;
    }
    auto tag = parse_start_tag(s, i);
    if (!tag) return std::nullopt;
    m.kind = Markup::Kind::Start;
    m.end = tag->end;
    m.start = std::move(*tag);
    return m;
}

// Adds the namespace declarations of a start tag to the bindings in force;
// false when a URI does not read.
bool bind(const StartTag& tag, Scope& scope) {
    for (const auto& a : tag.attributes) {
        if (a.name != "xmlns" && !a.name.starts_with("xmlns:")) continue;
        const auto uri = scope.uri(a.value);
        if (!uri) return false;
        scope.push({a.name == "xmlns" ? std::string_view() : a.name.substr(6), *uri});
    }
    return true;
}

}  // namespace

std::optional<std::string> remove_xmp_properties(std::string_view s,
                                                 const XmpPropertyFilter& remove) {
    return edit_xmp_properties(s, [&](std::string_view ns, std::string_view name) {
        return remove(ns, name) ? XmpChange{XmpChange::Kind::Remove, {}} : XmpChange{};
    });
}

std::optional<std::string> edit_xmp_properties(std::string_view s, const XmpPropertyEditor& edit,
                                               const XmpPropertyFilter& remove_fields,
                                               const XmpItemFilter& remove_items) {
    std::string out;
    out.reserve(s.size());
    std::vector<Element> stack;
    Scope scope;
    const auto removing = [&] { return !stack.empty() && stack.back().removing; };
    // The array item being written (an rdf:li of a top-level property's
    // array): where it begins in `out`, its element's place on the stack,
    // and whether one of its fields has it removed.
    struct Item {
        size_t out_begin = 0;
        size_t depth = SIZE_MAX;
        bool remove = false;
    } item;
    const auto in_item = [&] { return item.depth != SIZE_MAX && stack.size() > item.depth; };
    size_t i = 0;
    while (i < s.size()) {
        const size_t lt = s.find('<', i);
        const size_t text_end = lt == std::string_view::npos ? s.size() : lt;
        if (!removing()) {
            const std::string_view text = s.substr(i, text_end - i);
            out.append(text);
            // A field written as an element's text.
            if (in_item() && !item.remove && stack.size() > item.depth + 1 &&
                std::any_of(text.begin(), text.end(), [](char c) { return !is_xml_space(c); }))
                item.remove = remove_items(stack.back().ns, stack.back().local, text);
        }
        if (lt == std::string_view::npos) break;
        i = lt;
        auto m = read_markup(s, i);
        if (!m) return std::nullopt;
        if (m->kind == Markup::Kind::Other) {
            if (!removing()) out.append(s.substr(i, m->end - i));
            i = m->end;
        } else if (m->kind == Markup::Kind::End) {
            if (stack.empty() || m->name != stack.back().name) return std::nullopt;
            const bool was_removing = removing() && !stack.back().replacing;
            scope.pop_to(stack.back().scope_size);
            stack.pop_back();
            const bool item_ends = stack.size() == item.depth;
            if (item_ends && item.remove)
                out.resize(item.out_begin);
            else if (!was_removing)
                out.append(s.substr(i, m->end - i));
            if (item_ends) item = {};
            i = m->end;
        } else {
            const StartTag* tag = &m->start;
            const size_t scope_before = scope.size();
            if (!bind(*tag, scope)) return std::nullopt;
            std::string_view prefix, local;
            split_name(tag->name, prefix, local);
            // exiftool reads an element without a namespace as a property
            // of its own name.
            const auto ns = scope.resolve(prefix);
            if (!ns) return std::nullopt;
            const bool parent_is_description = !stack.empty() && stack.back().is_description;
            const bool parent_in_value = !stack.empty() && stack.back().in_value;
            const bool in_value = parent_is_description || parent_in_value;
            const bool is_description = *ns == kRdfNs && local == "Description";
            // Outside the descriptions only the wrappers may stand: exiftool
            // reads any other element there as a property.
            const bool wrapper = !in_value && !is_description;
            if (wrapper && !(*ns == kRdfNs && local == "RDF") && local != "xmpmeta" &&
                local != "xapmeta")
                return std::nullopt;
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
            if (remove_items && !remove_this && !in_item() && *ns == kRdfNs && local == "li" &&
                stack.size() >= 2 && stack[stack.size() - 2].is_property)
                item = {out.size(), stack.size(), false};
            if (!remove_this) {
                // Properties written as attributes of rdf:Description (or of
                // a wrapper, where exiftool reads them too), and fields
                // written as attributes.
                size_t copied = i;
                for (const auto& a : tag->attributes) {
                    if ((!is_description && !wrapper && !edit_fields) ||
                        a.name.starts_with("xmlns"))
                        continue;
                    std::string_view ap, al;
                    split_name(a.name, ap, al);
                    if (ap.empty()) continue;
                    const auto ans = scope.resolve(ap);
                    if (!ans) return std::nullopt;
                    if (*ans == kRdfNs) continue;
                    XmpChange ac = is_description || wrapper ? edit(*ans, al) : XmpChange{};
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
                // Fields of an array item written as attributes.
                if (in_item() || item.depth == stack.size())
                    for (const auto& a : tag->attributes) {
                        std::string_view ap, al;
                        split_name(a.name, ap, al);
                        if (item.remove || ap.empty() || ap == "xmlns") continue;
                        const auto ans = scope.resolve(ap);
                        if (ans && *ans != kRdfNs) item.remove = remove_items(*ans, al, a.value);
                    }
            }
            if (tag->self_closing) {
                scope.pop_to(scope_before);
                if (item.depth == stack.size()) {
                    if (item.remove) out.resize(item.out_begin);
                    item = {};
                }
            } else {
                stack.push_back({tag->name, scope_before, is_description, in_value,
                                 remove_this || replace_this, replace_this, parent_is_description,
                                 *ns, local});
            }
            i = tag->end;
        }
    }
    if (!stack.empty()) return std::nullopt;
    return out;
}

std::optional<XmpLayout> xmp_layout(std::string_view s) {
    XmpLayout layout;
    // Declarations copied onto descriptions, all together: a few each in
    // real packets; many descriptions under many declarations would
    // multiply them.
    const size_t inherited_limit = 4 * s.size() + (size_t{1} << 20);
    size_t inherited_total = 0;
    // The ancestors' declarations in force, innermost first, for the scope
    // of this size: the same for every description of one rdf:RDF.
    std::vector<Binding> in_force;
    size_t in_force_for = std::string_view::npos;
    struct Open {
        std::string_view name;
        size_t scope_size;
        bool is_rdf;          // rdf:RDF
        bool is_description;  // an rdf:Description directly inside rdf:RDF
    };
    std::vector<Open> stack;
    Scope scope;
    bool rdf_closed = false;
    for (size_t i = s.find('<'); i != std::string_view::npos; i = s.find('<', i)) {
        auto m = read_markup(s, i);
        if (!m) return std::nullopt;
        if (m->kind == Markup::Kind::End) {
            if (stack.empty() || m->name != stack.back().name) return std::nullopt;
            if (stack.back().is_description) layout.descriptions.back().end = m->end;
            if (stack.size() >= 2 && stack[stack.size() - 2].is_description)
                layout.properties.back().end = m->end;
            if (stack.back().is_rdf && !rdf_closed) {
                layout.rdf_close = i;
                rdf_closed = true;
            }
            scope.pop_to(stack.back().scope_size);
            stack.pop_back();
        } else if (m->kind == Markup::Kind::Start) {
            const StartTag& tag = m->start;
            const size_t scope_before = scope.size();
            if (!bind(tag, scope)) return std::nullopt;
            std::string_view prefix, local;
            split_name(tag.name, prefix, local);
            const auto ns = scope.resolve(prefix);
            if (!ns && !prefix.empty()) return std::nullopt;
            const bool in_rdf = !stack.empty() && stack.back().is_rdf;
            const bool in_description = !stack.empty() && stack.back().is_description;
            const bool is_rdf = ns == kRdfNs && local == "RDF";
            const bool is_description = in_rdf && ns == kRdfNs && local == "Description";
            if (is_rdf) in_force_for = std::string_view::npos;
            if (is_description) {
                XmpLayout::Description d;
                d.begin = i;
                d.end = m->end;
                d.name = tag.name;
                for (const auto& a : tag.attributes) {
                    std::string_view ap, al;
                    split_name(a.name, ap, al);
                    if (a.name == "xmlns" || a.name.starts_with("xmlns:"))
                        d.own.append(s.substr(a.begin, a.end - a.begin));
                    else if (!ap.empty() && scope.resolve(ap) != kRdfNs)
                        d.attribute_properties = true;
                    else if (al == "about")
                        d.about = a.value;
                }
                // What the ancestors declare and the element does not.
                if (in_force_for != scope_before) {
                    in_force = scope.in_force_among(scope_before);
                    in_force_for = scope_before;
                }
                std::unordered_set<std::string_view> redeclared;
                for (size_t own = scope_before; own < scope.size(); ++own)
                    redeclared.insert(scope[own].prefix);
                for (const Binding& binding : in_force) {
                    if (redeclared.count(binding.prefix)) continue;
                    d.inherited += binding.prefix.empty()
                                       ? std::string(" xmlns=\"")
                                       : " xmlns:" + std::string(binding.prefix) + "=\"";
                    d.inherited += attribute_text(binding.uri) + '"';
                }
                inherited_total += d.inherited.size();
                if (inherited_total > inherited_limit) return std::nullopt;
                layout.descriptions.push_back(std::move(d));
            } else if (in_description) {
                layout.properties.push_back({i, m->end, layout.descriptions.size() - 1});
            }
            if (is_rdf) layout.rdf_name = tag.name;
            if (tag.self_closing)
                scope.pop_to(scope_before);
            else
                stack.push_back({tag.name, scope_before, is_rdf, is_description});
        }
        i = m->end;
    }
    if (!stack.empty() || !rdf_closed) return std::nullopt;
    return layout;
}

}  // namespace zintavel::exif
