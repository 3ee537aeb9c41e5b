#include "watch/watcher.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace zintavel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using watcher::FolderWatcher;
using watcher::WatchEvent;
using watcher::WatchFolder;

TEST(Channel, ClosesWhenEverySenderIsGone) {
    auto [tx, rx] = make_channel<int>();
    {
        Sender<int> a = tx;
        Sender<int> b = tx;
        tx.close();
        std::thread ta([s = std::move(a)]() mutable {
            for (int i = 0; i < 100; ++i)
                s.send(i);
        });
        std::thread tb([s = std::move(b)]() mutable {
            for (int i = 100; i < 200; ++i)
                s.send(i);
        });
        ta.join();
        tb.join();
    }
    std::vector<bool> seen(200, false);
    int count = 0;
    while (auto v = rx.receive()) {
        ++count;
        seen.at(static_cast<size_t>(*v)) = true;
    }
    EXPECT_EQ(count, 200);
    EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](bool s) { return s; }));
    EXPECT_TRUE(rx.closed());
}

TEST(Channel, TimeoutsTryReceiveAndAGoneReceiver) {
    auto [tx, rx] = make_channel<std::string>();
    EXPECT_FALSE(rx.try_receive());
    const auto before = std::chrono::steady_clock::now();
    EXPECT_FALSE(rx.receive_for(50ms));
    EXPECT_GE(std::chrono::steady_clock::now() - before, 50ms);
    EXPECT_FALSE(rx.closed());
    EXPECT_TRUE(tx.send("a"));
    EXPECT_EQ(rx.try_receive(), "a");
    rx.close();
    EXPECT_FALSE(tx.send("b"));
}

// A private folder watched for the length of one test.
class Watcher : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "zintavel-watch-XXXXXX").string();
        root_ = fs::path(::mkdtemp(tmpl.data()));
        fs::create_directories(root_ / "in");
        fs::create_directories(root_ / "outside");
    }
    void TearDown() override {
        for (auto& w : watchers_)
            w.stop();
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    void start(bool recursive) {
        watchers_.emplace_back();
        auto ok = watchers_.back().start(WatchFolder{root_ / "in", "P", recursive, true}, tx_);
        ASSERT_TRUE(ok) << ok.error().message();
        wait_until_subscribed();
    }

    // Writes probe files until one is reported. Every probe written after
    // the first one seen is reported too; all of them are drained.
    void wait_until_subscribed(const std::string& folder = "in") {
        for (int i = 0; i < 100; ++i) {
            const fs::path probe = root_ / folder / ("probe" + std::to_string(i) + ".jpg");
            write_file(probe, "p");
            auto ev = rx_.receive_for(100ms);
            if (!ev) continue;
            while (ev && ev->get_if<WatchEvent::NewImage>() &&
                   ev->get_if<WatchEvent::NewImage>()->path != probe)
                ev = rx_.receive_for(3s);
            ASSERT_TRUE(ev && ev->get_if<WatchEvent::NewImage>()) << "probe not seen";
            return;
        }
        FAIL() << "the watcher never subscribed";
    }

    static void write_file(const fs::path& p, const std::string& bytes) {
        std::ofstream(p, std::ios::binary) << bytes;
    }

    // The next event, which must be a new image; with its size at arrival.
    std::pair<fs::path, uintmax_t> next_image() {
        auto ev = rx_.receive_for(3s);
        if (!ev) {
            ADD_FAILURE() << "no event";
            return {};
        }
        auto* img = ev->get_if<WatchEvent::NewImage>();
        if (!img) {
            ADD_FAILURE() << "not a new image";
            return {};
        }
        std::error_code ec;
        return {img->path, fs::file_size(img->path, ec)};
    }

    void expect_quiet() { EXPECT_FALSE(rx_.receive_for(700ms)); }

    fs::path root_;
    std::pair<Sender<WatchEvent>, Receiver<WatchEvent>> channel_ = make_channel<WatchEvent>();
    Sender<WatchEvent>& tx_ = channel_.first;
    Receiver<WatchEvent>& rx_ = channel_.second;
    std::vector<FolderWatcher> watchers_;
};

