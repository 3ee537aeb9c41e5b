// The installed entry files read back by the parsers their file managers use
// (GKeyFile, GMarkup, Python) and by Debian's validators, then started the
// way each file manager starts them (fm_launch.hpp) on hostile file names
// and a folder, with hostile preset names and a hostile program folder:
// every entry must be offered for that selection and start exactly the
// intended program with exactly the intended arguments, the preset named as
// stored.
#include <glib.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <map>
#include <string>
#include <vector>

#include "desktop/fm_integration.hpp"
#include "desktop/fm_templates.hpp"
#include "fm_launch.hpp"
#include "fm_test_env.hpp"
#include "storage/preset_store.hpp"

namespace zintavel {
namespace {

namespace fs = std::filesystem;
using testing::launch;

const std::vector<std::string> kHostileNames = {
    "Fish & Chips <2x>",
    "Tom's",
    "back\\slash",
    "Ελληνικά 2",
    "$`;|*",
    "Line\nBreak",
    "50% %F %N",
    "%%",
    "\"quoted\" $(id)",
    "a/b",
    "&",
    "Half 50% off: web's",
    "-starts-with-dash",
    "--help",
    "`touch pwned`",
    "$(touch pwned)",
    "cr\rtab\t",
    "# not a comment; x",
};

// Camera names in capitals, shell and field-code syntax, a leading dash, a
// line break, bytes that are not UTF-8, and a folder.
const std::vector<std::string> kHostileFiles = {
    "img it's $x `y`.jpg", "IMG_0001.JPG",        "\"quo\"te.png",       "$(touch pwned).png",
    "`touch pwned`.PNG",   "semi;colon & |.jpeg", "50% %F %f %%.png",    "Ελληνικά φωτό.png",
    "-leading-dash.png",   "new\nline.png",       "tab\there #hash.png", "back\\slash.png",
    "caf\xe9.png",
};
constexpr std::string_view kHostileFolder = "Album 'x' $(y) %F";

bool have(const char* program) {
    gchar* p = g_find_program_in_path(program);
    g_free(p);
    return p != nullptr;
}

class FmValidate : public testing::FmRoot {
  protected:
    void SetUp() override {
        FmRoot::SetUp();
        bin_ = root_ / "bin it's \"q\" $HOME `id` (1) & <x> a=b 100%F";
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
        storage::PresetStore store(root_ / "presets");
        for (const auto& name : kHostileNames) {
            Preset p;
            p.name = name;
            ASSERT_TRUE(store.save(p));
        }
        names_ = fm::get_preset_names(env());
        ASSERT_EQ(names_.size(), 9 + kHostileNames.size());
        for (const auto& name : kHostileFiles) {
            write(root_ / "sel" / name, "x");
            selection_.push_back((root_ / "sel" / name).string());
        }
        fs::create_directories(root_ / "sel" / kHostileFolder);
        selection_.push_back((root_ / "sel" / kHostileFolder).string());
    }

    // What the open entry, or the entry of one preset, must start.
    std::vector<std::string> expected(const std::string* preset) const {
        std::vector<std::string> out{preset ? "zintavel" : "zintavel-gtk"};
        if (preset) out.insert(out.end(), {"process", "--preset=" + *preset});
        out.insert(out.end(), selection_.begin(), selection_.end());
        return out;
    }
    // The program name and arguments the started stub recorded.
    std::vector<std::string> started(const std::vector<std::string>& argv) const {
        fs::remove(record_);
        const auto r = launch(argv, {{"ZV_RECORD", record_.string()}}, root_.string());
        EXPECT_EQ(r.status, 0) << r.err;
        std::vector<std::string> out;
        const std::string text = read(record_);
        size_t start = 0;
        for (size_t nul = text.find('\0'); nul != std::string::npos;
             start = nul + 1, nul = text.find('\0', start))
            out.push_back(text.substr(start, nul - start));
        // No name ran a command of its own.
        EXPECT_FALSE(fs::exists(root_ / "pwned"));
        return out;
    }
    // Each offered preset by the label its entry shows.
    std::map<std::string, std::string> by_label(std::string_view prefix) const {
        std::map<std::string, std::string> out;
        for (const auto& n : names_)
            out[std::string(prefix) + fm::clean_name(n)] = n;
        return out;
    }

