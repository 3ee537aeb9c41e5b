#include "desktop/fm_templates.hpp"

#include <glib.h>

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <set>
#include <utility>

#include "base/formats.hpp"
#include "base/text.hpp"
#include "desktop/fm_texts.hpp"
#include "desktop/fm_thunar.hpp"

namespace zintavel::fm {

namespace {

// Calls `f` with each code point and its bytes; the text must be valid UTF-8.
template <typename F>
void each_char(std::string_view text, F&& f) {
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        const char* next = g_utf8_next_char(p);
        if (next > end) next = end;
        f(static_cast<char32_t>(g_utf8_get_char(p)), std::string_view(p, next));
        p = next;
    }
}

bool is_control(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

void replace_all(std::string& s, std::string_view from, std::string_view to) {
    size_t pos = 0;
    while ((pos = s.find(from, pos)) != std::string::npos) {
        s.replace(pos, from.size(), to);
        pos += to.size();
    }
}

// Backslash and line-break escapes of a key-file value, without the
// leading-space rule.
std::string keyfile_escape(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Nemo expands "%" tokens in labels and tooltips; "%%" is a literal percent.
std::string nemo_label(std::string_view name) {
    std::string s = clean_name(name);
    replace_all(s, "%", "%%");
    return keyfile_escape(s);
}

// The MIME types of every readable format as the items of a Python list.
std::string python_mime_items() {
    std::string out;
    for (const FormatInfo& f : FormatInfo::all()) {
        if (!f.readable) continue;
        if (!out.empty()) out += ", ";
        out += "'" + std::string(f.mime_types.front()) + "'";
    }
    return out;
}

// KIO checks the first word of an Exec line (the first without '=') as the
// program before it turns "%%" back into "%", so an install path holding
// '%' or '=' is "not found". The line names sh, found on any PATH, which
// runs the program given as its next argument with the rest.
std::string dolphin_command(std::string_view program) {
    return "sh -c " + exec_argument("exec \"$0\" \"$@\"") + " " + exec_argument(program);
}

using Values = std::initializer_list<std::pair<std::string_view, std::string_view>>;

// A template from core/data/file_managers with each @KEY@ replaced by its
// value, in one pass: a value is never read again, so a preset name cannot
// bring in a placeholder. A placeholder alone on its line stands for whole
// lines (each with its line break, or none) and takes its own line break.
std::string fill(std::string_view text, Values values) {
    std::string out;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t at = text.find('@', pos);
        if (at == std::string_view::npos) break;
        out += text.substr(pos, at - pos);
        const size_t close = text.find('@', at + 1);
        const std::string_view key =
            close == std::string_view::npos ? "" : text.substr(at + 1, close - at - 1);
        const auto* value = std::find_if(values.begin(), values.end(), [&](const auto& v) {
            return !key.empty() && v.first == key;
        });
        if (value == values.end()) {
            out += '@';
            pos = at + 1;
            continue;
        }
        out += value->second;
        pos = close + 1;
        const bool whole_line = (at == 0 || text[at - 1] == '\n');
        if (whole_line && pos < text.size() && text[pos] == '\n') ++pos;
    }
    out += text.substr(pos);
    return out;
}

// The places 0..count-1 in the list, each with the width of the largest, so
// that compared as text they keep their order ("02" before "10").
std::vector<std::string> list_places(size_t count) {
    const size_t width = std::to_string(count == 0 ? 0 : count - 1).size();
    std::vector<std::string> out;
    out.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        std::string place = std::to_string(i);
        place.insert(0, width - place.size(), '0');
        out.push_back(std::move(place));
    }
    return out;
}

}  // namespace

std::string clean_name(std::string_view name) {
    const std::string valid = utf8_lossy(name);
    std::string out;
    out.reserve(valid.size());
    each_char(valid, [&](char32_t c, std::string_view bytes) {
        if (is_control(c) || c == 0xFFFE || c == 0xFFFF)
            out += ' ';
        else
            out += bytes;
    });
    return out;
}

