// The paths the program accepts from the desktop's open requests and from
// the load-external-files action.
#include <gtest/gtest.h>

#include <fstream>

#include "app/app.hpp"
#include "window/window_actions.hpp"

namespace zintavel::gtk {
namespace {

using Paths = std::vector<std::filesystem::path>;

TEST(AppPaths, OpenKeepsImageExtensionsInAnyCase) {
    const Paths given = {"/a/photo.JPG", "/a/scan.TIFF", "/a/notes.txt", "/a/noext",
                         "/a/.png",      "/a/x.Jpeg",    "/a/y.tif",     "/a/bad.\xff"};
    EXPECT_EQ(openable_paths(given),
              (Paths{"/a/photo.JPG", "/a/scan.TIFF", "/a/x.Jpeg", "/a/y.tif"}));
}

TEST(AppPaths, JoinedOnePerLineWithoutTrailingNewline) {
    EXPECT_EQ(join_paths_for_action({"/a/1.png", "/b/2.jpg"}), "/a/1.png\n/b/2.jpg");
    EXPECT_EQ(join_paths_for_action({"/a/\xff.png"}), "/a/\xEF\xBF\xBD.png");
}

TEST(AppPaths, ExternalLinesKeepExistingEntries) {
    const auto dir = std::filesystem::temp_directory_path() / "zintavel-lines-test";
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "a.png") << "x";
    std::ofstream(dir / "b.png") << "x";
    const std::string a = (dir / "a.png").string(), b = (dir / "b.png").string();
    const std::string text = a + "\r\n" + (dir / "gone.png").string() + "\n\n" + b + "\n";
    EXPECT_EQ(existing_paths_from_lines(text), (Paths{dir / "a.png", dir / "b.png"}));
    EXPECT_TRUE(existing_paths_from_lines("").empty());
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace zintavel::gtk
