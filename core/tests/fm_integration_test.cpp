// Where the file-manager entries go, which commands and presets they carry,
// and their install, test and removal on a private home folder.
#include "desktop/fm_integration.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "desktop/fm_templates.hpp"
#include "desktop/fm_thunar.hpp"
#include "fm_test_env.hpp"
#include "records/preset.hpp"
#include "storage/preset_store.hpp"

namespace zintavel {
namespace {

namespace fs = std::filesystem;
using testing::FmRoot;

// Presets are saved into root_/presets through PresetStore. inputs() gathers both program commands
// and the offered preset names from the same env() that install uses.
class FmIntegration : public FmRoot {
  protected:
    // custom=false saves a preset that OfferedPresetNames shows is left out of the offered names.
    void save_preset(const std::string& name, bool custom = true) {
        Preset p;
        p.name = name;
        p.is_custom = custom;
        ASSERT_TRUE(storage::PresetStore(root_ / "presets").save(p));
    }
    // Built on every call, so it reflects the presets saved or removed since.
    fm::EntryInputs inputs() const {
        return {fm::zintavel_gtk_bin(env()), fm::zintavel_cli_bin(env()),
                fm::get_preset_names(env())};
    }
};

// Each entry folder sits under HOME until XDG_DATA_HOME or XDG_CONFIG_HOME is set.
TEST_F(FmIntegration, EntryFoldersFollowTheEnvironment) {
    vars_["HOME"] = "/home/u";
    EXPECT_EQ(fm::nautilus_extension_dir(env()), "/home/u/.local/share/nautilus-python/extensions");
    EXPECT_EQ(fm::nemo_action_dir(env()), "/home/u/.local/share/nemo/actions");
    EXPECT_EQ(fm::thunar_action_dir(env()), "/home/u/.config/Thunar");
    EXPECT_EQ(fm::dolphin_service_dir(env()), "/home/u/.local/share/kio/servicemenus");

    // A relative XDG_DATA_HOME is still used as given, while Thunar follows XDG_CONFIG_HOME
    // instead.
    vars_["XDG_DATA_HOME"] = "rel/data";
    vars_["XDG_CONFIG_HOME"] = "/c";
    EXPECT_EQ(fm::nemo_action_dir(env()), "rel/data/nemo/actions");
    EXPECT_EQ(fm::dolphin_service_dir(env()), "rel/data/kio/servicemenus");
    EXPECT_EQ(fm::thunar_action_dir(env()), "/c/Thunar");

    // Without variables the home folder comes from user_home_. Without that either, the config
    // home falls under /tmp.
    vars_.clear();
    user_home_ = "/users/db";
    EXPECT_EQ(fm::data_home(env()), "/users/db/.local/share");
    user_home_.reset();
    EXPECT_EQ(fm::config_home(env()), "/tmp/.config");
}

TEST_F(FmIntegration, ProgramCommands) {
    // No program path: bare names.
    EXPECT_EQ(fm::zintavel_cli_bin(env()), "zintavel");
    EXPECT_EQ(fm::zintavel_gtk_bin(env()), "zintavel-gtk");

    // Neither program beside the running one.
    exe_ = root_ / "bin" / "zintavel-gtk.real";
    write(*exe_, "");
    EXPECT_EQ(fm::zintavel_cli_bin(env()), "zintavel");
    EXPECT_EQ(fm::zintavel_gtk_bin(env()), exe_->string());

    // Both beside it.
    write(root_ / "bin" / "zintavel", "");
    write(root_ / "bin" / "zintavel-gtk", "");
    EXPECT_EQ(fm::zintavel_cli_bin(env()), (root_ / "bin" / "zintavel").string());
    EXPECT_EQ(fm::zintavel_gtk_bin(env()), (root_ / "bin" / "zintavel-gtk").string());

    // APPIMAGE takes precedence over the files beside the program, and both commands become the
    // AppImage.
    vars_["APPIMAGE"] = "/apps/Zintavel.AppImage";
    EXPECT_EQ(fm::zintavel_cli_bin(env()), "/apps/Zintavel.AppImage");
    EXPECT_EQ(fm::zintavel_gtk_bin(env()), "/apps/Zintavel.AppImage");
}

// The built-ins come first in their own order. Custom names follow sorted (Alpha before Zeta
// though saved later), without one that repeats a built-in name and without non-custom presets.
TEST_F(FmIntegration, OfferedPresetNames) {
    std::vector<std::string> builtins;
    for (const auto& p : Preset::all_builtins())
        builtins.push_back(p.name);
    EXPECT_EQ(fm::get_preset_names(env()), builtins);

    save_preset("Zeta");
    save_preset("Alpha");
    save_preset("Blog Photos");    // repeats a built-in name
    save_preset("Shared", false);  // not a user preset
    auto expected = builtins;
    expected.push_back("Alpha");
    expected.push_back("Zeta");
    EXPECT_EQ(fm::get_preset_names(env()), expected);

    // A presets folder that cannot be listed leaves the built-in ones.
    fs::remove_all(root_ / "presets");
    write(root_ / "presets", "not a folder");
    EXPECT_EQ(fm::get_preset_names(env()), builtins);
}

// A foreign file in each entry folder must survive install and uninstall. An install repeated over
// itself must give the same contents as the generators.
TEST_F(FmIntegration, InstallTestAndRemoveEachFileManager) {
    save_preset("My Own");
    for (FileManager fm : FileManager::all()) {
        SCOPED_TRACE(fm.name());
        const fs::path dir = fm.entry_dir(env());
        const fs::path other = dir / "someone-else.txt";
        write(other, "keep");
        EXPECT_FALSE(fm.is_installed(env()));
        ASSERT_TRUE(fm.uninstall(env()));  // nothing installed: no error

        ASSERT_TRUE(fm.install(env()));
        ASSERT_TRUE(fm.install(env()));  // again: replaces
        EXPECT_TRUE(fm.is_installed(env()));
        const fs::path main = fm.main_entry_file(env());
        const auto in = inputs();
        switch (fm) {
            case FileManager::Nautilus:
                EXPECT_EQ(read(main), fm::nautilus_extension(in));
                break;
            case FileManager::Nemo: {
                EXPECT_EQ(read(main), fm::nemo_open_action(in));
                const auto names = fm::nemo_preset_file_names(in);
                // Ten names means the built-ins plus "My Own" at index 9. With ten entries the
                // index has one digit, so the file is "9-my-own".
                ASSERT_EQ(names.size(), 10u);
                EXPECT_EQ(read(dir / names[9]), fm::nemo_preset_action(in, "My Own"));
                EXPECT_TRUE(fs::exists(dir / "zintavel-preset-9-my-own.nemo_action"));
                break;
            }
            case FileManager::Thunar:
                EXPECT_EQ(main, home() / ".config" / "Thunar" / "uca.xml");
                EXPECT_EQ(read(main), fm::thunar_actions_xml(in));
                break;
            case FileManager::Dolphin: {
                EXPECT_EQ(read(main), fm::dolphin_service_menu(in));
                struct stat st;
                ASSERT_EQ(::stat(main.c_str(), &st), 0);
                // The Dolphin menu must be executable by its owner.
                EXPECT_TRUE(st.st_mode & S_IXUSR);
                break;
            }
        }
        size_t entries = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir))
            ++entries;
        // Our files, the other file, and no temporary file left behind.
        EXPECT_EQ(entries, fm == FileManager::Nemo ? 12u : 2u);

