#include "desktop/fm_templates.hpp"

#include <glib.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <cstdio>
#include <set>

#include "base/formats.hpp"
#include "base/text.hpp"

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

// The MIME types of every readable format as a Python list.
std::string python_mime_list() {
    std::string out = "[";
    for (const FormatInfo& f : FormatInfo::all()) {
        if (!f.readable) continue;
        if (out.size() > 1) out += ", ";
        out += "'" + std::string(f.mime_types.front()) + "'";
    }
    return out + "]";
}

std::string nemo_action(std::string_view name, std::string_view comment, std::string_view exec) {
    std::string out = "[Nemo Action]\n";
    out += "Name=";
    out += name;
    out += "\nComment=";
    out += comment;
    out += "\nExec=";
    out += exec;
    out += "\nIcon-Name=applications-graphics-symbolic\n";
    out += "Selection=Any\n";
    out += "Extensions=" + joined_extensions(";") + ";\n";
    out += "Mimetypes=image/*;\n";
    return out;
}

std::string thunar_block(std::string_view name, std::string_view id, std::string_view command,
                         std::string_view description) {
    std::string out = "  <action>\n";
    out += "    <icon>applications-graphics-symbolic</icon>\n";
    out += "    <name>";
    out += name;
    out += "</name>\n    <unique-id>";
    out += id;
    out += "</unique-id>\n    <command>";
    out += command;
    out += "</command>\n    <description>";
    out += description;
    out += "</description>\n";
    out += "    <patterns>" + joined_extensions(";", "*.") + "</patterns>\n";
    out += "    <image-files/>\n";
    out += "    <directories/>\n";
    out += "</action>\n";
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

std::string command_form(std::string_view name) {
    const std::string valid = utf8_lossy(name);
    std::string out;
    each_char(valid, [&](char32_t c, std::string_view bytes) {
        const auto cp = static_cast<UChar32>(c);
        const int8_t type = u_charType(cp);
        const bool keep = u_hasBinaryProperty(cp, UCHAR_ALPHABETIC) ||
                          type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER ||
                          type == U_OTHER_NUMBER || c == ' ' || c == '(' || c == ')' || c == ',' ||
                          c == '-' || c == '.' || c == '_';
        if (keep) out += bytes;
    });
    return out;
}

std::string xml_form(std::string_view text) {
    std::string out(text);
    replace_all(out, "&", "&amp;");
    replace_all(out, "<", "&lt;");
    replace_all(out, ">", "&gt;");
    replace_all(out, "\"", "&quot;");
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

std::string nemo_open_action(const EntryInputs& in) {
    return nemo_action("Open in Zintavel...", "Process images with Zintavel",
                       exec_argument(in.open_command) + " %F");
}

std::string nemo_preset_action(const EntryInputs& in, std::string_view name) {
    const std::string label = nemo_label(name);
    return nemo_action("Zintavel: " + label, "Process with " + label + " preset",
                       exec_argument(in.process_command) + " process --preset \"" +
                           command_form(clean_name(name)) + "\" %F");
}

std::vector<std::string> nemo_preset_file_names(const EntryInputs& in) {
    std::vector<std::string> out = unique_slugs(in.preset_names);
    for (auto& s : out)
        s = "zintavel-preset-" + s + ".nemo_action";
    return out;
}

std::string thunar_action_blocks(const EntryInputs& in) {
    std::string out = thunar_block("Open in Zintavel...", kThunarOpenId,
                                   xml_form(shell_argument(in.open_command)) + " %F",
                                   "Process images with Zintavel");
    const std::string process = xml_form(shell_argument(in.process_command));
    for (size_t i = 0; i < in.preset_names.size(); ++i) {
        const std::string name = clean_name(in.preset_names[i]);
        const std::string xml_name = xml_form(name);
        out += thunar_block("Zintavel: " + xml_name,
                            std::string(kThunarIdPrefix) + "preset-" + std::to_string(i),
                            process + " process --preset \"" + command_form(name) + "\" %F",
                            "Process with " + xml_name + " preset");
    }
    return out;
}

std::string thunar_actions_xml(const EntryInputs& in) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<actions>\n" + thunar_action_blocks(in) +
           "</actions>\n";
}

std::string dolphin_service_menu(const EntryInputs& in) {
    std::string ids = "Open;";
    for (size_t i = 0; i < in.preset_names.size(); ++i) {
        if (i) ids += ';';
        ids += "Preset" + std::to_string(i);
    }
    std::string out = "[Desktop Entry]\n";
    out += "Type=Service\n";
    out += "X-KDE-ServiceTypes=KonqPopupMenu/Plugin\n";
    out += "MimeType=" + joined_mime_types(";") + "inode/directory;\n";
    out += "Actions=" + ids + "\n";
    out += "X-KDE-Submenu=Process with Zintavel\n";
    out += "Icon=applications-graphics-symbolic\n\n";
    out += "[Desktop Action Open]\n";
    out += "Name=Open in Zintavel...\n";
    out += "Icon=applications-graphics-symbolic\n";
    out += "Exec=" + exec_argument(in.open_command) + " %F\n\n";
    const std::string process = exec_argument(in.process_command);
    for (size_t i = 0; i < in.preset_names.size(); ++i) {
        const std::string name = clean_name(in.preset_names[i]);
        out += "[Desktop Action Preset" + std::to_string(i) + "]\n";
        out += "Name=" + keyfile_value(name) + "\n";
        out += "Icon=applications-graphics-symbolic\n";
        out += "Exec=" + process + " process --preset \"" + command_form(name) + "\" %F\n\n";
    }
    return out;
}

std::string nautilus_extension(const EntryInputs& in) {
    std::string items;
    for (const auto& raw : in.preset_names) {
        const std::string name = clean_name(raw);
        const std::string label = script_form(name);
        items += "        item = Nautilus.MenuItem(\n";
        items += "            name='Zintavel::Preset::" + item_id(name) + "',\n";
        items += "            label='" + label + "',\n";
        items += "        )\n";
        items += "        item.connect('activate', self._on_preset, '" + label + "', files)\n";
        items += "        submenu.append_item(item)\n\n";
    }
    // Items without a local path (remote or virtual locations) are skipped.
    constexpr std::string_view kPaths =
        "        paths = [f.get_location().get_path() for f in files"
        " if f.get_location() and f.get_location().get_path()]\n";
    std::string out =
        "import subprocess\n"
        "from gi.repository import Nautilus, GObject\n"
        "\n"
        "class ZintavelExtension(GObject.GObject, Nautilus.MenuProvider):\n"
        "    def get_file_items(self, files):\n"
        "        if not files:\n"
        "            return []\n"
        "\n"
        "        # Only show for image files\n"
        "        image_mimes = " +
        python_mime_list() +
        "\n"
        "        valid = [f for f in files if f.get_mime_type() in image_mimes or "
        "f.is_directory()]\n"
        "        if not valid:\n"
        "            return []\n"
        "\n"
        "        top = Nautilus.MenuItem(\n"
        "            name='Zintavel::Menu',\n"
        "            label='Process with Zintavel',\n"
        "            icon='applications-graphics-symbolic',\n"
        "        )\n"
        "\n"
        "        submenu = Nautilus.Menu()\n"
        "        top.set_submenu(submenu)\n"
        "\n"
        "        # Open in Zintavel (wizard)\n"
        "        open_item = Nautilus.MenuItem(\n"
        "            name='Zintavel::Open',\n"
        "            label='Open in Zintavel...',\n"
        "        )\n"
        "        open_item.connect('activate', self._on_open, files)\n"
        "        submenu.append_item(open_item)\n"
        "\n"
        "        # Separator via disabled item\n"
        "        sep = Nautilus.MenuItem(\n"
        "            name='Zintavel::Sep',\n"
        "            label='---',\n"
        "            sensitive=False,\n"
        "        )\n"
        "        submenu.append_item(sep)\n"
        "\n"
        "        # Preset items\n";
    out += items;
    out += "\n        return [top]\n\n";
    out += "    def _on_open(self, menu, files):\n";
    out += kPaths;
    out += "        subprocess.Popen(['" + script_form(in.open_command) + "'] + paths)\n\n";
    out += "    def _on_preset(self, menu, preset_name, files):\n";
    out += kPaths;
    out += "        subprocess.Popen(['" + script_form(in.process_command) +
           "', 'process', '--preset', preset_name] + paths)\n";
    return out;
}

}  // namespace zintavel::fm
