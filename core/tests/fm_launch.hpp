// The file managers' own ways of starting an installed context-menu entry on
// selected paths, written from each program's source (none of them is
// installed here): KIO's launch of a service menu action, Nemo 5.6's action
// tokens and escaping of paths, Thunar's command through /bin/sh, and the
// Nautilus extension run against stand-in Nautilus classes. Also the
// readers that find each entry's command by its menu label, and a spawn that
// reports what the child said.
#pragma once

#include <gio/gio.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <expected>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zintavel::testing {

struct Launched {
    int status = -1;  // wait status; 0 when the program ended with 0
    std::string out, err;
};

// Runs `argv` (no search of PATH) in `cwd` with `env` added to this
// process's environment.
inline Launched launch(const std::vector<std::string>& argv,
                       const std::map<std::string, std::string>& env = {},
                       const std::string& cwd = "") {
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    gchar** envp = g_get_environ();
    for (const auto& [k, v] : env)
        envp = g_environ_setenv(envp, k.c_str(), v.c_str(), TRUE);
    Launched r;
    gchar *out = nullptr, *err = nullptr;
    GError* error = nullptr;
    if (g_spawn_sync(cwd.empty() ? nullptr : cwd.c_str(), args.data(), envp, G_SPAWN_DEFAULT,
                     nullptr, nullptr, &out, &err, &r.status, &error)) {
        r.out = out;
        r.err = err;
    } else {
        r.err = error->message;
        g_error_free(error);
    }
    g_free(out);
    g_free(err);
    g_strfreev(envp);
    return r;
}

inline std::vector<std::string> shell_split(const std::string& command) {
    gint argc = 0;
    gchar** argv = nullptr;
    std::vector<std::string> out;
    if (g_shell_parse_argv(command.c_str(), &argc, &argv, nullptr)) {
        for (gint i = 0; i < argc; ++i)
            out.emplace_back(argv[i]);
        g_strfreev(argv);
    }
    return out;
}

inline std::string shell_quote(const std::string& s) {
    gchar* q = g_shell_quote(s.c_str());
    std::string out = q;
    g_free(q);
    return out;
}

inline std::string file_uri(const std::string& path) {
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    std::string out = uri ? uri : "";
    g_free(uri);
    return out;
}

// KShell::splitArgs of KCoreAddons (kshell_unix.cpp) with AbortOnMeta, as
// KIO splits an Exec line: words part at spaces; '...' is literal; in "..."
// a backslash escapes " \ $ ` and stays before anything else; outside
// quotes a backslash escapes the next character. An unquoted $ ` < > | ; &
// ( ) { } * ? # [ ], a $ or ` inside "...", or a first word NAME=... is
// shell syntax: nullopt, and KIO then hands the line to /bin/sh -c. (Its
// tilde expansion and $'...' are left out: no entry of ours starts a word
// with ~ or writes $'.) Bad quoting gives an empty list.
inline std::optional<std::vector<std::string>> kshell_split(const std::string& line) {
    std::vector<std::string> out;
    size_t pos = 0;
    bool first = true;
    const auto meta = [](char c) {
        return std::string_view("$`<>|;&(){}*?#[]").find(c) != std::string_view::npos;
    };
    while (true) {
        while (pos < line.size() && line[pos] == ' ')
            ++pos;
        if (pos >= line.size()) return out;
        if (first && (g_ascii_isalpha(line[pos]) || line[pos] == '_')) {
            size_t end = pos;
            while (end < line.size() && (g_ascii_isalnum(line[end]) || line[end] == '_'))
                ++end;
            if (end < line.size() && line[end] == '=') return std::nullopt;
        }
        first = false;
        std::string word;
        while (pos < line.size() && line[pos] != ' ') {
            const char c = line[pos++];
            if (c == '\'') {
                const size_t close = line.find('\'', pos);
                if (close == std::string::npos) return std::vector<std::string>{};
                word += line.substr(pos, close - pos);
                pos = close + 1;
            } else if (c == '"') {
                while (true) {
                    if (pos >= line.size()) return std::vector<std::string>{};
                    char d = line[pos++];
                    if (d == '"') break;
                    if (d == '\\') {
                        if (pos >= line.size()) return std::vector<std::string>{};
                        d = line[pos++];
                        if (std::string_view("\"\\$`").find(d) == std::string_view::npos)
                            word += '\\';
                    } else if (d == '$' || d == '`') {
                        return std::nullopt;
                    }
                    word += d;
                }
            } else if (c == '\\') {
                if (pos >= line.size()) return std::vector<std::string>{};
                word += line[pos++];
            } else if (meta(c)) {
                return std::nullopt;
            } else {
                word += c;
            }
        }
        out.push_back(std::move(word));
    }
}

