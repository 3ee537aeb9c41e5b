// The installed entry files read back by the parsers their file managers use
// (GKeyFile, GMarkup, the shell, Python) and by Debian's validators, with
// hostile preset names and a hostile program folder: every entry must start
// exactly the intended program with exactly the intended arguments.
#include <glib.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <map>
#include <string>
#include <vector>

#include "desktop/fm_integration.hpp"
#include "desktop/fm_templates.hpp"
#include "fm_test_env.hpp"
#include "json/record.hpp"
#include "storage/preset_store.hpp"

namespace zintavel {
namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kHostileNames = {
    "Fish & Chips <2x>", "Tom's",     "back\\slash",      "Ελληνικά 2", "$`;|*",
    "Line\nBreak",       "50% %F %N", "\"quoted\" $(id)", "a/b",        "&",
};

struct Outcome {
    int status = -1;
    std::string out, err;
};

Outcome run(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    Outcome r;
    gchar *out = nullptr, *err = nullptr;
    GError* error = nullptr;
    if (g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out,
                     &err, &r.status, &error)) {
        r.out = out;
        r.err = err;
    } else {
        r.err = error->message;
        g_error_free(error);
    }
    g_free(out);
    g_free(err);
    return r;
}

bool have(const char* program) {
    gchar* p = g_find_program_in_path(program);
    g_free(p);
    return p != nullptr;
}

void replace_all(std::string& s, std::string_view from, std::string_view to) {
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
}

// The "%" expansion the file managers apply to a command: %F becomes the
// quoted file, %% a percent sign.
std::string expand(const std::string& command, const std::string& file) {
    std::string out;
    for (size_t i = 0; i < command.size(); ++i) {
        if (command[i] == '%' && i + 1 < command.size()) {
            const char code = command[++i];
            if (code == '%') {
                out += '%';
            } else if (code == 'F') {
                gchar* q = g_shell_quote(file.c_str());
                out += q;
                g_free(q);
            }
            continue;
        }
        out += command[i];
    }
    return out;
}