        ASSERT_TRUE(fm.uninstall(env()));
        EXPECT_FALSE(fm.is_installed(env()));
        EXPECT_EQ(read(other), "keep");
        ASSERT_TRUE(fm.uninstall(env()));
    }
}

// Uninstall takes any "zintavel-preset-" file with the .nemo_action suffix, even one for no
// current preset, but keeps other suffixes and other actions.
TEST_F(FmIntegration, NemoUninstallTakesStalePresetFilesOnly) {
    const fs::path dir = fm::nemo_action_dir(env());
    write(dir / "zintavel-preset-deleted-long-ago.nemo_action", "[Nemo Action]\n");
    write(dir / "zintavel-preset-notes.txt", "mine");
    write(dir / "other.nemo_action", "[Nemo Action]\n");
    ASSERT_TRUE(FileManager(FileManager::Nemo).install(env()));
    ASSERT_TRUE(FileManager(FileManager::Nemo).uninstall(env()));
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir))
        left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"other.nemo_action", "zintavel-preset-notes.txt"}));
}

// Guards that reinstalling drops the entry of a preset deleted since, which
// would fail when chosen, and nothing else of the folder.
TEST_F(FmIntegration, NemoReinstallDropsEntriesOfDeletedPresets) {
    // With two saved, there are eleven presets, so indices take two digits: "Gone Soon" is 09 and
    // "Stays" is 10.
    save_preset("Gone Soon");
    save_preset("Stays");
    const FileManager nemo(FileManager::Nemo);
    ASSERT_TRUE(nemo.install(env()));
    const fs::path dir = fm::nemo_action_dir(env());
    ASSERT_TRUE(fs::exists(dir / "zintavel-preset-09-gone-soon.nemo_action"));
    write(dir / "zintavel-preset-notes.txt", "mine");
    // Named as an earlier install named its files, without their places.
    write(dir / "zintavel-preset-stays.nemo_action", "[Nemo Action]\n");
    write(dir / "other.nemo_action", "[Nemo Action]\n");
    // After the removal ten remain, so "Stays" moves to index 9 with one digit, and both its old
    // file and the unindexed one must go.
    ASSERT_TRUE(storage::PresetStore(root_ / "presets").remove("Gone Soon"));
    ASSERT_TRUE(nemo.install(env()));
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir))
        left.push_back(e.path().filename().string());
    auto expected = fm::nemo_preset_file_names(inputs());
    expected.insert(expected.end(), {"other.nemo_action", "zintavel-open.nemo_action",
                                     "zintavel-preset-notes.txt"});
    std::sort(left.begin(), left.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(left, expected);
    EXPECT_TRUE(fs::exists(dir / "zintavel-preset-9-stays.nemo_action"));
}

