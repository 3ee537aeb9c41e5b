// The paths the program accepts from the desktop's open requests and from
// the load-external-files action.
#include <gtest/gtest.h>

#include <fstream>

#include "app/app.hpp"
#include "window/window_actions.hpp"

namespace zintavel::gtk {
namespace {

using Paths = std::vector<std::filesystem::path>;

// Guards that the action's parameter carries each path byte for byte: a
// line break in a name must not split it, nor bytes that are not UTF-8 be
// replaced.
TEST(AppPaths, ParameterCarriesEveryNameWhole) {
    const Paths paths = {"/a/1.png",      "/d/a\nb.jpg", "/d/c\n..\nz.jpg", "/d/caf\xe9 latin1.jpg",
                         "/d/cr\r\n.png", "/d/\xff\xfe"};
    GVariant* parameter = g_variant_ref_sink(external_files_parameter(paths));
    EXPECT_TRUE(g_variant_is_of_type(parameter, G_VARIANT_TYPE_BYTESTRING_ARRAY));
    EXPECT_EQ(external_files_from(parameter), paths);
    g_variant_unref(parameter);
    // Any other parameter brings nothing.
    GVariant* text = g_variant_ref_sink(g_variant_new_string("/a/1.png"));
    EXPECT_TRUE(external_files_from(text).empty());
    g_variant_unref(text);
    EXPECT_TRUE(external_files_from(nullptr).empty());
}

// Opening from the command line or a file manager: images, folders and
// the rest, which the window names in one toast, missing paths included.
TEST(AppPaths, OpenedPathsSortIntoImagesFoldersAndOthers) {
    const auto dir = std::filesystem::temp_directory_path() / "zintavel-lines-test";
    std::filesystem::create_directories(dir / "album");
    std::filesystem::create_directories(dir / "album.png");
    for (const char* name : {"a.png", "B.JPG", "notes.txt", "new\nline.tif", "caf\xe9.WebP"})
        std::ofstream(dir / name) << "x";
    const OpenedPaths got = sort_opened_paths(
        {dir / "a.png", dir / "gone.png", "", dir / "album", dir / "notes.txt",
         dir / "new\nline.tif", dir / "B.JPG", dir / "caf\xe9.WebP", dir / "album.png"});
    EXPECT_EQ(got.images,
              (Paths{dir / "a.png", dir / "new\nline.tif", dir / "B.JPG", dir / "caf\xe9.WebP"}));
    EXPECT_EQ(got.folders, (Paths{dir / "album", dir / "album.png"}));
    EXPECT_EQ(got.others, (Paths{dir / "gone.png", dir / "notes.txt"}));
    const OpenedPaths none = sort_opened_paths({});
    EXPECT_TRUE(none.images.empty() && none.folders.empty() && none.others.empty());
    std::filesystem::remove_all(dir);
}

// Guards that a relative name given on a shell's command line reaches GIO
// as a path: "x:y.png" was taken for a URI with the scheme "x" and the file
// was dropped without a word. Options, "--" and names of nothing stay.
TEST(AppPaths, RelativeNamesOfFilesBecomeAbsolute) {
    const auto dir = std::filesystem::temp_directory_path() / "zintavel-args-test";
    std::filesystem::create_directories(dir / "sub");
    for (const char* name : {"x:y.png", "-lead.png", "sp ace 'q' $HOME \\b.png", "sub/n\nl.png"})
        std::ofstream(dir / name) << "x";
    const std::string d = dir.native() + "/";
    struct Case {
        std::vector<std::string> args, want;
    };
    const Case cases[] = {
        {{"zintavel-gtk", "x:y.png", "sub/n\nl.png", "sp ace 'q' $HOME \\b.png"},
         {"zintavel-gtk", d + "x:y.png", d + "sub/n\nl.png", d + "sp ace 'q' $HOME \\b.png"}},
        // Before "--" a leading '-' is an option; after it, a name.
        {{"zintavel-gtk", "-lead.png", "--", "-lead.png"},
         {"zintavel-gtk", "-lead.png", "--", d + "-lead.png"}},
        // Absolute paths, URIs and names of nothing go to GIO as given.
        {{"zintavel-gtk", d + "x:y.png", "https://example.com/a.png", "gone.png", "sub"},
         {"zintavel-gtk", d + "x:y.png", "https://example.com/a.png", "gone.png", d + "sub"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(file_arguments(c.args, dir), c.want) << c.args[1];
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace zintavel::gtk