std::vector<std::string> split_argv(const std::string& command) {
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

class FmValidate : public testing::FmRoot {
  protected:
    void SetUp() override {
        FmRoot::SetUp();
        bin_ = root_ / "bin it's \"q\" $HOME `id` (1) & <x> 100%F";
        // Each stub records its own name and arguments, NUL-terminated.
        const std::string stub =
            "#!/bin/sh\n"
            "{ printf '%s\\0' \"${0##*/}\"; for a in \"$@\"; do printf '%s\\0' \"$a\"; done; } "
            "> \"$ZV_RECORD\"\n";
        for (const char* name : {"zintavel", "zintavel-gtk"}) {
            write(bin_ / name, stub);
            fs::permissions(bin_ / name, fs::perms::owner_all);
        }
        exe_ = bin_ / "zintavel-gtk";
        record_ = root_ / "record";
        ::setenv("ZV_RECORD", record_.c_str(), 1);
        file_ = (root_ / "img it's $x `y`.jpg").string();
        storage::PresetStore store(root_ / "presets");
        for (const auto& name : kHostileNames) {
            Preset p;
            p.name = name;
            ASSERT_TRUE(store.save(p));
        }
        names_ = fm::get_preset_names(env());
        ASSERT_EQ(names_.size(), 9 + kHostileNames.size());
    }
    void TearDown() override {
        ::unsetenv("ZV_RECORD");
        FmRoot::TearDown();
    }

    std::vector<std::string> open_args() const { return {(bin_ / "zintavel-gtk").string(), file_}; }
    std::vector<std::string> preset_args(const std::string& name, bool exact) const {
        const std::string clean = fm::clean_name(name);
        return {(bin_ / "zintavel").string(), "process", "--preset",
                exact ? clean : fm::command_form(clean), file_};
    }
    // The recorded program name and arguments of the last stub run.
    std::vector<std::string> recorded() const {
        std::vector<std::string> out;
        const std::string text = read(record_);
        size_t start = 0;
        for (size_t nul = text.find('\0'); nul != std::string::npos;
             start = nul + 1, nul = text.find('\0', start))
            out.push_back(text.substr(start, nul - start));
        return out;
    }

    fs::path bin_, record_;
    std::string file_;
    std::vector<std::string> names_;
};

// One key file group's Exec, expanded and split as Nemo and KIO do.
std::vector<std::string> exec_argv(GKeyFile* kf, const char* group, const std::string& file) {
    gchar* exec = g_key_file_get_string(kf, group, "Exec", nullptr);
    if (!exec) return {};
    std::string e = exec;
    g_free(exec);
    return split_argv(expand(e, file));
}

TEST_F(FmValidate, NemoActionsStartTheIntendedCommand) {
    ASSERT_TRUE(FileManager(FileManager::Nemo).install(env()));
    std::map<std::string, std::vector<std::string>> by_label;
    for (const auto& entry : fs::directory_iterator(fm::nemo_action_dir(env()))) {
        SCOPED_TRACE(entry.path().string());
        GKeyFile* kf = g_key_file_new();
        ASSERT_TRUE(g_key_file_load_from_file(kf, entry.path().c_str(), G_KEY_FILE_NONE, nullptr));
        gsize groups = 0, keys = 0;
        g_strfreev(g_key_file_get_groups(kf, &groups));
        g_strfreev(g_key_file_get_keys(kf, "Nemo Action", &keys, nullptr));
        EXPECT_EQ(groups, 1u);
        EXPECT_EQ(keys, 7u);
        gchar* name = g_key_file_get_string(kf, "Nemo Action", "Name", nullptr);
        ASSERT_NE(name, nullptr);
        std::string label = name;
        g_free(name);
        std::string singles = label;
        replace_all(singles, "%%", "");
        EXPECT_EQ(singles.find('%'), std::string::npos);  // every percent sign doubled
        replace_all(label, "%%", "%");
        by_label[label] = exec_argv(kf, "Nemo Action", file_);
        g_key_file_free(kf);
    }
    EXPECT_EQ(by_label.size(), 1 + names_.size());
    EXPECT_EQ(by_label["Open in Zintavel..."], open_args());
    for (const auto& name : names_)
        EXPECT_EQ(by_label["Zintavel: " + fm::clean_name(name)], preset_args(name, false)) << name;
}

TEST_F(FmValidate, DolphinServiceMenu) {
    ASSERT_TRUE(FileManager(FileManager::Dolphin).install(env()));
    const fs::path path = FileManager(FileManager::Dolphin).main_entry_file(env());
    if (have("desktop-file-validate")) {
        Outcome r = run({"desktop-file-validate", path.string()});
        // A service menu is a KDE extension of the format; these findings are
        // about that, everything else is a fault.
        std::string rest;
        for (gchar** line = g_strsplit(r.out.c_str(), "\n", -1); line; line = nullptr) {
            for (gchar** l = line; *l; ++l) {
                const std::string s = *l;
                if (s.empty() ||
                    s.find("required key \"Name\" in group \"Desktop Entry\"") !=
                        std::string::npos ||
                    s.find("but the type is \"Service\"") != std::string::npos)
                    continue;
                rest += s + "\n";
            }
            g_strfreev(line);
        }
        EXPECT_EQ(rest, "");
    }
    GKeyFile* kf = g_key_file_new();
    ASSERT_TRUE(g_key_file_load_from_file(kf, path.c_str(), G_KEY_FILE_NONE, nullptr));
    gsize groups = 0;
    g_strfreev(g_key_file_get_groups(kf, &groups));
    EXPECT_EQ(groups, 2 + names_.size());
    EXPECT_EQ(exec_argv(kf, "Desktop Action Open", file_), open_args());
    for (size_t i = 0; i < names_.size(); ++i) {
        const std::string group = "Desktop Action Preset" + std::to_string(i);
        gchar* name = g_key_file_get_string(kf, group.c_str(), "Name", nullptr);
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name, fm::clean_name(names_[i]));
        g_free(name);
        EXPECT_EQ(exec_argv(kf, group.c_str(), file_), preset_args(names_[i], false));
    }
    g_key_file_free(kf);
}

struct UcaAction {
    std::string name, command;
};

void uca_start(GMarkupParseContext*, const gchar* element, const gchar**, const gchar**,
               gpointer data, GError**) {
    auto* actions = static_cast<std::vector<UcaAction>*>(data);
    if (std::string_view(element) == "action") actions->emplace_back();
}

void uca_text(GMarkupParseContext* ctx, const gchar* text, gsize len, gpointer data, GError**) {
    auto* actions = static_cast<std::vector<UcaAction>*>(data);
    const std::string_view element = g_markup_parse_context_get_element(ctx);
    if (actions->empty()) return;
    if (element == "name") actions->back().name.append(text, len);
    if (element == "command") actions->back().command.append(text, len);
}