// Only the index keeps "blog photos" and the built-in "Blog Photos" apart, and the slash in
// "Web/Print" becomes a dash in the file name.
TEST_F(FmIntegration, NemoSlugsNeverEscapeOrCollide) {
    save_preset("blog photos");  // same slug as the built-in "Blog Photos"
    // A slash in a name: the store keeps it as "_", the entry file must not
    // point into a folder.
    save_preset("Web/Print");
    ASSERT_TRUE(FileManager(FileManager::Nemo).install(env()));
    const fs::path dir = fm::nemo_action_dir(env());
    const auto names = inputs().preset_names;
    const auto files = fm::nemo_preset_file_names(inputs());
    ASSERT_EQ(names.size(), 11u);
    // It relies on nemo_preset_file_names giving one file per name, in the same order as
    // preset_names.
    const auto file_of = [&](std::string_view name) {
        return dir / files[std::find(names.begin(), names.end(), name) - names.begin()];
    };
    const std::string web = file_of("Web/Print").filename().string();
    EXPECT_TRUE(web.ends_with("-web-print.nemo_action")) << web;
    EXPECT_TRUE(fs::exists(dir / web));
    EXPECT_EQ(read(file_of("blog photos")), fm::nemo_preset_action(inputs(), "blog photos"));
    EXPECT_EQ(read(dir / "zintavel-preset-00-blog-photos.nemo_action"),
              fm::nemo_preset_action(inputs(), "Blog Photos"));
}

// Guards that a service menu written before the ids were padded (Preset10
// sorting before Preset2) counts as installed and is replaced whole, then
// removed.
TEST_F(FmIntegration, DolphinMenuOfAnEarlierInstallIsReplacedAndRemoved) {
    save_preset("Extra One");
    save_preset("Extra Two");
    const FileManager dolphin(FileManager::Dolphin);
    const fs::path main = dolphin.main_entry_file(env());
    // The earlier menu lists eleven unpadded ids, Preset0 to Preset10, with commands under /old.
    // Eleven is the nine built-ins plus the two saved presets.
    std::string earlier =
        "[Desktop Entry]\nType=Service\nX-KDE-ServiceTypes=KonqPopupMenu/Plugin\n"
        "MimeType=image/png;inode/directory;\nActions=Open";
    for (int i = 0; i < 11; ++i)
        earlier += ";Preset" + std::to_string(i);
    earlier += "\n\n[Desktop Action Open]\nName=Open in Zintavel...\nExec=/old/zintavel-gtk %F\n";
    for (int i = 0; i < 11; ++i)
        earlier += "\n[Desktop Action Preset" + std::to_string(i) +
                   "]\nName=P\nExec=/old/zintavel process --preset=P %F\n";
    write(main, earlier);
    EXPECT_TRUE(dolphin.is_installed(env()));
    ASSERT_TRUE(dolphin.install(env()));
    const std::string now = read(main);
    // The replacement equals the current generator output exactly: ids padded to two digits so
    // they sort as numbers, and no old command left.
    EXPECT_EQ(now, fm::dolphin_service_menu(inputs()));
    EXPECT_NE(now.find(";Preset09;Preset10\n"), std::string::npos);
    EXPECT_EQ(now.find("/old/"), std::string::npos);
    ASSERT_TRUE(dolphin.uninstall(env()));
    EXPECT_FALSE(fs::exists(main));
}

