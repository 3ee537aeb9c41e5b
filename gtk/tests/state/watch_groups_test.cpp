#include "state/intake/watch_groups.hpp"

#include <gtest/gtest.h>

namespace zintavel::gtk {
namespace {

namespace fs = std::filesystem;

TEST(WatchGroups, GroupsByPresetAndLeavesOutputsAlone) {
    const std::vector<WatchedFolder> folders = {
        {"/w/blog", "Blog Photos"}, {"/w/mail", "Email Friendly"}, {"/w/blog2", "Blog Photos"}};
    const auto groups = group_new_images({"/w/blog/a.jpg", "/w/mail/b.png",
                                          "/w/blog/processed/a.jpg",  // an earlier output
                                          "/w/blog/sub/processed/deep/c.jpg",
                                          "/w/blogger/d.jpg",  // not inside /w/blog
                                          "/elsewhere/e.jpg", "/w/blog2/f.jpg", "/w/blog/g.jpg"},
                                         folders);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].preset_name, "Blog Photos");
    EXPECT_EQ(groups[0].images,
              (std::vector<fs::path>{"/w/blog/a.jpg", "/w/blog2/f.jpg", "/w/blog/g.jpg"}));
    EXPECT_EQ(groups[1].preset_name, "Email Friendly");
    EXPECT_EQ(groups[1].images, (std::vector<fs::path>{"/w/mail/b.png"}));

    EXPECT_TRUE(is_watch_output("/x/processed/a.jpg", {}));
    EXPECT_TRUE(is_watch_output("/w/blog/processed/deep/a.jpg", folders));
    EXPECT_FALSE(is_watch_output("/w/blog/processed-old/a.jpg", folders));
    EXPECT_TRUE(group_new_images({"/w/blog/a.jpg"}, {}).empty());
}

TEST(WatchGroups, OutputFolderAndToast) {
    EXPECT_EQ(watch_output_dir({"/w/blog/sub/a.jpg", "/w/blog/b.jpg"}), "/w/blog/sub/processed");
    EXPECT_EQ(watch_output_dir({"a.jpg"}), "processed");
    EXPECT_EQ(watch_toast_text(1), "Watch: processing 1 new image");
    EXPECT_EQ(watch_toast_text(3), "Watch: processing 3 new images");
}

}  // namespace
}  // namespace zintavel::gtk
