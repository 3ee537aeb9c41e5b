// Where a batch writes without a chosen folder, and when the private folder
// of pasted and downloaded images may go. Pasted images were once processed
// into a folder inside their private folder, which the window then deleted
// with the outputs in it.
#include "state/job/output_folder.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <functional>

#include "state/intake/image_intake.hpp"
#include "state/job/batch_job.hpp"
#include "state/model/batch_queue.hpp"

namespace zintavel::gtk {
namespace {

namespace fs = std::filesystem;

TEST(OutputFolderRule, PastedAndDownloadedImagesGoToTheDefaultLocation) {
    const fs::path clip = "/run/user/1000/zintavel-clipboard-Ab12";
    const fs::path down = "/run/user/1000/zintavel-downloads-Cd34";
    const std::vector<fs::path> privates = {clip, down};
    const OutputDefaults plain{"processed", "/home/me/Pictures"};
    const OutputDefaults out2{"out2", "/home/me/Pictures"};
    struct Case {
        const char* what;
        std::vector<fs::path> included;
        std::optional<fs::path> chosen;
        OutputDefaults defaults;
        fs::path input, output;
    } cases[] = {
        {"own folder",
         {"/p/trip/a.jpg", "/p/trip/day2/b.jpg"},
         {},
         plain,
         "/p/trip",
         "/p/trip/processed"},
        {"settings' subfolder", {"/p/trip/a.jpg"}, {}, out2, "/p/trip", "/p/trip/out2"},
        {"pasted", {clip / "clipboard-1.png"}, {}, out2, clip, "/home/me/Pictures"},
        {"downloaded",
         {down / "cat.jpg", clip / "clipboard-1.png"},
         {},
         plain,
         "/run/user/1000",
         "/home/me/Pictures"},
        {"pasted, folder chosen", {clip / "clipboard-1.png"}, "/out", plain, clip, "/out"},
        // The images with a folder decide; the pasted one joins them.
        {"pasted among own",
         {clip / "clipboard-1.png", "/p/trip/a.jpg"},
         {},
         plain,
         "/p/trip",
         "/p/trip/processed"},
        // A same-named prefix is not the private folder.
        {"look-alike folder",
         {"/run/user/1000/zintavel-clipboard-Ab123/x.png"},
         {},
         plain,
         "/run/user/1000/zintavel-clipboard-Ab123",
         "/run/user/1000/zintavel-clipboard-Ab123/processed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const BatchFolders f = batch_folders(c.included, c.chosen, c.defaults, privates);
        EXPECT_EQ(f.input, c.input);
        EXPECT_EQ(f.output, c.output);
        // What waits in a private folder is the program's own file: its
        // output is made as a new file of the user's, not as private as it.
        const ProcessingJob job = build_processing_job(c.included, f, JobConfig{});
        ASSERT_EQ(job.sources.size(), c.included.size());
        for (size_t i = 0; i < c.included.size(); ++i) {
            const fs::path folder = c.included[i].parent_path();
            EXPECT_EQ(job.sources[i].program_file, folder == clip || folder == down)
                << c.included[i];
        }
    }
    // A queued batch keeps the folder of its first image by the same rule.
    EXPECT_EQ(queued_output_dir({clip / "clipboard-1.png"}, std::nullopt, plain, privates),
              "/home/me/Pictures");
    EXPECT_EQ(queued_output_dir({"/p/a.jpg"}, std::nullopt, out2, privates), "/p/out2");
}

TEST(OutputFolderRule, SettingsGiveTheSubfolderAndTheDefaultLocation) {
    const struct {
        const char* stored;
        fs::path used;
    } subfolders[] = {
        {"out2", "out2"},      {"web/small", "web/small"}, {"", "processed"},
        {".", "processed"},    {"a/..", "processed"},      {"../up", "processed"},
        {"/abs", "processed"},
    };
    for (const auto& c : subfolders)
        EXPECT_EQ(usable_subfolder(c.stored), c.used) << c.stored;

    const struct {
        std::optional<std::string> fixed;
        std::optional<fs::path> pictures;
        fs::path expected;
    } locations[] = {
        {"/data/out", "/home/me/Pictures", "/data/out"},
        {"", "/home/me/Pictures", "/home/me/Pictures"},
        {std::nullopt, std::nullopt, "/home/me"},
    };
    for (const auto& c : locations)
        EXPECT_EQ(default_output_location(c.fixed, c.pictures, "/home/me"), c.expected);
}

TEST(OutputFolderRule, PrivateFolderGoesOnlyWithNothingButItsSources) {
    char tmpl[] = "/tmp/zintavel-private-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const fs::path root = tmpl;
    ASSERT_EQ(setenv("XDG_RUNTIME_DIR", root.c_str(), 1), 0);
    struct Case {
        const char* what;
        std::function<void(const fs::path& dir)> add;  // beside the two sources
        bool removed;
    } cases[] = {
        {"sources only", [](const fs::path&) {}, true},
        {"an output beside them",
         [](const fs::path& d) { std::ofstream(d / "clipboard-1.webp") << "out"; }, false},
        {"an output folder", [](const fs::path& d) { fs::create_directories(d / "processed"); },
         false},
        {"a source replaced by a link",
         [](const fs::path& d) {
             fs::remove(d / "b.png");
             fs::create_symlink(d / "a.png", d / "b.png");
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::path dir;
        {
            PrivateFolder folder("zintavel-clipboard");
            dir = folder.get().value();
            for (const char* name : {"a.png", "b.png"}) {
                std::ofstream(dir / name) << "png";
                folder.add_source(dir / name);
            }
            c.add(dir);
        }
        EXPECT_EQ(!fs::exists(dir), c.removed);
    }
    unsetenv("XDG_RUNTIME_DIR");
    fs::remove_all(root);
}

}  // namespace
}  // namespace zintavel::gtk
