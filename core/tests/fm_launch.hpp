// The file managers' own ways of starting an installed context-menu entry on
// selected paths, written from each program's rules (none of them is
// installed here): the desktop-entry launch GLib and KIO do, Nemo's action
// tokens, Thunar's command through /bin/sh, and the Nautilus extension run
// against stand-in Nautilus classes. Also the readers that find each entry's
// command by its menu label, and a spawn that reports what the child said.
#pragma once

#include <gio/gio.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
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

// A desktop entry's Exec (already read from its key file) as GLib's launcher
// runs it, and as the Desktop Entry rules KIO follows say: %f %F %u %U become
// the shell-quoted paths or URIs, %% a percent sign, every other field code
// nothing; the result is split by the shell's quoting rules, no shell runs.
inline std::vector<std::string> desktop_exec_argv(const std::string& exec,
                                                  const std::vector<std::string>& paths) {
    std::string line;
    for (size_t i = 0; i < exec.size(); ++i) {
        if (exec[i] != '%' || i + 1 == exec.size()) {
            line += exec[i];
            continue;
        }
        const char code = exec[++i];
        const bool many = code == 'F' || code == 'U';
        if (code == '%') line += '%';
        if (code == 'f' || code == 'F' || code == 'u' || code == 'U') {
            for (size_t p = 0; p < paths.size() && (many || p == 0); ++p) {
                if (p) line += ' ';
                line += shell_quote(code == 'u' || code == 'U' ? file_uri(paths[p]) : paths[p]);
            }
        }
    }
    return shell_split(line);
}

// Nemo's backslash escape of a path for an Exec without a Quote key:
// space, tab, quotes, backslash and '#' get a backslash, a line break is
// put in single quotes.
inline std::string nemo_escape(const std::string& path) {
    std::string out;
    for (char c : path) {
        if (c == '\n') {
            out += "'\n'";
            continue;
        }
        if (std::string_view(" \t'\"\\#").find(c) != std::string_view::npos) out += '\\';
        out += c;
    }
    return out;
}

// A Nemo action's Exec as Nemo runs it: from the start, the first '%' must
// begin one of Nemo's tokens or expansion stops there; %F is each escaped
// path (space-separated), %U each URI, %% a percent sign, the other tokens
// (%P %R %f %p %N %D %e %X) a text of their own; the search goes on after
// what was put in. The line is then split by the shell's quoting rules.
inline std::vector<std::string> nemo_exec_argv(const std::string& exec,
                                               const std::vector<std::string>& paths) {
    std::string line = exec;
    size_t from = 0;
    while (true) {
        const size_t at = line.find('%', from);
        if (at == std::string::npos || at + 1 >= line.size()) break;
        const char code = line[at + 1];
        std::string put;
        if (code == 'F' || code == 'U') {
            for (size_t p = 0; p < paths.size(); ++p) {
                if (p) put += ' ';
                put += code == 'F' ? nemo_escape(paths[p]) : file_uri(paths[p]);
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

// Label -> Exec of each key file group that has both, as GKeyFile reads them
// (the Nemo actions of a folder, or the actions of one service menu).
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

inline std::map<std::string, std::string> nemo_entries(const std::filesystem::path& dir) {
    std::map<std::string, std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().extension() == ".nemo_action") add_key_file_entries(e.path(), out);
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