// KMacroExpander's quoting of an argument put in outside quotes.
inline std::string kshell_quote(const std::string& arg) {
    bool special = arg.empty();
    for (unsigned char c : arg)
        if (c <= ' ' ||
            std::string_view("\\'\"$`<>|;&(){}*?#!~[]").find(c) != std::string_view::npos)
            special = true;
    if (!special) return arg;
    std::string out = "'";
    for (char c : arg)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// A service menu action's Exec (already read from its key file) as Dolphin
// starts it through KIO's DesktopExecParser::resultingArguments
// (desktopexecparser.cpp): first the program word, the first word of
// the unexpanded line without '=', must name an executable file, a relative
// one found on PATH; "%%" is still doubled at that point, so a program path
// holding '%' is "not found". Then the field codes are expanded with the
// quoting around them in mind (KMacroExpanderBase::expandMacrosShellQuote):
// %f %F %u %U the local paths, each quoted as its place needs, %% a percent
// sign, any other code left as it stands. The line is split by kshell_split
// and the program word replaced by the path found; a line with shell syntax
// runs through /bin/sh -c. An error is KIO's message.
inline std::expected<std::vector<std::string>, std::string> kio_exec_argv(
    const std::string& exec, const std::vector<std::string>& paths) {
    std::string found;
    if (auto words = kshell_split(exec)) {
        const auto program = std::find_if(words->begin(), words->end(), [](const std::string& w) {
            return w.find('=') == std::string::npos;
        });
        if (program != words->end()) {
            if (program->starts_with("/")) {
                found = *program;
            } else if (gchar* p = g_find_program_in_path(program->c_str())) {
                found = p;
                g_free(p);
            }
            if (found.empty() || ::access(found.c_str(), X_OK) != 0)
                return std::unexpected("Could not find the program '" + *program + "'");
        }
    }
    enum class Quote { None, Single, Double } quote = Quote::None;
    std::string line;
    for (size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        if (c == '%' && i + 1 < exec.size()) {
            const char code = exec[++i];
            std::vector<std::string> put;
            if (code == '%') {
                put = {"%"};
            } else if (std::string_view("fFuU").find(code) != std::string_view::npos) {
                const bool many = code == 'F' || code == 'U';
                for (size_t p = 0; p < paths.size() && (many || p == 0); ++p)
                    put.push_back(paths[p]);
            } else {
                line += '%';
                line += code;
                continue;
            }
            std::string text;
            for (const auto& arg : put) {
                if (!text.empty()) text += ' ';
                if (quote == Quote::None) {
                    text += kshell_quote(arg);
                } else {
                    for (char a : arg) {
                        if (quote == Quote::Single && a == '\'')
                            text += "'\\''";
                        else if (quote == Quote::Double &&
                                 std::string_view("$`\"\\").find(a) != std::string_view::npos)
                            text += std::string("\\") + a;
                        else
                            text += a;
                    }
                }
            }
            line += text;
            continue;
        }
        line += c;
        if (quote == Quote::Single) {
            if (c == '\'') quote = Quote::None;
        } else if (c == '\\' && i + 1 < exec.size()) {
            line += exec[++i];
        } else if (c == '\'' && quote == Quote::None) {
            quote = Quote::Single;
        } else if (c == '"') {
            quote = quote == Quote::Double ? Quote::None : Quote::Double;
        }
    }
    auto argv = kshell_split(line);
    if (!argv) return std::vector<std::string>{"/bin/sh", "-c", line};
    if (argv->empty()) return std::unexpected("Syntax error in command " + exec);
    if (!found.empty()) argv->front() = found;
    return *argv;
}

// A Nemo action as Nemo reads it: the command and how it quotes each path.
struct NemoAction {
    std::string exec, quote;
};

// One path as Nemo 5.6 (5.6.4, as Debian 12 ships it) writes it for %F
// (get_path in libnemo-private/nemo-action.c, eel/eel-string.c): with
// Quote=single each ' becomes '\'' and the path is put in single quotes;
// with Quote=double " and \ get a backslash and the path is put in double
// quotes; otherwise (eel_str_escape_shell_characters) space, tab, ' " \ and
// '#' get a backslash and a line break is written as ' line break ', after
// which the loop steps one byte too far: that byte keeps whatever the
// allocator left there, given here as `stray`. Nemo appends the result as a
// C string, so a stray NUL ends the path there.
inline std::string nemo_path(const std::string& path, const std::string& quote, char stray) {
    std::string out;
    if (quote == "single") {
        for (char c : path)
            out += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return "'" + out + "'";
    }
    if (quote == "double") {
        for (char c : path) {
            if (c == '"' || c == '\\') out += '\\';
            out += c;
        }
        return "\"" + out + "\"";
    }
    for (char c : path) {
        if (c == '\n') {
            out += "'\n'";
            out += stray;
            continue;
        }
        if (std::string_view(" \t'\"\\#").find(c) != std::string_view::npos) out += '\\';
        out += c;
    }
    return out.substr(0, out.find('\0'));
}

// A Nemo action's Exec as Nemo 5.6 runs it (nemo_action_activate): from the
// start, the first '%' must begin one of Nemo's tokens or expansion stops
// there; %F is each path as nemo_path writes it (space-separated), %U each
// URI, %% a percent sign, the other tokens (%P %R %f %p %N %D %e %X) a text
// of their own; the search goes on after what was put in. The line is then
// split by the shell's quoting rules (g_spawn_command_line_async).
inline std::vector<std::string> nemo_exec_argv(const NemoAction& action,
                                               const std::vector<std::string>& paths,
                                               char stray = ' ') {
    std::string line = action.exec;
    size_t from = 0;
    while (true) {
        const size_t at = line.find('%', from);
        if (at == std::string::npos || at + 1 >= line.size()) break;
        const char code = line[at + 1];
        std::string put;
        if (code == 'F' || code == 'U') {
            for (size_t p = 0; p < paths.size(); ++p) {
                if (p) put += ' ';
                put += code == 'F' ? nemo_path(paths[p], action.quote, stray) : file_uri(paths[p]);
            }
        } else if (code == '%') {
            put = "%";
        } else if (std::string_view("PRfpNDeX").find(code) != std::string_view::npos) {
            put = std::string("<token ") + code + ">";
        } else {
            break;
        }
        line.replace(at, 2, put);
        from = at + put.size();
    }
    return shell_split(line);
}

// A Thunar custom action's command as Thunar runs it: %f / %F the first or
// every path shell-quoted, %u / %U URIs, %d / %D folders, %n / %N names, %%
// a percent sign, any other code nothing; then /bin/sh -c runs the line.
inline std::vector<std::string> thunar_argv(const std::string& command,
                                            const std::vector<std::string>& paths) {
    std::string line;
    for (size_t i = 0; i < command.size(); ++i) {
        if (command[i] != '%' || i + 1 == command.size()) {
            line += command[i];
            continue;
        }
        const char code = command[++i];
        if (code == '%') {
            line += '%';
            continue;
        }
        const char lower = static_cast<char>(g_ascii_tolower(code));
        if (std::string_view("fudn").find(lower) == std::string_view::npos) continue;
        const bool many = code != lower;
        for (size_t p = 0; p < paths.size() && (many || p == 0); ++p) {
            if (p) line += ' ';
            const std::filesystem::path path(paths[p]);
            const std::string value = lower == 'f'   ? paths[p]
                                      : lower == 'u' ? file_uri(paths[p])
                                      : lower == 'd' ? path.parent_path().string()
                                                     : path.filename().string();
            line += shell_quote(value);
        }
    }
    return {"/bin/sh", "-c", line};
}

// Label -> Exec of each group of a service menu that has both, as GKeyFile
// reads them.
inline void add_key_file_entries(const std::filesystem::path& file,
                                 std::map<std::string, std::string>& out) {
    GKeyFile* kf = g_key_file_new();
    if (g_key_file_load_from_file(kf, file.c_str(), G_KEY_FILE_NONE, nullptr)) {
        gchar** groups = g_key_file_get_groups(kf, nullptr);
        for (gchar** g = groups; *g; ++g) {
            gchar* name = g_key_file_get_locale_string(kf, *g, "Name", nullptr, nullptr);
            gchar* exec = g_key_file_get_string(kf, *g, "Exec", nullptr);
            if (name && exec) out[name] = exec;
            g_free(name);
            g_free(exec);
        }
        g_strfreev(groups);
    }
    g_key_file_free(kf);
}

// Label -> action of each Nemo action in a folder.
inline std::map<std::string, NemoAction> nemo_entries(const std::filesystem::path& dir) {
    std::map<std::string, NemoAction> out;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        if (e.path().extension() != ".nemo_action") continue;
        GKeyFile* kf = g_key_file_new();
        if (g_key_file_load_from_file(kf, e.path().c_str(), G_KEY_FILE_NONE, nullptr)) {
            const char* group = "Nemo Action";
            gchar* name = g_key_file_get_locale_string(kf, group, "Name", nullptr, nullptr);
            gchar* exec = g_key_file_get_string(kf, group, "Exec", nullptr);
            gchar* quote = g_key_file_get_string(kf, group, "Quote", nullptr);
            if (name && exec) out[name] = {exec, quote ? quote : ""};
            g_free(name);
            g_free(exec);
            g_free(quote);
        }
        g_key_file_free(kf);
    }
    return out;
}

