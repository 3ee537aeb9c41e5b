/*
 * Splits an XMP packet too large for one segment into a standard and an extended packet, and joins
 * them back, by cutting and pasting text at the offsets xmp_layout reports rather than rebuilding
 * a tree. split_xmp trims the padding, moves the largest element properties into copies of their
 * descriptions in a new extended packet, and adds a note description carrying that packet's MD5
 * digest. join_extended_xmp removes the note, drops descriptions it left empty and inserts the
 * extended packet's descriptions before the rdf:RDF end tag. split_xmp runs join_extended_xmp on
 * its own output before returning it.
 */
#include "metadata/xmp_extended.hpp"

#include <glib.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "metadata/xmp_edit.hpp"

namespace zintavel::exif {

namespace {

// The note is found by this URI and its local name, whatever prefix a packet gives it.
constexpr std::string_view kNoteNs = "http://ns.adobe.com/xmp/note/";
// What the namespace declarations copied onto each description moved
// between packets may add: a few per description in real packets, but a
// packet of many descriptions under many declarations would multiply them.
constexpr size_t kDeclarationAllowance = size_t{1} << 20;

bool is_hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// The white space before the packet's end, which writers leave for editing
// in place, removed.
std::string without_padding(std::string_view packet) {
    // The last packet-end instruction counts; a packet without one comes back unchanged.
    const size_t end = packet.rfind(kPacketEnd);
    if (end == std::string_view::npos) return std::string(packet);
    size_t from = end;
    // For example, "</x:xmpmeta>\n   \n<?xpacket end" becomes "</x:xmpmeta><?xpacket end".
    while (from > 0 && is_xml_space(packet[from - 1]))
        --from;
    return std::string(packet.substr(0, from)) + std::string(packet.substr(end));
}

std::string md5_hex(std::string_view data) {
    // GLib returns a newly allocated lower-case hex string, which must be released with g_free;
    // the unique_ptr does that on every path.
    std::unique_ptr<gchar, decltype(&g_free)> digest(
        g_compute_checksum_for_data(G_CHECKSUM_MD5, reinterpret_cast<const guchar*>(data.data()),
                                    data.size()),
        &g_free);
    std::string out(digest.get());
    // Subtracting 32 turns ASCII 'a'–'f' into 'A'–'F', so the digest is upper-case; digits pass
    // through.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](char c) { return c >= 'a' && c <= 'f' ? static_cast<char>(c - 32) : c; });
    return out;
}

// An attribute value in quotes that cannot end it early.
std::string quoted(std::string_view value) {
    // Double quotes unless the value holds one, then single quotes.
    const char q = value.find('"') == std::string_view::npos ? '"' : '\'';
    return q + std::string(value) + q;
}

}  // namespace

std::optional<std::string> extended_xmp_guid(std::string_view standard) {
    const size_t at = standard.find("HasExtendedXMP");
    if (at == std::string_view::npos) return std::nullopt;
    size_t p = at + std::string_view("HasExtendedXMP").size();
    // Skipping '=', quotes, '>' and white space reaches the value both in attribute form
    // (HasExtendedXMP="…") and in element form (…HasExtendedXMP>…).
    while (p < standard.size() &&
           (standard[p] == '=' || standard[p] == '"' || standard[p] == '\'' || standard[p] == '>' ||
            is_xml_space(standard[p])))
        ++p;
    // p never passes the size, so this cannot wrap; fewer than 32 characters left gives nullopt.
    if (standard.size() - p < 32) return std::nullopt;
    const std::string_view guid = standard.substr(p, 32);
    if (!std::all_of(guid.begin(), guid.end(), is_hex)) return std::nullopt;
    return std::string(guid);
}

std::optional<std::string> join_extended_xmp(std::string_view standard, std::string_view extended) {
    // The extended packet is read first, so a broken one fails before the standard packet is
    // edited.
    const auto parts = xmp_layout(extended);
    if (!parts) return std::nullopt;
    auto joined = remove_xmp_properties(standard, [](std::string_view ns, std::string_view name) {
        return ns == kNoteNs && name == "HasExtendedXMP";
    });
    if (!joined) return std::nullopt;
    // Removing the note moved the offsets, so the layout is read again.
    auto layout = xmp_layout(*joined);
    if (!layout) return std::nullopt;
    // Descriptions left empty (the one that held only the note) go.
    std::vector<bool> holds_properties(layout->descriptions.size(), false);
    for (const XmpLayout::Property& p : layout->properties)
        holds_properties[p.description] = true;
    std::string kept;
    size_t copied = 0;
    for (size_t d = 0; d < layout->descriptions.size(); ++d) {
        const auto& desc = layout->descriptions[d];
        // A description is kept if it holds element properties or attribute properties; only empty
        // ones are cut.
        if (holds_properties[d] || desc.attribute_properties) continue;
        kept.append(*joined, copied, desc.begin - copied);
        copied = desc.end;
    }
    kept.append(*joined, copied);
    *joined = std::move(kept);
    // Cutting moved rdf_close, so a third layout is needed.
    layout = xmp_layout(*joined);
    if (!layout) return std::nullopt;
    // Each description moves with the declarations its old ancestors made.
    std::string descriptions;
    for (const auto& d : parts->descriptions) {
        if (descriptions.size() > extended.size() + kDeclarationAllowance) return std::nullopt;
        // Offset just past '<' and the name, where inherited declarations go: begin 100 and
        // "rdf:Description" (15 characters) give 116.
        const size_t after_name = d.begin + 1 + d.name.size();
        descriptions.append(extended.substr(d.begin, after_name - d.begin));
        descriptions += d.inherited;
        descriptions.append(extended.substr(after_name, d.end - after_name));
    }
    // The moved descriptions follow the standard packet's own, just before its rdf:RDF end tag.
    joined->insert(layout->rdf_close, descriptions);
    return joined;
}

std::optional<SplitXmp> split_xmp(std::string_view packet, size_t limit) {
    SplitXmp out;
    const std::string trimmed = without_padding(packet);
    if (trimmed.size() <= limit) {
        out.standard = trimmed;
        return out;
    }
    const auto layout = xmp_layout(trimmed);
    // The first description supplies the RDF prefix and rdf:about for the note.
    if (!layout || layout->descriptions.empty()) return std::nullopt;
    const auto& first = layout->descriptions.front();
    const size_t colon = first.name.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const std::string rdf(first.name.substr(0, colon));
    // The note naming the extended packet, in a description of its own.
    const auto note = [&](std::string_view guid) {
        // The note declares its RDF prefix itself, so it stays valid wherever it is placed.
        return "<" + rdf + ":Description xmlns:" + rdf + "=\"" + std::string(kRdfNs) + "\" " + rdf +
               ":about=" + quoted(first.about) + " xmlns:xmpNote=\"" + std::string(kNoteNs) +
               "\" xmpNote:HasExtendedXMP=\"" + std::string(guid) + "\"/>";
    };

    // The largest properties move first, until the rest fits; a description
    // written without a prefix (rare) keeps its own.
    std::vector<size_t> order;
    for (size_t i = 0; i < layout->properties.size(); ++i)
        if (layout->descriptions[layout->properties[i].description].name.find(':') !=
            std::string_view::npos)
            order.push_back(i);
    const auto size_of = [&](size_t i) {
        return layout->properties[i].end - layout->properties[i].begin;
    };
    // A stable sort keeps properties of equal size in document order.
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return size_of(a) > size_of(b); });
    std::vector<bool> moved(layout->properties.size(), false);
    // A placeholder of 32 digits sizes the note as the real digest will. For example, 70000 bytes
    // with a 200-byte note and a limit of 65000: moving properties of 4000 and 1500 bytes leaves
    // 64700, which fits.
    size_t standard_size = trimmed.size() + note(std::string(32, '0')).size();
    for (size_t i : order) {
        if (standard_size <= limit) break;
        moved[i] = true;
        standard_size -= size_of(i);
    }
    // Every movable property was moved and the rest still does not fit.
    if (standard_size > limit) return std::nullopt;

    out.extended =
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"" + std::string(kRdfNs) + "\">";
    std::string standard;
    size_t copied = 0;
    // Properties come in document order, each description's together.
    size_t i = 0;
    for (size_t d = 0; d < layout->descriptions.size(); ++d) {
        const auto& desc = layout->descriptions[d];
        std::string body;
        // i carries across descriptions; the loop relies on properties coming in document order
        // with rising description indexes.
        for (; i < moved.size() && layout->properties[i].description <= d; ++i) {
            const auto& p = layout->properties[i];
            if (!moved[i] || p.description != d) continue;
            body.append(trimmed, p.begin, p.end - p.begin);
            // The text before the moved property stays in the standard packet; the property itself
            // is skipped.
            standard.append(trimmed, copied, p.begin - copied);
            copied = p.end;
        }
        if (body.empty()) continue;
        if (out.extended.size() > trimmed.size() + kDeclarationAllowance) return std::nullopt;
        const std::string_view prefix = desc.name.substr(0, desc.name.find(':'));
        // The copy repeats the description's name and rdf:about and carries its inherited and own
        // declarations, so its prefixes still resolve in the new packet.
        out.extended += "<" + std::string(desc.name) + " " + std::string(prefix) +
                        ":about=" + quoted(desc.about) + desc.inherited + desc.own + ">" + body +
                        "</" + std::string(desc.name) + ">";
    }
    out.extended += "</rdf:RDF></x:xmpmeta>";
    // The digest is taken over the exact text that will be written.
    out.guid = md5_hex(out.extended);
    standard.append(trimmed, copied, layout->rdf_close - copied);
    standard += note(out.guid);
    standard.append(trimmed, layout->rdf_close);
    out.standard = std::move(standard);
    // Only what reads back whole is written.
    if (!join_extended_xmp(out.standard, out.extended)) return std::nullopt;
    return out;
}

}  // namespace zintavel::exif
