// The paths the program accepts from the desktop's open requests and from
// the load-external-files action.
#include <gtest/gtest.h>

#include <fstream>

#include "app/app.hpp"
#include "window/window_actions.hpp"

namespace zintavel::gtk {
namespace {

using Paths = std::vector<std::filesystem::path>;

TEST(AppPaths, JoinedOnePerLineWithoutTrailingNewline) {
    EXPECT_EQ(join_paths_for_action({"/a/1.png", "/b/2.jpg"}), "/a/1.png\n/b/2.jpg");
    EXPECT_EQ(join_paths_for_action({"/a/\xff.png"}), "/a/\xEF\xBF\xBD.png");
}

// Opening from the command line or a file manager: images, folders and
// the rest, which the window names in one toast, missing paths included.
TEST(AppPaths, OpenedPathsSortIntoImagesFoldersAndOthers) {
    const auto dir = std::filesystem::temp_directory_path() / "zintavel-lines-test";
    std::filesystem::create_directories(dir / "album");
    std::ofstream(dir / "a.png") << "x";
    std::ofstream(dir / "B.JPG") << "x";
    std::ofstream(dir / "notes.txt") << "x";
    const auto line = [&](const char* name) { return (dir / name).string(); };
    const std::string text = line("a.png") + "\r\n" + line("gone.png") + "\n\n" + line("album") +
                             "\n" + line("notes.txt") + "\n" + line("B.JPG") + "\n";
    const OpenedPaths got = sort_opened_paths(text);
    EXPECT_EQ(got.images, (Paths{dir / "a.png", dir / "B.JPG"}));
    EXPECT_EQ(got.folders, (Paths{dir / "album"}));
    EXPECT_EQ(got.others, (Paths{dir / "gone.png", dir / "notes.txt"}));
    const OpenedPaths none = sort_opened_paths("");
    EXPECT_TRUE(none.images.empty() && none.folders.empty() && none.others.empty());
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace zintavel::gtk
