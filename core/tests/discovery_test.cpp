/*
 * Tests for discover_images and is_image_extension, run against small folder trees built under a
 * fresh temporary directory for each test. The Discovery fixture creates that directory in SetUp,
 * fills it through touch, and removes it in TearDown after restoring a permission that one test
 * takes away. Each test compares the exact vector returned, so it checks both which files are
 * found and their name order. discover_unprivileged does the walk in a forked child that switches
 * user when the suite runs as root, so the permission test still means something.
 */
#include "watch/discovery.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

namespace zintavel {
namespace {

namespace fs = std::filesystem;
using Paths = std::vector<fs::path>;

class Discovery : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "zintavel-disc-XXXXXX").string();
        // mkdtemp fills in the XXXXXX in place and creates the directory with owner-only access,
        // so each test starts from its own empty root.
        root_ = fs::path(::mkdtemp(tmpl.data()));
    }
    void TearDown() override {
        std::error_code ec;
        // Gives the locked folder back its owner permissions so remove_all can enter and delete
        // it; the error_code overloads keep TearDown from throwing when that folder was never
        // made.
        fs::permissions(root_ / "photos" / "locked", fs::perms::owner_all, ec);
        fs::remove_all(root_, ec);
    }
    void touch(const fs::path& rel) {
        fs::create_directories((root_ / rel).parent_path());
        // One byte of content is enough, since every file here, images included, holds the same
        // "x".
        std::ofstream(root_ / rel) << "x";
    }
    fs::path root_;
};

// The extension is passed without its leading dot and matched without regard to case; jpe and heic
// are refused, as are a trailing dot and the empty string.
TEST(IsImageExtension, Table) {
    struct Case {
        const char* ext;
        bool want;
    };
    const Case cases[] = {{"JPG", true},  {"Jpeg", true},  {"tif", true},   {"TIFF", true},
                          {"webp", true}, {"AVIF", true},  {"bmp", true},   {"gif", true},
                          {"jpe", false}, {"heic", false}, {"png.", false}, {"", false}};
    for (const auto& c : cases)
        EXPECT_EQ(is_image_extension(c.ext), c.want) << c.ext;
}

TEST_F(Discovery, OneLevelAndRecursiveInNameOrder) {
    // The traps are a bare hidden name (.jpg), a trailing dot (photo.) and a non-image extension;
    // archive.tar.png counts because only the last extension decides.
    for (const char* f : {"photos/c.txt", "photos/b.PNG", "photos/a.jpg", "photos/sub/d.webp",
                          "photos/.jpg", "photos/photo.", "photos/archive.tar.png",
                          "photos/.cache/x.jpg", "photos/sub/deeper/e.GIF"})
        touch(f);
    const fs::path dir = root_ / "photos";
    // One level returns only the direct image files, sorted by name, and sub is not entered.
    EXPECT_EQ(discover_images(dir, false),
              (Paths{dir / "a.jpg", dir / "archive.tar.png", dir / "b.PNG"}));
    // Recursively the hidden folder .cache is entered too, and .cache/x.jpg sorts first because
    // the dot comes before letters.
    EXPECT_EQ(discover_images(dir, true),
              (Paths{dir / ".cache/x.jpg", dir / "a.jpg", dir / "archive.tar.png", dir / "b.PNG",
                     dir / "sub/d.webp", dir / "sub/deeper/e.GIF"}));
}

TEST_F(Discovery, SymbolicLinksInsideAreNotFollowedButTheGivenPathIs) {
    touch("photos/a.jpg");
    touch("elsewhere/b.jpg");
    touch("elsewhere/c.png");
    fs::create_symlink(root_ / "elsewhere/b.jpg", root_ / "photos/link.jpg");
    fs::create_directory_symlink(root_ / "elsewhere", root_ / "photos/linkdir");
    const fs::path dir = root_ / "photos";
    // Neither the file link nor the folder link inside photos is followed, so only a.jpg is found
    // at either depth.
    EXPECT_EQ(discover_images(dir, false), Paths{dir / "a.jpg"});
    EXPECT_EQ(discover_images(dir, true), Paths{dir / "a.jpg"});

    const fs::path link = root_ / "linked";
    fs::create_directory_symlink(root_ / "elsewhere", link);
    // A folder symlink given as the starting point is followed, and results keep the link path as
    // their prefix.
    EXPECT_EQ(discover_images(link, false), (Paths{link / "b.jpg", link / "c.png"}));
    EXPECT_EQ(discover_images(dir / "link.jpg", false), Paths{dir / "link.jpg"});
}

