/*
 * Exercises PresetStore inside the ConfigHome fixture's folder, where presets live in a "presets"
 * subfolder as one JSON file each. The tests pin the mapping from preset names to file names, the
 * save, load and remove round trip, how listing orders and skips files, how scan reports unusable
 * files beside good presets, the exact error texts and kinds, and export and import at arbitrary
 * paths. Loading and listing go by file contents, so two names can share one file and one name can
 * appear twice in a list.
 */
#include "storage/preset_store.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>

#include "test_env.hpp"

namespace zintavel::storage {
namespace {

// A preset with all default fields except its name.
Preset named(std::string name) {
    Preset p;
    p.name = std::move(name);
    return p;
}

std::vector<std::string> names(const std::vector<Preset>& presets) {
    std::vector<std::string> out;
    for (const auto& p : presets)
        out.push_back(p.name);
    return out;
}

class PresetStoreTest : public testing::ConfigHome {};

TEST_F(PresetStoreTest, FileNameRule) {
    const PresetStore store;
    EXPECT_EQ(store.folder(), dir() / "presets");
    const std::pair<std::string, std::string> cases[] = {
        {"Web/Social: Big?", "Web_Social_ Big_.json"},
        {"a\"b*c<d>e\\f|g", "a_b_c_d_e_f_g.json"},
        {"Écran .v2\t", "Écran .v2\t.json"},
        {"", ".json"},
    };
    for (const auto& [name, file] : cases)
        EXPECT_EQ(store.preset_path(name), dir() / "presets" / file) << name;
}

TEST_F(PresetStoreTest, SaveLoadDeleteRoundTrip) {
    const PresetStore store;
    Preset p = Preset::builtin_photographer_export();
    p.name = "Web/Social";
    p.is_custom = false;
    // is_custom false survives saving and loading; the store does not reset it.
    ASSERT_TRUE(store.save(p));
    // Stored as is, custom flag included.
    EXPECT_EQ(store.load("Web/Social").value(), p);
    // The file holds exactly the text to_json produces.
    EXPECT_EQ(read(dir() / "presets" / "Web_Social.json"), p.to_json().value());

    // Another name with the same file replaces it.
    ASSERT_TRUE(store.save(named("Web:Social")));
    // Loading goes by file name, so asking for "Web/Social" yields the preset now named
    // "Web:Social".
    EXPECT_EQ(store.load("Web/Social").value().name, "Web:Social");

    // The empty name is saved and loaded but never listed.
    ASSERT_TRUE(store.save(named("")));
    EXPECT_EQ(store.load("").value().name, "");
    // The empty name's file ".json" is left out of the list.
    EXPECT_EQ(names(store.list().value()), std::vector<std::string>{"Web:Social"});

    // Removal deletes Web_Social.json; afterwards load and removing a missing name give the same
    // not-found Preset error as a name never saved.
    ASSERT_TRUE(store.remove("Web/Social"));
    EXPECT_EQ(store.load("Web/Social").error().message(),
              "Preset error: Preset 'Web/Social' not found");
    EXPECT_EQ(store.remove("a/b").error().message(), "Preset error: Preset 'a/b' not found");
    EXPECT_EQ(store.load("Nope").error().message(), "Preset error: Preset 'Nope' not found");
}

TEST_F(PresetStoreTest, ListOrderAndSkipRules) {
    const PresetStore store;
    // With nothing saved the list is empty, not an error.
    EXPECT_TRUE(store.list().value().empty());
    // Saving "Zebra" twice leaves one file; the second "Zebra" in the list comes from other.json.
    for (const char* n : {"apple", "Écran", "Zebra", "Zebra"})
        ASSERT_TRUE(store.save(named(n)));
    // Files are listed under the name inside them.
    write(dir() / "presets" / "other.json", R"({"name": "Zebra", "description": "second"})");
    write(dir() / "presets" / "notes.txt", R"({"name": "txt"})");
    write(dir() / "presets" / "Old.JSON", R"({"name": "upper"})");
    write(dir() / "presets" / "x.json", "{broken");
    write(dir() / "presets" / ".json", R"({"name": "hidden"})");
    write(dir() / "presets" / ".Zebra.abc123.tmp", R"({"name": "tmp"})");
    // Left out: files not ending in lowercase ".json", unparsable JSON, the bare ".json" file and
    // the dot-prefixed temporary file.
    const auto listed = store.list().value();
    // Ordered by name bytes: uppercase ASCII before lowercase, and "Écran" last because its first
    // UTF-8 byte is above every ASCII one; duplicates are both kept.
    EXPECT_EQ(names(listed), (std::vector<std::string>{"Zebra", "Zebra", "apple", "Écran"}));
}

// Guards that one bad file neither hides the good presets nor goes unnamed,
// and that a pipe or device among them never blocks or floods the reader.
TEST_F(PresetStoreTest, FilesThatCannotBeUsedAreNamedBesideTheGoodOnes) {
    const PresetStore store;
    for (const char* n : {"Good", "Fine"})
        ASSERT_TRUE(store.save(named(n)));
    const auto presets = dir() / "presets";
    // Beside two good presets: bad JSON, a directory, a FIFO, a symlink to a device, and an
    // oversized file.
    write(presets / "broken.json", "{broken");
    std::filesystem::create_directory(presets / "dir.json");
    ASSERT_EQ(::mkfifo((presets / "pipe.json").c_str(), 0644), 0);
    std::filesystem::create_symlink("/dev/zero", presets / "zero.json");
    // 1 << 20 is 1048576, so this file is one byte over the 1 MiB limit named in its error.
    write(presets / "huge.json", std::string((1 << 20) + 1, ' '));
    // scan keeps going past each bad file and returns it as a problem keyed by path, beside the
    // parsed presets.
    const auto scan = store.scan().value();
    EXPECT_EQ(names(scan.presets), (std::vector<std::string>{"Fine", "Good"}));
    std::map<std::string, std::string> problems;
    for (const auto& [path, error] : scan.problems)
        problems[path.filename().native()] = error.message();
    const std::string dir_text = std::filesystem::path(presets).native();
    // The symlink counts as not a regular file, so the check applies to what the link points at;
    // the directory error carries the OS text without the path.
    EXPECT_EQ(problems,
              (std::map<std::string, std::string>{
                  {"broken.json", "Preset error: " + dir_text +
                                      "/broken.json: key must be a string at line 1 column 2"},
                  {"dir.json", "I/O error: Is a directory (os error 21)"},
                  {"huge.json", "I/O error: " + dir_text + "/huge.json is larger than 1 MiB"},
                  {"pipe.json", "I/O error: " + dir_text + "/pipe.json is not a regular file"},
                  {"zero.json", "I/O error: " + dir_text + "/zero.json is not a regular file"},
              }));
    // list returns the same good presets and simply leaves the problem files out.
    EXPECT_EQ(names(store.list().value()), (std::vector<std::string>{"Fine", "Good"}));
    // Loading the FIFO by name fails with the same check instead of opening it.
    EXPECT_EQ(store.load("pipe").error().message(),
              "I/O error: " + dir_text + "/pipe.json is not a regular file");
    // Importing refuses a device path given directly, as an I/O error.
    EXPECT_TRUE(store.import_from_file("/dev/zero").error().is<ZintavelError::Io>());
}

TEST_F(PresetStoreTest, LoadErrors) {
    const PresetStore store;
    // Writes straight to the path load will read, bypassing save.
    write(store.preset_path("bad"), R"({"name": 1})");
    // Parse errors are Preset errors prefixed with the file path; column 10 is where the 1 stands
    // in {"name": 1}.
    EXPECT_EQ(store.load("bad").error().message(),
              "Preset error: " + store.preset_path("bad").native() +
                  ": invalid type: integer `1`, expected a string at line 1 column 10");
    write(store.preset_path("bytes"), "{\"name\": \"\xff\"}");
    // Bytes that are not valid UTF-8 give an I/O error rather than a Preset error.
    EXPECT_TRUE(store.load("bytes").error().is<ZintavelError::Io>());
}

TEST_F(PresetStoreTest, NamesWithNulAreRefused) {
    const PresetStore store;
    // The explicit length keeps all three bytes, so the name is not cut short at "a".
    const std::string name("a\0b", 3);
    for (const auto& err :
         {store.save(named(name)).error(), store.load(name).error(), store.remove(name).error()})
        EXPECT_EQ(err.message(), "I/O error: file name contained an unexpected NUL byte");
    // Nothing was written under the truncated name.
    EXPECT_FALSE(std::filesystem::exists(dir() / "presets" / "a"));
}

TEST_F(PresetStoreTest, UnwritablePresetIsAPresetError) {
    const PresetStore store;
    Preset p = named("Logo");
    WatermarkConfig::Image image;
    // The \xff byte makes the path invalid UTF-8, so serialising fails and save reports a Preset
    // error before any file exists.
    image.path = "/logo\xff.png";
    p.watermark = image;
    EXPECT_EQ(store.save(p).error().message(),
              "Preset error: path contains invalid UTF-8 characters");
    EXPECT_FALSE(std::filesystem::exists(store.preset_path("Logo")));
    // Export fails the same way for the same preset.
    EXPECT_EQ(store.export_to_file(p, root_ / "x.zintavel-preset").error().message(),
              "Preset error: path contains invalid UTF-8 characters");
}

TEST_F(PresetStoreTest, ExportAndImport) {
    const PresetStore store;
    std::filesystem::create_directories(root_ / "exports");
    const auto path = root_ / "exports" / "Blog Photos.zintavel-preset";
    const Preset builtin = Preset::builtin_blog_photos();
    ASSERT_TRUE(store.export_to_file(builtin, path));
    // The exported file holds exactly to_json's text.
    EXPECT_EQ(read(path), builtin.to_json().value());

    // Import marks the result custom; with that flag reset it equals the builtin.
    Preset imported = store.import_from_file(path).value();
    EXPECT_TRUE(imported.is_custom);
    imported.is_custom = false;
    EXPECT_EQ(imported, builtin);
    // Importing saves nothing.
    EXPECT_FALSE(std::filesystem::exists(dir() / "presets"));

    const auto missing = root_ / "no-such-folder" / "x.zintavel-preset";
    // Exporting into a missing folder is an I/O error and does not create the folder.
    EXPECT_TRUE(store.export_to_file(builtin, missing).error().is<ZintavelError::Io>());
    EXPECT_FALSE(std::filesystem::exists(missing.parent_path()));
    EXPECT_TRUE(store.import_from_file(missing).error().is<ZintavelError::Io>());

    // The array form takes its first element as the name, so [1] fails at column 2.
    write(path, "[1]");
    EXPECT_EQ(store.import_from_file(path).error().message(),
              "Preset error: " + path.native() +
                  ": invalid type: integer `1`, expected a string at line 1 column 2");
}

}  // namespace
}  // namespace zintavel::storage
