// The intake rules without a display: which names count as images, which
// dropped texts are image addresses, download names and their collisions,
// folder walks over links, cycles and FIFOs, and the private folder.
#include "state/intake/image_intake.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <set>

namespace zintavel::gtk {
namespace {

namespace fs = std::filesystem;

TEST(ImageIntake, IsImageFileTable) {
    const struct {
        const char* path;
        bool image;
    } cases[] = {
        {"photo.JPG", true},
        {"scan.Tiff", true},
        {"/a/b/raw.CR3", true},
        {"x.farbfeld", true},
        {"x.svgz", true},
        {"a.tar.jpg", true},
        {"notes.txt", false},
        {".png", false},
        {"/dir/.png", false},
        {"noext", false},
        {"trailing.", false},
        {"a.jpg.txt", false},
        {"dir.jpg/file", false},
        {"x.\xff\xfe", false},
        {"a.JPEG", true},
        // Unicode lower-casing: a capital I with dot is not the ASCII i.
        {"a.T\xC4\xB0"
         "F",
         false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(is_image_file(c.path), c.image) << c.path;
}

// Surrounding whitespace is trimmed. Only http and https with something after the scheme qualify,
// and a query may follow the extension. A space inside the address, a page extension and ".svg"
// all reject the text.
TEST(ImageIntake, ImageUrlTable) {
    const struct {
        const char* text;
        bool url;
    } cases[] = {
        {"  https://example.org/a.PNG \n", true},
        {"http://example.org/a.png?w=200", true},
        {"http://x/a.jpeg", true},
        {"https://example.org/page.html", false},
        {"ftp://example.org/a.png", false},
        {"file:///home/a.png", false},
        {"https://", false},
        {"http://", false},
        {"a.png", false},
        {"https://example.org/a b.png", false},
        {"https://example.org/a.svg", false},
        {"https://example.org/img?f=.webp?", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(is_image_url(c.text), c.url) << c.text;
}

// Each count takes its own singular or plural, both are joined with "and" when both are nonzero,
// and zero of each gives an empty string.
TEST(ImageIntake, HeldWhileABatchRunsText) {
    const struct {
        size_t images, folders;
        const char* text;
    } cases[] = {
        {1, 0, "1 image will be added when this batch ends"},
        {3, 0, "3 images will be added when this batch ends"},
        {0, 1, "1 folder will be added when this batch ends"},
        {2, 2, "2 images and 2 folders will be added when this batch ends"},
        {0, 0, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(held_opened_text(c.images, c.folders), c.text);
}

// What was added while the results page showed joins the next batch.
TEST(ImageIntake, PathsAddedSinceKeepTheirOrder) {
    using Paths = std::vector<fs::path>;
    // added is what the test expects: the entries of loaded that are absent from before, kept in
    // loaded's order.
    struct Case {
        Paths loaded, before, added;
    } cases[] = {
        {{"/a.jpg", "/b.jpg"}, {"/a.jpg", "/b.jpg"}, {}},
        {{"/a.jpg", "/b.jpg", "/z.png", "/c.jpg"}, {"/a.jpg", "/b.jpg"}, {"/z.png", "/c.jpg"}},
        {{"/z.png", "/c.jpg"}, {}, {"/z.png", "/c.jpg"}},
        {{}, {"/a.jpg"}, {}},
        // Order of the earlier list does not matter; gone ones are no additions.
        {{"/b.jpg", "/n.jpg", "/a.jpg"}, {"/a.jpg", "/b.jpg", "/gone.jpg"}, {"/n.jpg"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(paths_added_since(c.loaded, c.before), c.added) << c.loaded.size();
}

// The name is the last path segment with the query removed. Percent escapes stay as they are. An
// empty, "." or ".." segment, or one that is not valid UTF-8, becomes "downloaded.jpg".
TEST(ImageIntake, DownloadNamesAndCollisions) {
    const struct {
        const char* url;
        const char* name;
    } names[] = {
        {"https://example.org/a.PNG", "a.PNG"},
        {"http://example.org/p/a.png?w=200", "a.png"},
        {"http://example.org/a%20b.jpg", "a%20b.jpg"},
        {"http://example.org/", "downloaded.jpg"},
        {"http://example.org/..", "downloaded.jpg"},
        {"http://example.org/.", "downloaded.jpg"},
        {"http://example.org/x\xff.jpg", "downloaded.jpg"},
    };
    for (const auto& c : names)
        EXPECT_EQ(download_file_name(c.url), c.name) << c.url;

    // Collision suffixes count up from _1 before the extension, so "a.png" skips the taken
    // "a_1.png" and gets "a_2.png". A name without an extension gets "_1" and also gains ".jpg".
    std::set<std::string> taken = {"a.png", "a_1.png", "noext", "downloaded.jpg"};
    const auto is_taken = [&](const std::string& n) { return taken.count(n) > 0; };
    EXPECT_EQ(free_file_name("b.png", is_taken), "b.png");
    EXPECT_EQ(free_file_name("a.png", is_taken), "a_2.png");
    EXPECT_EQ(free_file_name("noext", is_taken), "noext_1.jpg");
    EXPECT_EQ(free_file_name("downloaded.jpg", is_taken), "downloaded_1.jpg");
}

// Each test gets a fresh folder from mkdtemp, which fills in the XXXXXX of the template in place
// through data(). TearDown removes it through an error_code, so cleanup never throws.
class ImageIntakeTree : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string templ = (fs::temp_directory_path() / "intake-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        root = templ;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    // Writes one byte so the path is a regular file with content.
    void touch(const fs::path& p) { std::ofstream(root / p) << "x"; }
    // Paths are compared relative to root so the random temp name drops out. The set ignores order
    // but also merges duplicates.
    std::set<fs::path> names(const std::vector<fs::path>& paths) {
        std::set<fs::path> out;
        for (const auto& p : paths)
            out.insert(p.lexically_relative(root));
        return out;
    }
    fs::path root;
};

// Guards the walk against link cycles, FIFOs and entries that are not files.
TEST_F(ImageIntakeTree, WalksFollowLinksOnceAndTakeOnlyRegularImages) {
    // The tree mixes regular images at three depths with decoys: a text file, a FIFO named x.jpg,
    // a folder named folder.png, a symlink from deeper/loop back to root, and a link pointing at a
    // missing file.
    fs::create_directories(root / "sub/deeper");
    touch("top.jpg");
    touch("notes.txt");
    touch("sub/a.PNG");
    touch("sub/deeper/b.webp");
    ASSERT_EQ(mkfifo((root / "x.jpg").c_str(), 0600), 0);
    fs::create_directory(root / "folder.png");
    fs::create_directory_symlink(root, root / "sub/deeper/loop");  // a cycle
    fs::create_symlink(root / "missing.jpg", root / "dangling.jpg");

    // A path that runs through the loop to a missing folder must answer false rather than fail.
    EXPECT_TRUE(has_subfolder(root));
    EXPECT_FALSE(has_subfolder(root / "sub/deeper/loop/sub/deeper/nothing"));

    // Default options read only root's own entries. The FIFO, the folder named .png and the
    // dangling link are all dropped.
    EXPECT_EQ(names(walk_image_folder(root, {})), (std::set<fs::path>{"top.jpg"}));
    const auto all = walk_image_folder(root, {.recursive = true});
    EXPECT_EQ(names(all), (std::set<fs::path>{"top.jpg", "sub/a.PNG", "sub/deeper/b.webp"}));
    // names() would hide duplicates, so the raw count proves the loop was entered at most once.
    EXPECT_EQ(all.size(), 3u);  // no file twice through the loop
    // subfolders_only leaves out root's own images.
    EXPECT_EQ(names(walk_image_folder(root, {.subfolders_only = true})),
              (std::set<fs::path>{"sub/a.PNG", "sub/deeper/b.webp"}));
    EXPECT_TRUE(walk_image_folder(root / "absent", {.recursive = true}).empty());

    // append_new_paths returns how many paths it added and skips those already loaded. The second
    // call therefore adds 0, and the earlier entries keep their place.
    std::vector<fs::path> loaded = {root / "top.jpg"};
    EXPECT_EQ(append_new_paths(loaded, all), 2u);
    EXPECT_EQ(append_new_paths(loaded, all), 0u);
    EXPECT_EQ(loaded.front(), root / "top.jpg");
}

TEST_F(ImageIntakeTree, PrivateFolderIsOwnAndExclusiveFilesNeverFollowLinks) {
    // Points the private folder at the temp root so the test can inspect what it creates.
    ASSERT_EQ(setenv("XDG_RUNTIME_DIR", root.c_str(), 1), 0);
    // A folder pre-created under the old fixed name is neither used nor removed.
    fs::create_directory(root / "zintavel-downloads");
    fs::path made;
    {
        // made() stays false until get() creates a uniquely named folder with mode 0700. The get()
        // call does not reuse the pre-created folder with the fixed name.
        PrivateFolder folder("zintavel-downloads");
        EXPECT_FALSE(folder.made());
        const auto dir = folder.get();
        ASSERT_TRUE(dir);
        made = *dir;
        EXPECT_NE(made, root / "zintavel-downloads");
        struct stat st;
        // lstat checks the folder itself rather than anything it might link to.
        ASSERT_EQ(lstat(made.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);

        // The planted link makes "a.png" count as taken. create_exclusive then picks "a_1.png" and
        // "a_2.png" and never writes through the link, so victim.png is never created.
        fs::create_symlink(root / "victim.png", made / "a.png");
        const auto first = create_exclusive(made, "a.png");
        ASSERT_GE(first.fd, 0);
        const auto second = create_exclusive(made, "a.png");
        ASSERT_GE(second.fd, 0);
        close(first.fd);
        close(second.fd);
        EXPECT_EQ(first.path, made / "a_1.png");
        EXPECT_EQ(second.path, made / "a_2.png");
        EXPECT_FALSE(fs::exists(root / "victim.png"));
        // Holding only its sources, the folder goes with its owner.
        fs::remove(made / "a.png");
        folder.add_source(first.path);
        folder.add_source(second.path);
    }
    EXPECT_FALSE(fs::exists(made));
    EXPECT_TRUE(fs::exists(root / "zintavel-downloads"));
    // Restores the environment so later tests do not inherit the temp path.
    unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
}  // namespace zintavel::gtk