TEST_F(Watcher, CopiedMovedAndSlowlyWrittenFilesArriveOnceAndComplete) {
    start(false);
    const std::string big(300000, 'x');

    write_file(root_ / "in/copied.PNG", big);
    EXPECT_EQ(next_image(), std::make_pair(root_ / "in/copied.PNG", uintmax_t{big.size()}));

    write_file(root_ / "outside/moved.jpg", big);
    fs::rename(root_ / "outside/moved.jpg", root_ / "in/moved.jpg");
    EXPECT_EQ(next_image(), std::make_pair(root_ / "in/moved.jpg", uintmax_t{big.size()}));

    // A download: written under a temporary name, then renamed.
    write_file(root_ / "in/photo.webp.part", big);
    fs::rename(root_ / "in/photo.webp.part", root_ / "in/photo.webp");
    EXPECT_EQ(next_image(), std::make_pair(root_ / "in/photo.webp", uintmax_t{big.size()}));

    // Written in two halves with a pause longer than a watch turn: reported
    // once, after the close.
    const int fd = ::open((root_ / "in/slow.jpg").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, big.data(), 1000), 1000);
    EXPECT_FALSE(rx_.receive_for(900ms));
    ASSERT_EQ(::write(fd, big.data(), big.size()), static_cast<ssize_t>(big.size()));
    ::close(fd);
    EXPECT_EQ(next_image(), std::make_pair(root_ / "in/slow.jpg", uintmax_t{big.size() + 1000}));

    // A hard link to a finished file, as backup and sync tools make them.
    write_file(root_ / "outside/linked.jpg", big);
    fs::create_hard_link(root_ / "outside/linked.jpg", root_ / "in/linked.jpg");
    EXPECT_EQ(next_image(), std::make_pair(root_ / "in/linked.jpg", uintmax_t{big.size()}));

    // An image renamed in place is not new.
    fs::rename(root_ / "in/copied.PNG", root_ / "in/renamed.png");
    expect_quiet();
}

// Guards a writer that closes a file and later appends to it: the file is
// reported again once it changed, so it is taken complete in the end.
TEST_F(Watcher, AFileWrittenInTwoSessionsIsReportedAgainWhenItChanges) {
    start(false);
    const std::string half(100000, 'h');
    const fs::path file = root_ / "in/two.jpg";
    write_file(file, half);
    EXPECT_EQ(next_image(), std::make_pair(file, uintmax_t{half.size()}));
    std::this_thread::sleep_for(50ms);
    {
        std::ofstream more(file, std::ios::binary | std::ios::app);
        more << half;
    }
    EXPECT_EQ(next_image(), std::make_pair(file, uintmax_t{2 * half.size()}));
    // Opened for writing and closed without a change: no news.
    ::close(::open(file.c_str(), O_WRONLY));
    expect_quiet();
}

TEST_F(Watcher, OnlyRegularImageFilesAreReported) {
    start(false);
    write_file(root_ / "outside/secret.jpg", "private");
    write_file(root_ / "in/notes.txt", "text");
    fs::create_directory(root_ / "in/folder.jpg");
    fs::create_symlink(root_ / "outside/secret.jpg", root_ / "in/link.jpg");
    // A link moved in, as a sync tool would deliver it.
    fs::create_symlink(root_ / "outside/secret.jpg", root_ / "outside/link2.jpg");
    fs::rename(root_ / "outside/link2.jpg", root_ / "in/link2.jpg");
    ASSERT_EQ(::mkfifo((root_ / "in/pipe.png").c_str(), 0644), 0);
    fs::create_directory(root_ / "in/sub");
    write_file(root_ / "in/sub/deep.jpg", "not watched without recursion");
    // Events arrive in order: the first one is the last file written.
    write_file(root_ / "in/last.gif", "gif");
    EXPECT_EQ(next_image().first, root_ / "in/last.gif");
    expect_quiet();
}