// Nemo expands the same tokens in a label; "%%" shows as "%".
inline std::string nemo_label(std::string label) {
    for (size_t at = label.find("%%"); at != std::string::npos; at = label.find("%%", at + 1))
        label.erase(at, 1);
    return label;
}

inline bool is_folder(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The MIME type the shared MIME database gives a name.
inline std::string guessed_mime(const std::string& path) {
    gchar* type = g_content_type_guess(path.c_str(), nullptr, 0, nullptr);
    gchar* mime = g_content_type_get_mime_type(type);
    std::string out = mime ? mime : "";
    g_free(type);
    g_free(mime);
    return out;
}

// Whether Nemo shows an action for every selected item: "dir" takes a
// folder, another extension a name ending in it (both lower-cased), and a
// MIME type ("image/*" a whole family) any file of that type.
inline bool nemo_offers(const std::filesystem::path& action,
                        const std::vector<std::string>& paths) {
    GKeyFile* kf = g_key_file_new();
    g_key_file_load_from_file(kf, action.c_str(), G_KEY_FILE_NONE, nullptr);
    gchar** exts = g_key_file_get_string_list(kf, "Nemo Action", "Extensions", nullptr, nullptr);
    gchar** mimes = g_key_file_get_string_list(kf, "Nemo Action", "Mimetypes", nullptr, nullptr);
    g_key_file_free(kf);
    bool all = true;
    for (const auto& p : paths) {
        const bool dir = is_folder(p);
        gchar* name = g_ascii_strdown(std::filesystem::path(p).filename().c_str(), -1);
        bool found = false;
        for (gchar** e = exts; e && *e && !found; ++e) {
            gchar* ext = g_ascii_strdown(*e, -1);
            found = std::string_view(ext) == "dir" ? dir : (!dir && g_str_has_suffix(name, ext));
            g_free(ext);
        }
        const std::string mime = dir ? "inode/directory" : guessed_mime(p);
        for (gchar** m = mimes; m && *m && !found; ++m) {
            const std::string want = *m;
            found = want.ends_with("/*") ? mime.starts_with(want.substr(0, want.size() - 1))
                                         : mime == want;
        }
        g_free(name);
        all = all && found;
    }
    g_strfreev(exts);
    g_strfreev(mimes);
    return all;
}

struct UcaEntry {
    std::string name, command, patterns;
    bool directories = false, image_files = false;
};

// The actions of a uca.xml as Thunar's GMarkup parser reads them.
inline std::vector<UcaEntry> uca_entries(const std::string& text) {
    struct Reader {
        static void start(GMarkupParseContext*, const gchar* element, const gchar**, const gchar**,
                          gpointer data, GError**) {
            auto* list = static_cast<std::vector<UcaEntry>*>(data);
            const std::string_view e(element);
            if (e == "action") list->emplace_back();
            if (list->empty()) return;
            if (e == "directories") list->back().directories = true;
            if (e == "image-files") list->back().image_files = true;
        }
        static void text(GMarkupParseContext* ctx, const gchar* t, gsize len, gpointer data,
                         GError**) {
            auto* list = static_cast<std::vector<UcaEntry>*>(data);
            if (list->empty()) return;
            const std::string_view e = g_markup_parse_context_get_element(ctx);
            if (e == "name") list->back().name.append(t, len);
            if (e == "command") list->back().command.append(t, len);
            if (e == "patterns") list->back().patterns.append(t, len);
        }
    };
    std::vector<UcaEntry> out;
    const GMarkupParser parser{Reader::start, nullptr, Reader::text, nullptr, nullptr};
    GMarkupParseContext* ctx =
        g_markup_parse_context_new(&parser, GMarkupParseFlags(0), &out, nullptr);
    const bool ok = g_markup_parse_context_parse(ctx, text.data(), text.size(), nullptr) &&
                    g_markup_parse_context_end_parse(ctx, nullptr);
    g_markup_parse_context_free(ctx);
    if (!ok) out.clear();
    return out;
}

// Whether Thunar offers an action for every selected item: each one's type
// (folder, or image by its MIME type) must be among the action's, and its
// name must match one of the ';'-separated patterns, case and all.
inline bool thunar_offers(const UcaEntry& action, const std::vector<std::string>& paths) {
    gchar** patterns = g_strsplit(action.patterns.c_str(), ";", -1);
    bool all = true;
    for (const auto& p : paths) {
        const bool dir = is_folder(p);
        const bool image = guessed_mime(p).starts_with("image/");
        bool typed = dir ? action.directories : (image && action.image_files);
        bool named = false;
        const std::string name = std::filesystem::path(p).filename().string();
        for (gchar** pat = patterns; *pat; ++pat) {
            gchar* stripped = g_strstrip(g_strdup(*pat));
            if (*stripped && g_pattern_match_simple(stripped, name.c_str())) named = true;
            g_free(stripped);
        }
        all = all && typed && named;
    }
    g_strfreev(patterns);
    return all;
}

// The system's Python (a PATH lookup may find a slow wrapper first); empty
// when there is none.
inline std::string python3() {
    if (::access("/usr/bin/python3", X_OK) == 0) return "/usr/bin/python3";
    gchar* p = g_find_program_in_path("python3");
    std::string out = p ? p : "";
    g_free(p);
    return out;
}

// Runs the Nautilus extension script against stand-in Nautilus classes: the
// menu offered for `paths` (local files, folders by the file system), then
// the item labelled `label` activated, its program run to the end. Prints
// "offered" or "not offered"; the program's own output passes through.
inline constexpr std::string_view kNautilusDriver =
    R"(import importlib.util, os, subprocess, sys, types
class MenuItem:
    def __init__(self, name, label, icon=None, sensitive=True):
        self.name, self.label, self.handlers, self.submenu = name, label, [], None
    def connect(self, signal, handler, *args):
        self.handlers.append((handler, args))
    def set_submenu(self, menu):
        self.submenu = menu
class Menu:
    def __init__(self):
        self.items = []
    def append_item(self, item):
        self.items.append(item)
repo = types.ModuleType('gi.repository')
repo.Nautilus = types.SimpleNamespace(MenuItem=MenuItem, Menu=Menu, MenuProvider=object)
repo.GObject = types.SimpleNamespace(GObject=type('GObject', (), {}))
gi = types.ModuleType('gi')
gi.repository = repo
sys.modules['gi'], sys.modules['gi.repository'] = gi, repo
started = []
real_popen = subprocess.Popen
subprocess.Popen = lambda args: started.append(real_popen(args))
spec = importlib.util.spec_from_file_location('ext', sys.argv[1])
ext = importlib.util.module_from_spec(spec)
spec.loader.exec_module(ext)
class Location:
    def __init__(self, path):
        self.path = path
    def get_path(self):
        return self.path
class File:
    def __init__(self, path):
        self.path = path
    def get_mime_type(self):
        ext = os.path.splitext(self.path)[1].lower()
        return {'.jpg': 'image/jpeg', '.jpeg': 'image/jpeg', '.png': 'image/png'}.get(ext, 'application/octet-stream')
    def is_directory(self):
        return os.path.isdir(self.path)
    def get_location(self):
        return Location(self.path)
items = ext.ZintavelExtension().get_file_items([File(p) for p in sys.argv[3:]])
if not items:
    print('not offered')
    sys.exit(0)
print('offered', flush=True)
for item in items[0].submenu.items:
    if item.label != sys.argv[2]:
        continue
    for handler, args in item.handlers:
        handler(item, *args)
for p in started:
    sys.exit(p.wait())
sys.exit(3)
)";

}  // namespace zintavel::testing
