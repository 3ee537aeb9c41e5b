/*
 * Checks how newly seen images under watched folders become batches. Images are grouped by each
 * folder's preset, and earlier outputs under a "processed" folder are left out. The tests also
 * cover where a watch batch writes and the toast it raises. The last test builds real files in a
 * temporary folder, replaces some after their sources are recorded, and expects
 * drop_replaced_sources to remove those from the job and return them.
 */
#include "state/intake/watch_groups.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>

namespace zintavel::gtk {
namespace {

namespace fs = std::filesystem;

TEST(WatchGroups, GroupsByPresetAndLeavesOutputsAlone) {
    const std::vector<WatchedFolder> folders = {
        {"/w/blog", "Blog Photos"}, {"/w/mail", "Email Friendly"}, {"/w/blog2", "Blog Photos"}};
    // Left out: images in a "processed" folder at any depth, "/w/blogger" (which only shares a
    // string prefix with "/w/blog"), and paths under no watched folder.
    const auto groups = group_new_images({"/w/blog/a.jpg", "/w/mail/b.png",
                                          "/w/blog/processed/a.jpg",  // an earlier output
                                          "/w/blog/sub/processed/deep/c.jpg",
                                          "/w/blogger/d.jpg",  // not inside /w/blog
                                          "/elsewhere/e.jpg", "/w/blog2/f.jpg", "/w/blog/g.jpg"},
                                         folders);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].preset_name, "Blog Photos");
    // Folders sharing a preset share one group. Images keep their input order, so "/w/blog2/f.jpg"
    // sits between the two "/w/blog" images.
    EXPECT_EQ(groups[0].images,
              (std::vector<fs::path>{"/w/blog/a.jpg", "/w/blog2/f.jpg", "/w/blog/g.jpg"}));
    EXPECT_EQ(groups[1].preset_name, "Email Friendly");
    EXPECT_EQ(groups[1].images, (std::vector<fs::path>{"/w/mail/b.png"}));

    // A "processed" folder marks an output even with no watched folders. "processed-old" does not
    // count, because the whole name must match.
    EXPECT_TRUE(is_watch_output("/x/processed/a.jpg", {}));
    EXPECT_TRUE(is_watch_output("/w/blog/processed/deep/a.jpg", folders));
    EXPECT_FALSE(is_watch_output("/w/blog/processed-old/a.jpg", folders));
    // With no watched folders, no image has a preset, so nothing is grouped.
    EXPECT_TRUE(group_new_images({"/w/blog/a.jpg"}, {}).empty());
}

TEST(WatchGroups, OutputFolderAndToast) {
    // The output folder is "processed" beside the first image, so "/w/blog/b.jpg" does not move
    // it.
    EXPECT_EQ(watch_output_dir({"/w/blog/sub/a.jpg", "/w/blog/b.jpg"}), "/w/blog/sub/processed");
    EXPECT_EQ(watch_output_dir({"a.jpg"}), "processed");
    EXPECT_EQ(watch_toast_text(1), "Watch: processing 1 new image");
    EXPECT_EQ(watch_toast_text(3), "Watch: processing 3 new images");
}

// A watched image whose name was replaced by a link to another user's
// private file while its batch waited was processed through the link: the
// batch took the link as the user's own choice.
TEST(WatchGroups, SourcesReplacedBeforeTheirBatchAreLeftOut) {
    // The process id in the name keeps parallel test runs from sharing the folder. The folder is
    // cleared first in case a run left it behind.
    const fs::path dir =
        fs::path(::testing::TempDir()) / ("watch_swap_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const auto write = [](const fs::path& p) { std::ofstream(p) << "image bytes"; };
    write(dir / "private.jpg");
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> replace;  // none: left as it came
        bool kept;
    };
    const Case cases[] = {
        {"left as it came", {}, true},
        {"rewritten in place", write, true},
        {"replaced by a link",
         [&](const fs::path& p) {
             fs::remove(p);
             fs::create_symlink(dir / "private.jpg", p);
         },
         false},
        {"replaced by a folder",
         [](const fs::path& p) {
             fs::remove(p);
             fs::create_directory(p);
         },
         false},
        {"replaced by a pipe",
         [](const fs::path& p) {
             fs::remove(p);
             ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0);
         },
         false},
        {"removed", [](const fs::path& p) { fs::remove(p); }, false},
    };
    ProcessingJob job;
    std::vector<fs::path> kept, dropped;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const fs::path image = dir / ("image" + std::to_string(i) + ".jpg");
        write(image);
        // Each source is recorded from a regular file before its case replaces it, which is the
        // window the check must cover.
        job.sources.push_back(ImageSource::from_path(image));
        if (cases[i].replace) cases[i].replace(image);
        (cases[i].kept ? kept : dropped).push_back(image);
    }
    // Returns the dropped paths in job order and leaves only the untouched and rewritten files in
    // the job.
    EXPECT_EQ(drop_replaced_sources(job), dropped);
    std::vector<fs::path> left;
    for (const ImageSource& s : job.sources)
        left.push_back(s.path);
    EXPECT_EQ(left, kept);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace zintavel::gtk