TEST_F(Watcher, RecursiveWatchFollowsNewSubfolders) {
    fs::create_directories(root_ / "in/old");
    start(true);
    write_file(root_ / "in/old/a.jpg", "a");
    EXPECT_EQ(next_image().first, root_ / "in/old/a.jpg");

    fs::create_directories(root_ / "in/new/deeper");
    std::this_thread::sleep_for(300ms);
    write_file(root_ / "in/new/deeper/b.jpg", "b");
    EXPECT_EQ(next_image().first, root_ / "in/new/deeper/b.jpg");

    // A whole folder moved in: its files are found by a scan, once each.
    fs::create_directories(root_ / "outside/album/inner");
    write_file(root_ / "outside/album/c.png", "c");
    write_file(root_ / "outside/album/inner/d.png", "d");
    fs::create_symlink(root_ / "outside", root_ / "outside/album/loop");
    fs::rename(root_ / "outside/album", root_ / "in/album");
    std::vector<fs::path> got{next_image().first, next_image().first};
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got,
              (std::vector<fs::path>{root_ / "in/album/c.png", root_ / "in/album/inner/d.png"}));

    // A renamed subfolder is watched under its new name, and its images are
    // not reported again.
    fs::rename(root_ / "in/new", root_ / "in/renamed");
    write_file(root_ / "in/renamed/deeper/e.jpg", "e");
    EXPECT_EQ(next_image().first, root_ / "in/renamed/deeper/e.jpg");

    // A subfolder moved out is no longer watched once the watcher has had a
    // quiet turn. A busy machine may delay that turn past the pause below,
    // and a file written before it is still reported (which delays the turn
    // again): the folder must fall quiet within a few tries.
    fs::rename(root_ / "in/album", root_ / "outside/gone");
    for (int i = 0;; ++i) {
        std::this_thread::sleep_for(700ms);
        write_file(root_ / "outside/gone" / ("f" + std::to_string(i) + ".jpg"), "f");
        if (!rx_.receive_for(700ms)) break;
        ASSERT_LT(i, 4) << "a folder moved out is still watched";
    }
}

TEST_F(Watcher, StartStopAndSharedChannel) {
    auto missing = FolderWatcher().start(WatchFolder{root_ / "gone", "P", false, true}, tx_);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(),
              "Configuration error: Watch folder does not exist: " + (root_ / "gone").string());
    EXPECT_FALSE(rx_.try_receive());

    write_file(root_ / "file.jpg", "x");
    FolderWatcher on_file;
    EXPECT_TRUE(on_file.start(WatchFolder{root_ / "file.jpg", "P", false, true}, tx_));
    EXPECT_TRUE(on_file.running());
    on_file.stop();

    // Two watchers, one channel.
    start(false);
    watchers_.emplace_back();
    ASSERT_TRUE(watchers_.back().start(WatchFolder{root_ / "outside", "P", false, true}, tx_));
    wait_until_subscribed("outside");
    write_file(root_ / "in/a.jpg", "a");
    EXPECT_EQ(next_image().first, root_ / "in/a.jpg");
    write_file(root_ / "outside/b.jpg", "b");
    EXPECT_EQ(next_image().first, root_ / "outside/b.jpg");

    // Stopping every watcher ends their threads, which closes the channel
    // once the test's own sender is gone too.
    FolderWatcher().stop();
    for (auto& w : watchers_)
        w.stop();
    tx_.close();
    const auto before = std::chrono::steady_clock::now();
    EXPECT_FALSE(rx_.receive_for(2s));
    EXPECT_TRUE(rx_.closed());
    EXPECT_LT(std::chrono::steady_clock::now() - before, 1500ms);
}

}  // namespace
}  // namespace zintavel