TEST_F(FmIntegration, InstallFailsWhenTheFolderCannotBeMade) {
    // XDG_DATA_HOME names a regular file, so no entry folder can be made under it. Thunar is left
    // out because its folder follows the config home.
    vars_["XDG_DATA_HOME"] = (root_ / "file").string();
    write(root_ / "file", "x");
    for (FileManager fm : {FileManager::Nautilus, FileManager::Nemo, FileManager::Dolphin}) {
        auto r = fm.install(env());
        ASSERT_FALSE(r);
        EXPECT_TRUE(r.error().is<ZintavelError::Io>());
        EXPECT_FALSE(fm.is_installed(env()));
    }
}

class FmThunar : public FmRoot {
  protected:
    // The per-user Thunar actions file under the fake home.
    fs::path user() const { return home() / ".config" / "Thunar" / "uca.xml"; }
    FileManager thunar{FileManager::Thunar};
};

TEST_F(FmThunar, UserActionsStayUntouched) {
    const std::string mine =
        "<?xml encoding=\"UTF-8\" version=\"1.0\"?>\n"
        "<actions>\n"
        "<action>\n\t<icon>utilities-terminal</icon>\n\t<name>Open Terminal Here</name>\n"
        "\t<unique-id>1566834580557034-1</unique-id>\n"
        "\t<command>exo-open --working-directory %f --launch TerminalEmulator</command>\n"
        "\t<description>Example &amp; more</description>\n\t<patterns>*</patterns>\n"
        "\t<startup-notify/>\n\t<directories/>\n</action>\n"
        "</actions>\n";
    write(user(), mine);
    ASSERT_TRUE(thunar.install(env()));
    const std::string merged = read(user());
    // Dropping the last 11 characters removes the closing "</actions>" and its newline. The user's
    // actions must stay in front of ours.
    EXPECT_TRUE(merged.starts_with(mine.substr(0, mine.size() - 11)));
    EXPECT_TRUE(thunar.is_installed(env()));
    ASSERT_TRUE(thunar.install(env()));
    // A second install must reproduce the merged file byte for byte, and uninstall must restore
    // the user's text exactly.
    EXPECT_EQ(read(user()), merged);
    ASSERT_TRUE(thunar.uninstall(env()));
    EXPECT_EQ(read(user()), mine);
    EXPECT_FALSE(thunar.is_installed(env()));
}

// Guards that the user copy install makes of the system default, or of an
// empty list, goes again on uninstall, while a file of the user's stays.
TEST_F(FmThunar, StartsFromTheSystemDefaultFileAndTakesItsCopyAway) {
    const std::string system =
        "<?xml encoding=\"UTF-8\" version=\"1.0\"?>\n<actions>\n<action><name>Find</name>"
        "<unique-id>1-1</unique-id><command>catfish %f</command></action>\n</actions>\n";
    // Each pass relies on the previous uninstall having deleted the user copy, which the assertion
    // below checks before installing.
    for (const bool with_system : {true, false}) {
        SCOPED_TRACE(with_system ? "system default" : "no default");
        fs::remove_all(root_ / "etc");
        if (with_system) write(root_ / "etc" / "Thunar" / "uca.xml", system);
        EXPECT_FALSE(thunar.is_installed(env()));
        ASSERT_FALSE(fs::exists(user()));
        ASSERT_TRUE(thunar.install(env()));
        const std::string merged = read(user());
        if (with_system) {
            EXPECT_TRUE(
                merged.starts_with("<?xml encoding=\"UTF-8\" version=\"1.0\"?>\n<actions>\n"
                                   "<action><name>Find</name>"));
        }
        EXPECT_NE(merged.find("<unique-id>zintavel-open</unique-id>"), std::string::npos);
        ASSERT_TRUE(thunar.uninstall(env()));
        EXPECT_FALSE(fs::exists(user()));
        if (with_system) {
            EXPECT_EQ(read(root_ / "etc" / "Thunar" / "uca.xml"), system);
        }
    }
    // The user's own copy of the default, with an action added since.
    write(root_ / "etc" / "Thunar" / "uca.xml", system);
    write(user(), system);
    ASSERT_TRUE(thunar.install(env()));
    std::string mine = read(user());
    mine.insert(mine.find("</actions>"), "<action><name>Mine</name></action>\n");
    write(user(), mine);
    ASSERT_TRUE(thunar.uninstall(env()));
    EXPECT_EQ(read(user()),
              "<?xml encoding=\"UTF-8\" version=\"1.0\"?>\n<actions>\n"
              "<action><name>Find</name><unique-id>1-1</unique-id><command>catfish "
              "%f</command></action>\n<action><name>Mine</name></action>\n"
              "</actions>\n");
}