TEST_F(FmValidate, ThunarActionsRunThroughTheShell) {
    ASSERT_TRUE(FileManager(FileManager::Thunar).install(env()));
    const fs::path path = FileManager(FileManager::Thunar).main_entry_file(env());
    if (have("xmllint")) {
        Outcome r = run({"xmllint", "--noout", path.string()});
        EXPECT_EQ(r.status, 0) << r.err;
    }
    std::vector<UcaAction> actions;
    const GMarkupParser parser{uca_start, nullptr, uca_text, nullptr, nullptr};
    GMarkupParseContext* ctx =
        g_markup_parse_context_new(&parser, GMarkupParseFlags(0), &actions, nullptr);
    const std::string text = read(path);
    ASSERT_TRUE(g_markup_parse_context_parse(ctx, text.data(), text.size(), nullptr));
    ASSERT_TRUE(g_markup_parse_context_end_parse(ctx, nullptr));
    g_markup_parse_context_free(ctx);
    ASSERT_EQ(actions.size(), 1 + names_.size());
    for (size_t i = 0; i < actions.size(); ++i) {
        SCOPED_TRACE(actions[i].command);
        fs::remove(record_);
        Outcome r = run({"/bin/sh", "-c", expand(actions[i].command, file_)});
        ASSERT_EQ(r.status, 0) << r.err;
        auto expected = i == 0 ? open_args() : preset_args(names_[i - 1], false);
        expected[0] = fs::path(expected[0]).filename().string();
        EXPECT_EQ(recorded(), expected);
        const std::string label =
            i == 0 ? "Open in Zintavel..." : "Zintavel: " + fm::clean_name(names_[i - 1]);
        EXPECT_EQ(actions[i].name, label);
    }
}

TEST_F(FmValidate, NautilusScriptRunsAgainstStubbedImports) {
    if (!have("python3")) GTEST_SKIP() << "python3 not installed";
    ASSERT_TRUE(FileManager(FileManager::Nautilus).install(env()));
    const fs::path script = FileManager(FileManager::Nautilus).main_entry_file(env());
    Outcome compiled = run({"python3", "-m", "py_compile", script.string()});
    ASSERT_EQ(compiled.status, 0) << compiled.err;

    const fs::path driver = root_ / "driver.py";
    write(driver, R"(import importlib.util, json, subprocess, sys, types
calls = []
subprocess.Popen = lambda args: calls.append(list(args))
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
class Base:
    pass
repo = types.ModuleType('gi.repository')
repo.Nautilus = types.SimpleNamespace(MenuItem=MenuItem, Menu=Menu, MenuProvider=Base)
repo.GObject = types.SimpleNamespace(GObject=type('GObject', (), {}))
gi = types.ModuleType('gi')
gi.repository = repo
sys.modules['gi'], sys.modules['gi.repository'] = gi, repo
spec = importlib.util.spec_from_file_location('ext', sys.argv[1])
ext = importlib.util.module_from_spec(spec)
spec.loader.exec_module(ext)
class Location:
    def __init__(self, path):
        self.path = path
    def get_path(self):
        return self.path
class File:
    def __init__(self, mime, location):
        self.mime, self.location = mime, location
    def get_mime_type(self):
        return self.mime
    def is_directory(self):
        return False
    def get_location(self):
        return self.location
# A local image, a remote one without a path, an item without a location.
files = [File('image/png', Location(sys.argv[2])), File('image/jpeg', Location(None)),
         File('text/plain', None)]
assert ext.ZintavelExtension().get_file_items([File('text/plain', None)]) == []
top = ext.ZintavelExtension().get_file_items(files)[0]
out = []
for item in top.submenu.items:
    for handler, args in item.handlers:
        calls.clear()
        handler(item, *args)
        out.append([item.label] + calls[0])
with open(sys.argv[3], 'w', encoding='utf-8') as f:
    json.dump(out, f, ensure_ascii=False)
)");
    const fs::path result = root_ / "calls.json";
    Outcome r = run({"python3", driver.string(), script.string(), file_, result.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    auto calls = json::from_str<std::vector<std::vector<std::string>>>(read(result));
    ASSERT_TRUE(calls) << calls.error().text();
    ASSERT_EQ(calls->size(), 1 + names_.size());
    auto open = open_args();
    open.insert(open.begin(), "Open in Zintavel...");
    EXPECT_EQ((*calls)[0], open);
    for (size_t i = 0; i < names_.size(); ++i) {
        auto expected = preset_args(names_[i], true);
        expected.insert(expected.begin(), fm::clean_name(names_[i]));
        EXPECT_EQ((*calls)[i + 1], expected);
    }
}

}  // namespace
}  // namespace zintavel