std::string preset_option(std::string_view name) {
    return "--preset=" + utf8_lossy(name);
}

std::string xml_form(std::string_view text) {
    std::string out(text);
    replace_all(out, "&", "&amp;");
    replace_all(out, "<", "&lt;");
    replace_all(out, ">", "&gt;");
    replace_all(out, "\"", "&quot;");
    replace_all(out, "\r", "&#13;");
    return out;
}

std::string script_form(std::string_view text) {
    const std::string valid = utf8_lossy(text);
    std::string out;
    each_char(valid, [&](char32_t c, std::string_view bytes) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\'') {
            out += "\\'";
        } else if (is_control(c)) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned>(c));
            out += buf;
        } else {
            out += bytes;
        }
    });
    return out;
}

std::string item_id(std::string_view name) {
    std::string s(name);
    replace_all(s, " ", "_");
    return script_form(s);
}

std::string slug(std::string_view name) {
    std::string s(name);
    replace_all(s, " ", "-");
    replace_all(s, "/", "-");
    s = unicode_lower(s);
    // Keeps "zintavel-preset-{slug}-NNN.nemo_action" under the 255-byte
    // file-name limit; cut on a character boundary.
    constexpr size_t kMax = 200;
    if (s.size() > kMax) {
        size_t cut = kMax;
        while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80)
            --cut;
        s.resize(cut);
    }
    return s;
}

std::vector<std::string> unique_slugs(const std::vector<std::string>& names) {
    std::vector<std::string> base;
    base.reserve(names.size());
    for (const auto& n : names)
        base.push_back(slug(clean_name(n)));
    // A numbered slug must not take the plain slug of a later name either.
    const std::set<std::string> plain(base.begin(), base.end());
    std::set<std::string> used;
    std::vector<std::string> out;
    out.reserve(names.size());
    for (const auto& s : base) {
        std::string chosen = s;
        int n = 1;
        while (used.contains(chosen) || (chosen != s && plain.contains(chosen)))
            chosen = s + "-" + std::to_string(++n);
        used.insert(chosen);
        out.push_back(std::move(chosen));
    }
    return out;
}

std::string exec_argument(std::string_view path) {
    constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
    bool quote = path.empty();
    for (char c : path)
        if (kReserved.find(c) != std::string_view::npos ||
            is_control(static_cast<unsigned char>(c)))
            quote = true;
    std::string arg;
    if (quote) {
        arg += '"';
        for (char c : path) {
            if (c == '"' || c == '`' || c == '$' || c == '\\') arg += '\\';
            arg += c;
        }
        arg += '"';
    } else {
        arg = path;
    }
    replace_all(arg, "%", "%%");
    return keyfile_escape(arg);
}

std::string shell_argument(std::string_view path) {
    bool quote = path.empty();
    for (char c : path) {
        const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                          (c >= '0' && c <= '9') ||
                          std::string_view("_/.+,:@=-").find(c) != std::string_view::npos;
        if (!safe) quote = true;
    }
    std::string arg;
    if (quote) {
        arg = "'";
        for (char c : path) {
            if (c == '\'')
                arg += "'\\''";
            else
                arg += c;
        }
        arg += "'";
    } else {
        arg = path;
    }
    replace_all(arg, "%", "%%");
    return arg;
}

std::string keyfile_value(std::string_view text) {
    std::string out = keyfile_escape(text);
    if (!out.empty() && out.front() == ' ') out.replace(0, 1, "\\s");
    return out;
}

// Nemo compares extensions without case; "dir" in the list offers the entries
// on folders too, since every selected item must match. Quote=single: Nemo
// 5.6's own escaping of a path writes a line break wrongly (the byte after
// it is left unwritten), while for single quotes it only turns ' into '\''
// and the name arrives whole.
std::string nemo_open_action(const EntryInputs& in) {
    return fill(text::kNemoOpen, {{"OPEN_COMMAND", exec_argument(in.open_command)},
                                  {"EXTENSIONS", joined_extensions(";")}});
}