TEST_F(Discovery, SingleFilesAndMissingPaths) {
    touch("holiday.jpeg");
    touch("notes.txt");
    // A single image file comes back on its own whatever the recursive flag; a non-image, a
    // missing path or a dangling link gives an empty list.
    EXPECT_EQ(discover_images(root_ / "holiday.jpeg", true), Paths{root_ / "holiday.jpeg"});
    EXPECT_EQ(discover_images(root_ / "notes.txt", false), Paths{});
    EXPECT_EQ(discover_images(root_ / "missing", true), Paths{});
    fs::create_symlink(root_ / "gone.jpg", root_ / "broken.jpg");
    EXPECT_EQ(discover_images(root_ / "broken.jpg", true), Paths{});
}

// Walks as an unprivileged user when the tests run as root, for whom
// permissions do not bind: the walk runs in a child that drops to nobody.
Paths discover_unprivileged(const fs::path& dir) {
    // Non-root users are already bound by permissions, so the walk runs in this process.
    if (::geteuid() != 0) return discover_images(dir, true);
    int fds[2];
    if (::pipe(fds) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        // The group is changed first because after setuid the process could no longer change it;
        // _exit skips the atexit handlers and buffered output inherited through fork.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(1);
        std::string text;
        for (const auto& p : discover_images(dir, true))
            text += p.string() + "\n";
        // The list goes out as newline-terminated paths; a short write makes the exit status
        // non-zero.
        const ssize_t n = ::write(fds[1], text.data(), text.size());
        ::_exit(n == static_cast<ssize_t>(text.size()) ? 0 : 1);
    }
    ::close(fds[1]);
    // The parent closed its write end first, so read returns 0 once the child exits instead of
    // blocking.
    std::string text;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0)
        text.append(buf, static_cast<size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    Paths out;
    // Splits on each newline; every path the child wrote ends with one, so no trailing part is
    // dropped.
    for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
         start = end + 1)
        out.emplace_back(text.substr(start, end - start));
    return out;
}

TEST_F(Discovery, UnreadableFolderIsSkipped) {
    touch("photos/a/x.jpg");
    touch("photos/locked/y.jpg");
    touch("photos/z/w.jpg");
    // mkdtemp made the root owner-only, so the root and the readable folders are opened to all
    // users for the unprivileged child to pass through, while locked gets no permission at all.
    fs::permissions(root_, fs::perms::all);
    for (const char* d : {"photos", "photos/a", "photos/z"})
        fs::permissions(root_ / d, fs::perms::all);
    fs::permissions(root_ / "photos/locked", fs::perms::none);
    const fs::path dir = root_ / "photos";
    // The unreadable folder is skipped and the images in the folders on either side of it are
    // still returned.
    EXPECT_EQ(discover_unprivileged(dir), (Paths{dir / "a/x.jpg", dir / "z/w.jpg"}));
}

// Guards against a recursive run picking up an earlier run's outputs.
TEST_F(Discovery, SkipFolderIsNotEntered) {
    touch("photos/a.jpg");
    touch("photos/processed/a.jpg");
    touch("photos/sub/b.jpg");
    const fs::path dir = root_ / "photos";
    // The third argument names a folder the recursive walk must not enter; its a.jpg is left out
    // while sub is still walked.
    EXPECT_EQ(discover_images(dir, true, dir / "processed"),
              (Paths{dir / "a.jpg", dir / "sub/b.jpg"}));
    // The same folder named another way is still recognised.
    EXPECT_EQ(discover_images(dir, true, root_ / "photos/sub/../processed"),
              (Paths{dir / "a.jpg", dir / "sub/b.jpg"}));
    // A skip path that does not exist excludes nothing, so all three images come back.
    EXPECT_EQ(discover_images(dir, true, root_ / "nowhere").size(), 3u);
}

}  // namespace
}  // namespace zintavel