// Guards that a uca.xml kept as a symbolic link (as dotfile managers keep it)
// stays a link: install and uninstall replace the file it leads to,
// atomically, and the user's text comes back byte for byte.
TEST_F(FmThunar, SymlinkedActionsFileIsWrittenThrough) {
    const std::string mine =
        "<?xml version=\"1.0\"?>\n<actions>\n  <action><name>Mine</name>"
        "<unique-id>7</unique-id></action>\n</actions>\n";
    const fs::path dotfiles = root_ / "dotfiles" / "thunar";
    write(dotfiles / "uca.xml", mine);
    fs::create_directories(user().parent_path());
    // A relative link to a relative link: the chain is followed to its end.
    fs::create_symlink("thunar/uca.xml", root_ / "dotfiles" / "link.xml");
    fs::create_symlink("../../../dotfiles/link.xml", user());
    // Returns 0 when stat fails, so a missing file never matches a real inode.
    const auto inode = [](const fs::path& p) {
        struct stat st;
        return ::stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
    };
    const auto before = inode(dotfiles / "uca.xml");
    ASSERT_TRUE(thunar.install(env()));
    EXPECT_TRUE(fs::is_symlink(user()));
    EXPECT_TRUE(fs::is_symlink(root_ / "dotfiles" / "link.xml"));
    EXPECT_TRUE(thunar.is_installed(env()));
    const std::string merged = read(dotfiles / "uca.xml");
    EXPECT_TRUE(merged.starts_with(mine.substr(0, mine.size() - 11)));
    EXPECT_NE(merged.find("<unique-id>zintavel-open</unique-id>"), std::string::npos);
    // Replaced by a rename, not rewritten in place; no temporary file left.
    EXPECT_NE(inode(dotfiles / "uca.xml"), before);
    // Only uca.xml is left in the target folder, so no temporary file from the rename remains.
    EXPECT_EQ(std::distance(fs::directory_iterator(dotfiles), fs::directory_iterator()), 1);
    ASSERT_TRUE(thunar.uninstall(env()));
    EXPECT_TRUE(fs::is_symlink(user()));
    EXPECT_EQ(read(dotfiles / "uca.xml"), mine);
    EXPECT_FALSE(thunar.is_installed(env()));

    // A link to nothing yet: install creates the file it names, and
    // uninstall keeps the link even though what is left is the default.
    fs::remove(dotfiles / "uca.xml");
    ASSERT_TRUE(thunar.install(env()));
    EXPECT_TRUE(fs::is_symlink(user()));
    EXPECT_TRUE(thunar.is_installed(env()));
    ASSERT_TRUE(thunar.uninstall(env()));
    EXPECT_TRUE(fs::is_symlink(user()));
    EXPECT_EQ(read(dotfiles / "uca.xml"), std::string(fm::kEmptyUca));
}

TEST_F(FmThunar, UnreadableUserFileIsRefusedNotReplaced) {
    // An unclosed action, a different root element and text that is not XML. Install and uninstall
    // must both fail and leave each file untouched.
    for (const std::string bad : {"<actions><action></actions>", "<menu/>", "garbage"}) {
        SCOPED_TRACE(bad);
        write(user(), bad);
        auto r = thunar.install(env());
        ASSERT_FALSE(r);
        EXPECT_TRUE(r.error().is<ZintavelError::Io>());
        EXPECT_FALSE(thunar.uninstall(env()));
        EXPECT_EQ(read(user()), bad);
        EXPECT_FALSE(thunar.is_installed(env()));
    }
}

}  // namespace
}  // namespace zintavel