std::string nemo_preset_action(const EntryInputs& in, std::string_view name) {
    return fill(text::kNemoPreset, {{"NAME", nemo_label(name)},
                                    {"PROCESS_COMMAND", exec_argument(in.process_command)},
                                    {"PRESET_OPTION", exec_argument(preset_option(name))},
                                    {"EXTENSIONS", joined_extensions(";")}});
}

// Nemo lists actions in the order of their file names: each name starts
// with its place in the list, all of one width, so built-in and user
// presets keep the window's order and a name with an empty slug its place.
std::vector<std::string> nemo_preset_file_names(const EntryInputs& in) {
    std::vector<std::string> out = unique_slugs(in.preset_names);
    const std::vector<std::string> places = list_places(out.size());
    for (size_t i = 0; i < out.size(); ++i)
        out[i] =
            "zintavel-preset-" + places[i] + (out[i].empty() ? "" : "-" + out[i]) + ".nemo_action";
    return out;
}

// Thunar matches <patterns> case-sensitively and against folder names as
// well, so the pattern takes every name and the image and folder types
// choose (IMG_0001.JPG and a folder of photos get the entries).
std::string thunar_action_blocks(const EntryInputs& in) {
    std::string out =
        fill(text::kThunarOpenAction,
             {{"ID", kThunarOpenId}, {"OPEN_COMMAND", xml_form(shell_argument(in.open_command))}});
    const std::string process = xml_form(shell_argument(in.process_command));
    for (size_t i = 0; i < in.preset_names.size(); ++i) {
        const std::string& stored = in.preset_names[i];
        if (!xml_can_carry(stored)) continue;
        const std::string name = clean_name(stored);
        const std::string id = std::string(kThunarIdPrefix) + "preset-" + std::to_string(i);
        out += fill(text::kThunarPresetAction,
                    {{"NAME", xml_form(name)},
                     {"ID", id},
                     {"PROCESS_COMMAND", process},
                     {"PRESET_OPTION", xml_form(shell_argument(preset_option(stored)))}});
    }
    return out;
}

std::string thunar_actions_xml(const EntryInputs& in) {
    std::string doc(kEmptyUca);
    doc.insert(doc.rfind("</actions>"), thunar_action_blocks(in));
    return doc;
}

// Dolphin lists a menu's actions by their ids as text: the numbers all have
// the width of the largest, so that Preset10 cannot come before Preset2.
std::string dolphin_service_menu(const EntryInputs& in) {
    const std::string process = dolphin_command(in.process_command);
    const std::vector<std::string> places = list_places(in.preset_names.size());
    std::string ids;
    std::string actions;
    for (size_t i = 0; i < in.preset_names.size(); ++i) {
        const std::string& index = places[i];
        const std::string& stored = in.preset_names[i];
        if (i) ids += ';';
        ids += "Preset" + index;
        actions += fill(text::kDolphinPresetAction,
                        {{"INDEX", index},
                         {"NAME", keyfile_value(clean_name(stored))},
                         {"PROCESS_COMMAND", process},
                         {"PRESET_OPTION", exec_argument(preset_option(stored))}});
    }
    return fill(text::kDolphinServiceMenu, {{"MIME_TYPES", joined_mime_types(";")},
                                            {"PRESET_IDS", ids},
                                            {"OPEN_COMMAND", dolphin_command(in.open_command)},
                                            {"PRESET_ACTIONS", actions}});
}

std::string nautilus_extension(const EntryInputs& in) {
    std::string items;
    for (const auto& stored : in.preset_names) {
        const std::string name = clean_name(stored);
        items += fill(text::kNautilusPresetItem, {{"ITEM_ID", item_id(name)},
                                                  {"LABEL", script_form(name)},
                                                  {"PRESET", script_form(stored)}});
    }
    return fill(text::kNautilusExtension, {{"IMAGE_MIMES", python_mime_items()},
                                           {"PRESET_ITEMS", items},
                                           {"OPEN_COMMAND", script_form(in.open_command)},
                                           {"PROCESS_COMMAND", script_form(in.process_command)}});
}

}  // namespace zintavel::fm