    fs::path bin_, record_;
    std::vector<std::string> names_, selection_;
};

TEST_F(FmValidate, NemoActionsStartTheIntendedCommand) {
    ASSERT_TRUE(FileManager(FileManager::Nemo).install(env()));
    const fs::path dir = fm::nemo_action_dir(env());
    for (const auto& entry : fs::directory_iterator(dir)) {
        SCOPED_TRACE(entry.path().string());
        GKeyFile* kf = g_key_file_new();
        ASSERT_TRUE(g_key_file_load_from_file(kf, entry.path().c_str(), G_KEY_FILE_NONE, nullptr));
        gsize groups = 0, keys = 0;
        g_strfreev(g_key_file_get_groups(kf, &groups));
        g_strfreev(g_key_file_get_keys(kf, "Nemo Action", &keys, nullptr));
        g_key_file_free(kf);
        EXPECT_EQ(groups, 1u);
        EXPECT_EQ(keys, 8u);
        EXPECT_TRUE(testing::nemo_offers(entry.path(), selection_));
        EXPECT_FALSE(testing::nemo_offers(entry.path(), {(root_ / "notes.txt").string()}));
    }
    std::map<std::string, testing::NemoAction> entries;
    for (const auto& [label, action] : testing::nemo_entries(dir))
        entries[testing::nemo_label(label)] = action;
    const auto presets = by_label("Zintavel: ");
    ASSERT_EQ(entries.size(), 1 + presets.size());
    // Whatever byte Nemo's own escaping would leave after a line break: a
    // NUL would cut the name there, a space would make its rest a name of
    // its own in Nemo's working folder.
    for (const char stray : {' ', '\0'}) {
        SCOPED_TRACE(stray ? "stray space" : "stray NUL");
        EXPECT_EQ(
            started(testing::nemo_exec_argv(entries["Open in Zintavel..."], selection_, stray)),
            expected(nullptr));
        for (const auto& [label, name] : presets) {
            SCOPED_TRACE(name);
            EXPECT_EQ(started(testing::nemo_exec_argv(entries[label], selection_, stray)),
                      expected(&name));
        }
    }
}

TEST_F(FmValidate, DolphinServiceMenu) {
    ASSERT_TRUE(FileManager(FileManager::Dolphin).install(env()));
    const fs::path path = FileManager(FileManager::Dolphin).main_entry_file(env());
    if (have("desktop-file-validate")) {
        auto r = launch({"/usr/bin/env", "desktop-file-validate", path.string()});
        // A service menu is a KDE extension of the format; these findings are
        // about that, everything else is a fault.
        std::string rest;
        gchar** lines = g_strsplit(r.out.c_str(), "\n", -1);
        for (gchar** l = lines; *l; ++l) {
            const std::string s = *l;
            if (s.empty() ||
                s.find("required key \"Name\" in group \"Desktop Entry\"") != std::string::npos ||
                s.find("but the type is \"Service\"") != std::string::npos)
                continue;
            rest += s + "\n";
        }
        g_strfreev(lines);
        EXPECT_EQ(rest, "");
    }
    std::map<std::string, std::string> entries;
    testing::add_key_file_entries(path, entries);
    const auto presets = by_label("");
    ASSERT_EQ(entries.size(), 1 + presets.size());
    const auto dolphin = [&](const std::string& label) {
        auto argv = testing::kio_exec_argv(entries[label], selection_);
        EXPECT_TRUE(argv) << argv.error();
        return argv ? started(*argv) : std::vector<std::string>{};
    };
    EXPECT_EQ(dolphin("Open in Zintavel..."), expected(nullptr));
    for (const auto& [label, name] : presets) {
        SCOPED_TRACE(name);
        EXPECT_EQ(dolphin(label), expected(&name));
    }
}

TEST_F(FmValidate, ThunarActionsRunThroughTheShell) {
    ASSERT_TRUE(FileManager(FileManager::Thunar).install(env()));
    const fs::path path = FileManager(FileManager::Thunar).main_entry_file(env());
    if (have("xmllint")) {
        auto r = launch({"/usr/bin/env", "xmllint", "--noout", path.string()});
        EXPECT_EQ(r.status, 0) << r.err;
    }
    const auto actions = testing::uca_entries(read(path));
    const auto presets = by_label("Zintavel: ");
    ASSERT_EQ(actions.size(), 1 + presets.size());
    for (const auto& action : actions) {
        SCOPED_TRACE(action.name);
        EXPECT_TRUE(testing::thunar_offers(action, selection_));
        EXPECT_TRUE(testing::thunar_offers(action, {(root_ / "sel" / "IMG_0001.JPG").string()}));
        EXPECT_FALSE(testing::thunar_offers(action, {(root_ / "notes.txt").string()}));
        const auto argv = testing::thunar_argv(action.command, selection_);
        if (action.name == "Open in Zintavel...") {
            EXPECT_EQ(started(argv), expected(nullptr));
        } else {
            ASSERT_TRUE(presets.contains(action.name));
            EXPECT_EQ(started(argv), expected(&presets.at(action.name)));
        }
    }
}

TEST_F(FmValidate, NautilusScriptRunsAgainstStandInClasses) {
    const std::string python = testing::python3();
    if (python.empty()) GTEST_SKIP() << "python3 not installed";
    ASSERT_TRUE(FileManager(FileManager::Nautilus).install(env()));
    const fs::path script = FileManager(FileManager::Nautilus).main_entry_file(env());
    auto compiled = launch({python, "-m", "py_compile", script.string()});
    ASSERT_EQ(compiled.status, 0) << compiled.err;
    const fs::path driver = root_ / "driver.py";
    write(driver, std::string(testing::kNautilusDriver));
    const auto run = [&](const std::string& label, const std::vector<std::string>& paths) {
        std::vector<std::string> argv{python, driver.string(), script.string(), label};
        argv.insert(argv.end(), paths.begin(), paths.end());
        return started(argv);
    };
    fs::remove(record_);
    auto none =
        launch({python, driver.string(), script.string(), "x", (root_ / "notes.txt").string()});
    EXPECT_EQ(none.out, "not offered\n") << none.err;
    EXPECT_EQ(run("Open in Zintavel...", selection_), expected(nullptr));
    for (const auto& [label, name] : by_label("")) {
        SCOPED_TRACE(name);
        EXPECT_EQ(run(label, selection_), expected(&name));
    }
}

}  // namespace
}  // namespace zintavel
