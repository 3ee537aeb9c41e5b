/*
 * Edits Thunar's custom-actions document as text, so that other actions, comments and layout stay
 * as they were. GMarkup first decides whether a document is usable. A hand scanner then finds the
 * root's end tag and each direct <action> child with its unique-id. Actions whose id starts with
 * kThunarIdPrefix are cut out, and new blocks go in just before </actions>. uca_with_ours scans
 * again after cutting, because the offsets move, and checks the finished text with GMarkup once
 * more.
 */
#include "desktop/fm_thunar.hpp"

#include <glib.h>

#include <optional>
#include <vector>

#include "base/text.hpp"
#include "desktop/fm_templates.hpp"

namespace zintavel::fm {

namespace {

// Byte span of one direct <action> child of the root, plus its decoded unique-id; an empty
// <action/> keeps an empty id.
struct Action {
    size_t begin = 0;  // '<' of the start tag
    size_t end = 0;    // after the '>' of the end tag
    std::string unique_id;
};

struct Layout {
    size_t root_end_tag = 0;  // '<' of </actions>, or the "/>" of an empty root
    // When set, root_end_tag points at the '/' of "<actions/>", the two bytes that uca_with_ours
    // replaces with a full end tag.
    bool root_empty = false;
    std::vector<Action> actions;
};

// Thunar reads the file with GMarkup; whatever GMarkup refuses, Thunar
// refuses too, so it is the test of a usable document.
std::optional<std::string> markup_error(std::string_view doc) {
    // A parser with no callbacks only checks well-formedness; being static, it outlives the
    // context that points at it.
    static const GMarkupParser parser{};
    GMarkupParseContext* ctx =
        g_markup_parse_context_new(&parser, GMarkupParseFlags(0), nullptr, nullptr);
    GError* err = nullptr;
    std::optional<std::string> out;
    if (!g_markup_parse_context_parse(ctx, doc.data(), static_cast<gssize>(doc.size()), &err) ||
        !g_markup_parse_context_end_parse(ctx, &err)) {
        out = err ? err->message : "not well-formed";
    }
    if (err) g_error_free(err);
    g_markup_parse_context_free(ctx);
    return out;
}

// Decodes the five predefined entities and trims surrounding whitespace, so " a&amp;b\n" gives
// "a&b".
std::string decode_text(std::string_view raw) {
    std::string out;
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '&') {
            static constexpr std::pair<std::string_view, char> kEntities[] = {
                {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
            bool done = false;
            for (auto [entity, ch] : kEntities) {
                if (raw.substr(i, entity.size()) == entity) {
                    out += ch;
                    // One less, because the loop's ++i steps over the entity's last byte.
                    i += entity.size() - 1;
                    done = true;
                    break;
                }
            }
            if (done) continue;
        }
        out += raw[i];
    }
    const size_t b = out.find_first_not_of(" \t\r\n");
    const size_t e = out.find_last_not_of(" \t\r\n");
    return b == std::string::npos ? std::string() : out.substr(b, e - b + 1);
}

// The positions of the root's end and of its <action> children in a
// document GMarkup accepted.
std::expected<Layout, std::string> scan(std::string_view doc) {
    // Because GMarkup has accepted the document, the scanner below can rely on balanced tags and
    // closed quotes.
    if (auto err = markup_error(doc)) return std::unexpected(*err);
    struct Open {
        std::string name;
        size_t begin;
        size_t content;
    };
    std::vector<Open> stack;
    Layout layout;
    std::optional<Action> current;
    bool have_root = false;
    size_t pos = 0;
    while ((pos = doc.find('<', pos)) != std::string_view::npos) {
        // If the terminator is missing, pos moves to the end and the loop stops.
        auto skip_to = [&](std::string_view end) {
            const size_t at = doc.find(end, pos);
            pos = at == std::string_view::npos ? doc.size() : at + end.size();
        };
        if (doc.substr(pos, 2) == "<?") {
            skip_to("?>");
        } else if (doc.substr(pos, 4) == "<!--") {
            skip_to("-->");
        } else if (doc.substr(pos, 9) == "<![CDATA[") {
            skip_to("]]>");
        } else if (doc.substr(pos, 2) == "<!") {
            // Counts brackets, so a '>' inside a DOCTYPE's internal subset does not end it.
            int brackets = 0;
            for (; pos < doc.size(); ++pos) {
                if (doc[pos] == '[') ++brackets;
                if (doc[pos] == ']') --brackets;
                if (doc[pos] == '>' && brackets <= 0) break;
            }
            ++pos;
        } else if (doc.substr(pos, 2) == "</") {
            const size_t begin = pos;
            skip_to(">");
            if (stack.empty()) return std::unexpected(std::string("unbalanced end tag"));
            Open open = std::move(stack.back());
            stack.pop_back();
            // Closing the root ends the scan; nothing after it is read.
            if (stack.empty()) {
                layout.root_end_tag = begin;
                break;
            }
            // After the pop, a depth of 2 means the root and an action are still open, so this
            // element was a unique-id directly inside the current action; its raw content runs
            // from the end of its start tag up to here.
            if (stack.size() == 2 && open.name == "unique-id" && current)
                current->unique_id = decode_text(doc.substr(open.content, begin - open.content));
            // A depth of 1 means the element just closed was the action itself.
            if (stack.size() == 1 && current) {
                current->end = pos;
                layout.actions.push_back(std::move(*current));
                current.reset();
            }
        } else {
            const size_t begin = pos;
            size_t name_end = pos + 1;
            while (name_end < doc.size() &&
                   std::string_view(" \t\r\n/>").find(doc[name_end]) == std::string_view::npos)
                ++name_end;
            std::string name(doc.substr(pos + 1, name_end - pos - 1));
            char quote = 0;
            // Walks over the attributes to the closing '>', skipping any '>' inside quoted values.
            for (pos = name_end; pos < doc.size(); ++pos) {
                if (quote) {
                    if (doc[pos] == quote) quote = 0;
                } else if (doc[pos] == '"' || doc[pos] == '\'') {
                    quote = doc[pos];
                } else if (doc[pos] == '>') {
                    break;
                }
            }
            // Here pos is at '>', so a '/' just before it marks an element with no end tag.
            const bool empty = doc[pos - 1] == '/';
            ++pos;
            if (!have_root) {
                if (name != "actions") return std::unexpected("the root element is <" + name + ">");
                have_root = true;
                if (empty) {
                    layout.root_empty = true;
                    // pos is now past '>', so pos - 2 is the '/' of "/>".
                    layout.root_end_tag = pos - 2;
                    break;
                }
            } else if (stack.size() == 1 && name == "action") {
                // An open action gets end 0 here; its end tag sets the real value.
                current = Action{begin, empty ? pos : 0, {}};
                if (empty) {
                    layout.actions.push_back(std::move(*current));
                    current.reset();
                    continue;
                }
            }
            // Empty elements are not pushed, since no end tag will pop them.
            if (!empty) stack.push_back({std::move(name), begin, pos});
        }
    }
    return layout;
}

bool is_ours(const Action& a) {
    return a.unique_id.starts_with(kThunarIdPrefix);
}

// Removes our actions, each with its own line when it stands on one.
std::string remove_ours(std::string_view doc, const Layout& layout) {
    std::string out(doc);
    // Works back to front, so erasing one action leaves the offsets of earlier ones valid.
    for (auto it = layout.actions.rbegin(); it != layout.actions.rend(); ++it) {
        if (!is_ours(*it)) continue;
        size_t b = it->begin;
        size_t e = it->end;
        while (b > 0 && (out[b - 1] == ' ' || out[b - 1] == '\t'))
            --b;
        // An action standing alone on its line, such as "  <action>…</action>\n", loses its
        // indentation and line break too; one that shares a line loses only its own bytes.
        if (b == 0 || out[b - 1] == '\n') {
            while (e < out.size() && (out[e] == ' ' || out[e] == '\t'))
                ++e;
            if (e < out.size() && out[e] == '\n') ++e;
        } else {
            b = it->begin;
        }
        out.erase(b, e - b);
    }
    return out;
}

}  // namespace

std::expected<std::string, std::string> uca_with_ours(std::string_view document,
                                                      std::string_view blocks) {
    if (!xml_can_carry(blocks))
        return std::unexpected(std::string("a program path holds a character XML cannot carry"));
    auto layout = scan(document);
    if (!layout) return std::unexpected(layout.error());
    std::string doc = remove_ours(document, *layout);
    // Removal shifted every offset after it, so the root's end is found again.
    layout = scan(doc);
    if (!layout) return std::unexpected(layout.error());
    size_t at = layout->root_end_tag;
    // For example, "<actions/>" becomes "<actions>\n{blocks}</actions>".
    if (layout->root_empty) {
        doc.replace(at, 2, ">\n" + std::string(blocks) + "</actions>");
    } else {
        const size_t line = doc.rfind('\n', at == 0 ? 0 : at - 1);
        const size_t line_start = line == std::string::npos ? 0 : line + 1;
        // If only indentation precedes </actions>, the blocks go in at the start of its line; each
        // block ends with a line feed, so the end tag keeps its line and indentation. Otherwise
        // "\n" starts the first block on a new line.
        if (line != std::string::npos && doc.find_first_not_of(" \t", line_start) >= at)
            doc.insert(line_start, blocks);
        else
            doc.insert(at, "\n" + std::string(blocks));
    }
    // The result is parsed once more, so a document Thunar would refuse is never returned.
    if (auto err = markup_error(doc)) return std::unexpected(*err);
    return doc;
}

std::expected<std::string, std::string> uca_without_ours(std::string_view document) {
    auto layout = scan(document);
    if (!layout) return std::unexpected(layout.error());
    return remove_ours(document, *layout);
}

bool xml_can_carry(std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Tab, line feed and carriage return are the only C0 characters XML 1.0 allows.
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
        // U+FFFE and U+FFFF: EF BF BE / EF BF BF.
        if (c == 0xEF && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xBF &&
            (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xBE)
            return false;
    }
    // UTF-8 validity is checked after the byte tests, over the whole text.
    return is_valid_utf8(text);
}

bool uca_has_action(std::string_view document, std::string_view id) {
    auto layout = scan(document);
    // A document that cannot be scanned counts as lacking the action.
    if (!layout) return false;
    for (const auto& a : layout->actions)
        if (a.unique_id == id) return true;
    return false;
}

}  // namespace zintavel::fm
