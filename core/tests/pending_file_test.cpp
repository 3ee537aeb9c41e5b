#include "storage/pending_file.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <set>

#include "storage/file_io.hpp"

namespace zintavel::storage {
namespace {

namespace fs = std::filesystem;

class Pending : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "zintavel-pending-XXXXXX").string();
        root_ = ::mkdtemp(tmpl.data());
    }
    void TearDown() override { fs::remove_all(root_); }

    std::set<std::string> names() const {
        std::set<std::string> out;
        for (const auto& e : fs::directory_iterator(root_))
            out.insert(e.path().filename().native());
        return out;
    }
    static std::string read(const fs::path& p) { return storage::read_file(p).value(); }

    fs::path root_;
};

// Guards that a file has no final name until it is complete, that a name
// taken meanwhile is never replaced, and that nothing stays behind.
TEST_F(Pending, NamedOnlyWhenPublishedAndNeverOverAnotherFile) {
    const fs::path target = root_ / "photo.webp";
    {
        auto pending = PendingFile::create(target);
        ASSERT_TRUE(pending);
        ASSERT_FALSE(write_all(pending->fd(), "encoded"));
        EXPECT_FALSE(fs::exists(target));
        std::ofstream(target) << "somebody else's";
        EXPECT_EQ(pending->publish(target, false), std::errc::file_exists);
        EXPECT_EQ(read(target), "somebody else's");
        ASSERT_FALSE(pending->publish(root_ / "photo_1.webp", false));
    }
    EXPECT_EQ(read(root_ / "photo_1.webp"), "encoded");
    {
        auto pending = PendingFile::create(target);
        ASSERT_FALSE(write_all(pending->fd(), "replacement"));
        ASSERT_FALSE(pending->publish(target, true));
    }
    EXPECT_EQ(read(target), "replacement");
    {
        // Never published: gone with its value.
        auto pending = PendingFile::create(root_ / "dropped.webp");
        ASSERT_FALSE(write_all(pending->fd(), "half"));
    }
    EXPECT_EQ(names(), (std::set<std::string>{"photo.webp", "photo_1.webp"}));
}

TEST_F(Pending, TemporaryNamesStayWithinTheNameLimit) {
    struct Case {
        std::string name;
        std::string kept;  // the part of the name kept in front
    };
    const std::string e_acute = "\xc3\xa9";
    std::string accents;
    for (int i = 0; i < 120; ++i)
        accents += e_acute;
    const Case cases[] = {
        {"photo.webp", "photo"},
        {std::string(250, 'x') + ".webp", std::string(232, 'x')},
        // 232 bytes would cut the last two-byte letter in half.
        {"a" + accents + ".jpg", "a" + accents.substr(0, 230)},
    };
    for (const Case& c : cases) {
        const std::string temp = temporary_name_for(root_ / c.name);
        EXPECT_LE(temp.size(), 255u) << c.name;
        EXPECT_TRUE(temp.starts_with("." + c.kept + ".")) << temp;
        EXPECT_TRUE(temp.ends_with(".zintavel-tmp")) << temp;
        // A 255-byte output name can be written.
        auto pending = PendingFile::create(root_ / c.name);
        ASSERT_TRUE(pending) << c.name;
        ASSERT_FALSE(pending->publish(root_ / c.name, true)) << c.name;
    }
}

// Guards the clean-up after a writer died: its temporary files go, those
// of a live writer and files that only look similar stay.
TEST_F(Pending, StaleTemporariesOfDeadWritersAreRemoved) {
    const std::string dead = temporary_name_for(root_ / "a.webp");
    std::ofstream(root_ / dead) << "half an image";
    // A live writer holds its lock.
    const std::string live = temporary_name_for(root_ / "b.webp");
    const int fd = ::open((root_ / live).c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_EQ(::write(fd, "x", 1), 1);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    const pid_t child = ::fork();
    if (child == 0) _exit(static_cast<int>(remove_stale_temporaries(root_)));
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_FALSE(fs::exists(root_ / dead));
    EXPECT_TRUE(fs::exists(root_ / live));
    ::close(fd);
    std::set<std::string> kept = {".a.12345678.tmp", "c.zintavel-tmp", ".c.1234567.zintavel-tmp",
                                  ".c.12-45678.zintavel-tmp", "photo.webp"};
    for (const auto& other : kept)
        std::ofstream(root_ / other) << "keep";
    const std::string folder = temporary_name_for(root_ / "d");
    fs::create_directory(root_ / folder);
    kept.insert(folder);
    // The writer is gone now.
    EXPECT_EQ(remove_stale_temporaries(root_), 1u);
    EXPECT_EQ(names(), kept);
}

}  // namespace
}  // namespace zintavel::storage
