// `watch add`, `list`, `remove` and `start` through the built program.
#include <signal.h>

#include <algorithm>
#include <random>
#include <set>

#include "e2e_home.hpp"
#include "image/encoder.hpp"
#include "image/loader.hpp"
#include "json/json.hpp"
#include "records/preset.hpp"
#include "records/watch_folder_json.hpp"
#include "storage/history_store.hpp"
#include "storage/preset_store.hpp"

namespace zintavel {
namespace {

namespace fs = std::filesystem;
using testing::count_of;
using testing::Ran;
using watcher::WatchFolder;

class Watch : public testing::ScratchHome {
  protected:
    fs::path watches() const { return config_dir() / "watches.json"; }
    std::vector<WatchFolder> stored() const {
        auto list = json::from_str<std::vector<WatchFolder>>(testing::slurp(watches()));
        EXPECT_TRUE(list);
        return list ? *list : std::vector<WatchFolder>{};
    }
    void store(const std::vector<WatchFolder>& list) {
        fs::create_directories(config_dir());
        std::ofstream(watches()) << *json::to_string(list);
    }
};

TEST_F(Watch, AddListRemove) {
    fs::create_directories(work() / "inbox");
    fs::create_directories(work() / "deep");
    std::ofstream(work() / "a.jpg") << "x";
    const fs::path inbox = fs::canonical(work() / "inbox");
    const fs::path deep = fs::canonical(work() / "deep");
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out, err;
    };
    const Case cases[] = {
        {{"list"},
         0,
         "No watch folders configured.\n"
         "Use 'zintavel watch add <path> --preset <name>' to add one.\n",
         ""},
        {{"add", "gone", "--preset", "No Such"},
         1,
         "",
         "Preset 'No Such' not found. Use 'zintavel preset list' to see available presets.\n"},
        {{"add", "gone", "--preset", "Web Optimization"},
         1,
         "",
         "Watch folder does not exist: gone\n"},
        {{"add", "a.jpg", "--preset", "Web Optimization"},
         1,
         "",
         "Watch path is not a directory: a.jpg\n"},
        {{"add", "inbox", "--preset", "web optimization"},
         0,
         "Added watch: inbox -> preset 'web optimization'\n",
         ""},
        {{"add", inbox.string() + "/", "--preset", "Privacy Clean"},
         0,
         "Watch folder already configured: " + inbox.string() + "/\n",
         ""},
        {{"add", "deep", "--preset", "Privacy Clean", "-r"},
         0,
         "Added watch: deep -> preset 'Privacy Clean'\n",
         ""},
        {{"list"},
         0,
         "Configured watch folders:\n  " + inbox.string() + " -> 'web optimization' [active]\n  " +
             deep.string() + " -> 'Privacy Clean' [active] (recursive)\n",
         ""},
        {{"remove", "elsewhere"}, 0, "Watch folder not found: elsewhere\n", ""},
        {{"remove", "./inbox/"}, 0, "Removed watch folder: ./inbox/\n", ""},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"watch"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Ran r = run(args);
        EXPECT_EQ(r.status, c.status) << c.args[0] << " " << c.args.back();
        EXPECT_EQ(r.out, c.out) << c.args[0] << " " << c.args.back();
        EXPECT_EQ(r.err, c.err) << c.args[0] << " " << c.args.back();
    }
    EXPECT_EQ(stored(), (std::vector<WatchFolder>{{deep, "Privacy Clean", true, true}}));

    // A folder deleted from disk is removed by its stored path; an entry
    // turned off by hand is listed as inactive.
    store({{deep, "Privacy Clean", true, false}, {"/no/more", "P", false, true}});
    Ran list = run({"watch", "list"});
    EXPECT_EQ(list.out, "Configured watch folders:\n  " + deep.string() +
                            " -> 'Privacy Clean' [inactive] (recursive)\n  /no/more -> 'P' "
                            "[active]\n");
    Ran removed = run({"watch", "remove", "/no/more"});
    EXPECT_EQ(removed.out, "Removed watch folder: /no/more\n");
    EXPECT_EQ(stored(), (std::vector<WatchFolder>{{deep, "Privacy Clean", true, false}}));
}

TEST_F(Watch, AnUnreadableListIsNeverReplaced) {
    fs::create_directories(work() / "inbox");
    fs::create_directories(config_dir());
    const std::string broken = R"([{"path": "/kept", "preset_name": "P", "recursive": false}])";
    std::ofstream(watches()) << broken;
    const std::string why =
        "Failed to parse " + watches().string() + ": missing field `active` at line 1 column 58";
    Ran list = run({"watch", "list"});
    EXPECT_EQ(list.status, 1);
    EXPECT_EQ(list.out, "");
    EXPECT_EQ(list.err, why + "\n");
    Ran remove = run({"watch", "remove", "/kept"});
    EXPECT_EQ(remove.status, 1);
    EXPECT_EQ(remove.err, why + "\n");

    Ran add = run({"watch", "add", "inbox", "--preset", "Privacy Clean"});
    EXPECT_EQ(add.status, 1);
    EXPECT_EQ(add.out, "");
    EXPECT_EQ(add.err, "Failed to parse " + watches().string() +
                           ": missing field `active` at line 1 column 58. Fix or remove the "
                           "file, then add the folder again.\n");
    EXPECT_EQ(testing::slurp(watches()), broken);

    fs::remove(watches());
    fs::create_directories(watches());
    add = run({"watch", "add", "inbox", "--preset", "Privacy Clean"});
    EXPECT_EQ(add.status, 1);
    EXPECT_EQ(add.err, "Failed to read " + watches().string() +
                           ": Is a directory (os error 21). Fix or remove the file, then add "
                           "the folder again.\n");
}

TEST_F(Watch, StartWithNothingToWatch) {
    Ran none = run({"watch", "start"});
    EXPECT_EQ(none.status, 0);
    EXPECT_EQ(none.out, "No active watch folders. Use 'zintavel watch add' first.\n");
    EXPECT_EQ(none.err, "");

    fs::create_directories(config_dir());
    std::ofstream(watches()) << "[1]";
    Ran bad = run({"watch", "start"});
    EXPECT_EQ(bad.out, none.out);
    EXPECT_EQ(bad.err,
              "Warning: failed to parse watches.json: invalid type: integer `1`, expected "
              "struct WatchFolder at line 1 column 2. Using empty config.\n");

    fs::create_directories(work() / "off");
    store({{work() / "off", "Privacy Clean", false, false}});
    EXPECT_EQ(run({"watch", "start"}).out, none.out);

    const std::string gone = (work() / "gone").string();
    store({{gone, "Privacy Clean", false, true}});
    Ran failed = run({"watch", "start"});
    EXPECT_EQ(failed.status, 0);
    EXPECT_EQ(failed.out, "Starting watch on 1 folder(s)...\n  " + gone +
                              " -> 'Privacy Clean'\nPress Ctrl+C to stop.\n");
    EXPECT_EQ(failed.err, "Failed to start watching " + gone +
                              ": Configuration error: Watch folder does not exist: " + gone +
                              "\nFailed to start any watchers. Check that watch folders exist "
                              "and are accessible.\n");
}

// A noisy image (300x200 by default), large enough to be written in several steps.
std::string noise_file_bytes(ImageFormat format, uint32_t width = 300, uint32_t height = 200) {
    auto image = Image::allocate(width, height, PixelLayout::Rgb8);
    std::mt19937 noise(7);
    for (uint32_t y = 0; y < image->height(); ++y)
        for (size_t x = 0; x < image->stride(); ++x)
            image->row(y)[x] = static_cast<uint8_t>(noise());
    return *OutputEncoder{}.encode(*image, format, std::nullopt);
}

std::string png_bytes(uint32_t width = 300, uint32_t height = 200) {
    return noise_file_bytes(ImageFormat::Png, width, height);
}

TEST_F(Watch, StartProcessesEachNewImageOnceWhenComplete) {
    const std::string png = png_bytes();
    fs::create_directories(work() / "inbox");
    fs::create_directories(work() / "outside");
    ASSERT_EQ(run({"watch", "add", "inbox", "--preset", "Print Ready", "-r"}).status, 0);
    const fs::path inbox = fs::canonical(work() / "inbox");

    const pid_t pid = spawn({"watch", "start"}, "watch");
    ASSERT_TRUE(wait_for_output(
        "watch", [](const std::string& out) { return out.ends_with("Press Ctrl+C to stop.\n"); }));
    // Probe images until the watcher is seen to report.
    for (int i = 0; i < 50; ++i) {
        std::ofstream(inbox / ("probe" + std::to_string(i) + ".png"), std::ios::binary) << png;
        if (wait_for_output(
                "watch", [](const std::string& out) { return out.find("New image: ") != out.npos; },
                std::chrono::milliseconds(200)))
            break;
    }
    std::ofstream(inbox / "copied.png", std::ios::binary) << png;
    std::ofstream(work() / "outside/moved.png", std::ios::binary) << png;
    fs::rename(work() / "outside/moved.png", inbox / "moved.png");
    std::ofstream(work() / "outside/secret.png", std::ios::binary) << png;
    fs::create_symlink(work() / "outside/secret.png", inbox / "link.png");
    {
        // Still being copied well past the size polls of a first sighting.
        std::ofstream slow(inbox / "slow.png", std::ios::binary);
        slow << png.substr(0, png.size() / 10) << std::flush;
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        slow << png.substr(png.size() / 10);
    }
    const auto outcomes = [&](const std::string& out) {
        return count_of(out, "  Processed: ") +
               count_of(testing::slurp(root_ / "watch.err"), "  Failed: ");
    };
    const auto seen = [&](const std::string& out) {
        return out.find((inbox / "slow.png").string()) != out.npos &&
               outcomes(out) == count_of(out, "New image: ");
    };
    EXPECT_TRUE(wait_for_output("watch", seen));
    // Time for anything reported twice, or for the batch outputs coming back.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ::kill(pid, SIGTERM);
    Ran r = finish(pid, "watch");
    const size_t probes = count_of(r.out, "New image: " + (inbox / "probe").string());
    EXPECT_GE(probes, 1u);
    EXPECT_EQ(count_of(r.out, "New image: "), probes + 3) << r.out;
    EXPECT_EQ(outcomes(r.out), probes + 3) << r.out << r.err;
    EXPECT_EQ(count_of(r.out, "  Processed: "), probes + 3) << r.err;
    for (const char* name : {"copied.png", "moved.png", "slow.png"}) {
        EXPECT_EQ(count_of(r.out, "New image: " + (inbox / name).string() + "\n"), 1u) << name;
        // Complete: the whole picture came through.
        auto out = ImageLoader().load_pixels(inbox / "processed" / name);
        ASSERT_TRUE(out) << name << ": " << out.error().message();
        EXPECT_EQ(std::make_pair(out->width(), out->height()), std::make_pair(300u, 200u));
    }
    EXPECT_FALSE(fs::exists(inbox / "processed/link.png"));
    EXPECT_FALSE(fs::exists(inbox / "processed/processed"));
    // One entry per image, so each can be undone on its own.
    auto history = storage::HistoryStore(config_dir() / "history.json").list();
    ASSERT_TRUE(history);
    EXPECT_EQ(history->size(), probes + 3);
    for (const auto& entry : *history) {
        EXPECT_EQ(std::make_pair(entry.total, entry.succeeded), std::make_pair(1ul, 1ul));
        EXPECT_EQ(entry.output_dir, (inbox / "processed").string());
        EXPECT_EQ(entry.preset_name, "Print Ready");
    }
}

// Guards that SIGINT, SIGTERM and SIGQUIT end a watch at once, idle or
// during an image (which is abandoned: nothing under a final name, no
// temporary file, no entry), with the status a shell reports for the signal
// and without a core file. SIGQUIT (Ctrl+\) once ended it unhandled.
TEST_F(Watch, StopSignalsEndTheWatchBetweenImages) {
    // Noise encoded as AVIF: slow enough to be caught while it is made.
    Preset slow;
    slow.name = "Slow";
    slow.convert = ConvertConfig::SingleFormat{ImageFormat::Avif};
    ASSERT_TRUE(storage::PresetStore(config_dir() / "presets").save(slow));
    fs::create_directories(work() / "inbox");
    ASSERT_EQ(run({"watch", "add", "inbox", "--preset", "Slow"}).status, 0);
    const fs::path inbox = fs::canonical(work() / "inbox");
    const std::string png = png_bytes(1600, 1200);
    const auto history = [&] { return storage::HistoryStore(config_dir() / "history.json"); };

    size_t round = 0;
    for (const int sig : {SIGINT, SIGTERM, SIGQUIT})
        for (const bool busy : {true, false}) {
            SCOPED_TRACE(std::string(busy ? "busy " : "idle ") + ::strsignal(sig));
            const std::string tag = "watch" + std::to_string(round++);
            const pid_t pid = spawn({"watch", "start"}, tag);
            ASSERT_TRUE(wait_for_output(tag, [](const std::string& out) {
                return out.ends_with("Press Ctrl+C to stop.\n");
            }));
            const std::string name = "shot" + std::to_string(round) + ".png";
            if (busy) {
                // The watcher may start a moment after its banner: close the
                // file again, unchanged, until it reports the image. Written
                // again, an image already taken would be taken twice.
                // Moved in whole: a half-written image the watch took at
                // once would fail, and be recorded, before the signal came.
                std::ofstream(work() / name, std::ios::binary) << png;
                fs::rename(work() / name, inbox / name);
                for (int i = 0; i < 50; ++i) {
                    if (wait_for_output(
                            tag, [&](const std::string& out) { return out.find(name) != out.npos; },
                            std::chrono::milliseconds(200)))
                        break;
                    ::close(::open((inbox / name).c_str(), O_WRONLY | O_CLOEXEC));
                }
                // The output folder is made once the image is decoded, just
                // before it is encoded.
                const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
                while (!fs::exists(inbox / "processed") && std::chrono::steady_clock::now() < end)
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                ASSERT_TRUE(fs::exists(inbox / "processed"));
            }
            ::kill(pid, sig);
            int raw = 0;
            const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            pid_t ended = 0;
            while ((ended = ::waitpid(pid, &raw, WNOHANG)) == 0 &&
                   std::chrono::steady_clock::now() < limit)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (ended == 0) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &raw, 0);
                ADD_FAILURE() << "still watching after the signal";
            }
            EXPECT_TRUE(WIFSIGNALED(raw) && WTERMSIG(raw) == sig && !WCOREDUMP(raw)) << raw;
            const Ran r{0, testing::slurp(root_ / (tag + ".out")),
                        testing::slurp(root_ / (tag + ".err"))};
            // Handled: the watch said it was stopping.
            EXPECT_NE(r.err.find("Stopping:"), std::string::npos) << r.err;
            if (!busy) {
                EXPECT_EQ(count_of(r.out, "New image: "), 0u);
                continue;
            }
            EXPECT_EQ(count_of(r.out, "  Processed: "), 0u) << r.out << r.err;
            for (const auto& e : fs::directory_iterator(inbox / "processed"))
                ADD_FAILURE() << "left behind: " << e.path();
            const auto entries = history().list();
            ASSERT_TRUE(entries);
            EXPECT_TRUE(entries->empty());
            // Left for the next watch, which would take it up.
            fs::remove(inbox / name);
            fs::remove_all(inbox / "processed");
        }
}

}  // namespace
}  // namespace zintavel

namespace zintavel {
namespace {

class WatchRestart : public testing::ScratchHome {
  protected:
    std::vector<storage::HistoryEntry> entries() const {
        return storage::HistoryStore(config_dir() / "history.json").list().value();
    }
    fs::path inbox() const { return fs::canonical(work() / "inbox"); }
    void add_watch() {
        Preset slow;
        slow.name = "Slow";
        slow.convert = ConvertConfig::SingleFormat{ImageFormat::Avif};
        ASSERT_TRUE(storage::PresetStore(config_dir() / "presets").save(slow));
        fs::create_directories(work() / "inbox");
        ASSERT_EQ(run({"watch", "add", "inbox", "--preset", "Slow"}).status, 0);
    }
    // Starts a watch and waits until `seen` is in its output.
    pid_t watch_until(const std::string& tag, const std::string& seen) {
        const pid_t pid = spawn({"watch", "start"}, tag);
        EXPECT_TRUE(wait_for_output(
            tag, [&](const std::string& out) { return out.find(seen) != out.npos; },
            std::chrono::seconds(120)))
            << seen;
        return pid;
    }
    void stop(pid_t pid) {
        ::kill(pid, SIGINT);
        ::waitpid(pid, nullptr, 0);
    }
};

// Guards that an image a killed watch was making is taken up by the next
// watch, and that one whose output exists is not made again.
TEST_F(WatchRestart, AnImageLeftByAKilledWatchIsTakenUpAtTheNextStart) {
    add_watch();
    std::ofstream(inbox() / "done.png", std::ios::binary) << png_bytes(64, 48);
    fs::create_directories(inbox() / "processed");
    std::ofstream(inbox() / "processed/done.avif") << "made before";
    const pid_t first = watch_until("first", "Press Ctrl+C to stop.\n");
    // Moved in whole: the watch's look at what waits, as it starts, must not
    // catch it half written (a failure the next watch cannot know of).
    std::ofstream(root_ / "shot.png", std::ios::binary) << png_bytes(1600, 1200);
    fs::rename(root_ / "shot.png", inbox() / "shot.png");
    // The image is being encoded: killed outright, nothing is recorded.
    const std::string taken = "New image: " + (inbox() / "shot.png").native();
    // Closed again, unchanged, until the watcher (which may start a moment
    // after its banner) takes it.
    for (int i = 0; i < 50; ++i) {
        if (wait_for_output(
                "first", [&](const std::string& out) { return out.find(taken) != out.npos; },
                std::chrono::milliseconds(200)))
            break;
        ::close(::open((inbox() / "shot.png").c_str(), O_WRONLY | O_CLOEXEC));
    }
    ASSERT_NE(testing::slurp(root_ / "first.out").find(taken), std::string::npos);
    ::kill(first, SIGKILL);
    ::waitpid(first, nullptr, 0);
    EXPECT_FALSE(fs::exists(inbox() / "processed/shot.avif"));

    const pid_t second = watch_until("second", "  Processed: ");
    stop(second);
    const std::string out = testing::slurp(root_ / "second.out");
    EXPECT_EQ(count_of(out, "New image: "), 1u) << out;
    EXPECT_NE(out.find(taken), std::string::npos) << out;
    EXPECT_EQ(testing::slurp(inbox() / "processed/done.avif"), "made before");
    auto made = ImageLoader().load_pixels(inbox() / "processed/shot.avif");
    ASSERT_TRUE(made) << made.error().message();
    EXPECT_EQ(made->width(), 1600u);
    const auto recorded = entries();
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].succeeded, 1u);
}

// Guards that a file closed incomplete and then written whole leaves only
// the entry of the whole file, no failed one.
TEST_F(WatchRestart, AFileWrittenInTwoGoesIsNoFailure) {
    add_watch();
    const std::string png = png_bytes(64, 48);
    const pid_t pid = watch_until("run", "Press Ctrl+C to stop.\n");
    const fs::path file = inbox() / "halves.png";
    // Too little to decode. The watcher may start a moment after its banner:
    // the file is closed again, unchanged, until it is taken.
    const size_t first = 40;
    std::ofstream(file, std::ios::binary) << png.substr(0, first);
    for (int i = 0; i < 50; ++i) {
        if (wait_for_output(
                "run", [](const std::string& out) { return out.find("halves.png") != out.npos; },
                std::chrono::milliseconds(200)))
            break;
        ::close(::open(file.c_str(), O_WRONLY | O_CLOEXEC));
    }
    // The part fails (on standard error).
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (testing::slurp(root_ / "run.err").find("  Failed: ") == std::string::npos &&
           std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_NE(testing::slurp(root_ / "run.err").find("  Failed: "), std::string::npos);
    std::ofstream(file, std::ios::binary | std::ios::app) << png.substr(first);
    ASSERT_TRUE(wait_for_output(
        "run", [](const std::string& out) { return out.find("  Processed: ") != out.npos; }));
    stop(pid);
    const auto recorded = entries();
    ASSERT_EQ(recorded.size(), 1u) << testing::slurp(root_ / "run.out");
    EXPECT_EQ(recorded[0].succeeded, 1u);
    EXPECT_EQ(recorded[0].failed, 0u);
    EXPECT_EQ(recorded[0].outputs.size(), 1u);
}

// Guards that a copy never publishes a file still being written: the cut
// file fails and is recorded as failed, and once whole it is copied byte
// for byte and recorded as the one success. A rename-only preset once
// copied a cut JPEG or PNG as it stood and recorded it as processed. Files
// are cut both ways a slow copy leaves them: open while the watch starts,
// and closed between two writes.
TEST_F(WatchRestart, ACopyWaitsForTheWholeFile) {
    Preset renamed;
    renamed.name = "Renamed";
    renamed.rename = RenameConfig{};
    renamed.rename->prefix = "web_";
    ASSERT_TRUE(storage::PresetStore(config_dir() / "presets").save(renamed));
    fs::create_directories(work() / "inbox");
    ASSERT_EQ(run({"watch", "add", "inbox", "--preset", "Renamed"}).status, 0);
    struct Case {
        std::string name;
        ImageFormat format;
        // Still open, its first part written, when the watch starts.
        bool open_at_start;
    };
    const Case cases[] = {{"held.jpg", ImageFormat::Jpeg, true},
                          {"held.png", ImageFormat::Png, true},
                          {"closed.jpg", ImageFormat::Jpeg, false},
                          {"closed.png", ImageFormat::Png, false}};
    const size_t count = std::size(cases);
    std::vector<std::string> whole;
    std::vector<std::ofstream> writers;
    for (const Case& c : cases) {
        whole.push_back(noise_file_bytes(c.format));
        writers.emplace_back();
        if (!c.open_at_start) continue;
        // Cut inside the scan data or the image data, as a copy leaves it.
        writers.back().open(inbox() / c.name, std::ios::binary);
        writers.back() << whole.back().substr(0, whole.back().size() / 2) << std::flush;
    }
    const auto err = [&] { return testing::slurp(root_ / "run.err"); };
    // Outcomes so far, whichever they were.
    const auto outcomes = [&](const std::string& out) {
        return count_of(out, "  Processed: ") + count_of(err(), "  Failed: ");
    };
    // Closes the file again, unchanged, until the watch has taken it
    // `times` times: the watcher may start a moment after its banner.
    const auto until_taken = [&](const std::string& name, size_t times) {
        const std::string taken = "New image: " + (inbox() / name).native() + "\n";
        for (int i = 0; i < 100; ++i) {
            if (wait_for_output(
                    "run", [&](const std::string& out) { return count_of(out, taken) >= times; },
                    std::chrono::milliseconds(200)))
                return;
            ::close(::open((inbox() / name).c_str(), O_WRONLY | O_CLOEXEC));
        }
        ADD_FAILURE() << name << " not taken " << times << " times";
    };
    const auto history_holds = [&](auto done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done(entries()) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    };

    // Never left running: every wait below ends by its deadline.
    const pid_t pid = watch_until("run", "Press Ctrl+C to stop.\n");
    // The open files are taken up at the start, before any event is read.
    EXPECT_TRUE(wait_for_output(
        "run", [&](const std::string& out) { return outcomes(out) == 2; },
        std::chrono::seconds(60)));
    for (size_t i = 0; i < count; ++i) {
        if (cases[i].open_at_start) continue;
        std::ofstream(inbox() / cases[i].name, std::ios::binary)
            << whole[i].substr(0, whole[i].size() / 2);
        until_taken(cases[i].name, 1);
    }
    EXPECT_TRUE(wait_for_output(
        "run", [&](const std::string& out) { return outcomes(out) == count; },
        std::chrono::seconds(60)));
    // The cut files failed: nothing published, no success recorded.
    history_holds([&](const auto& e) { return e.size() >= count; });
    EXPECT_EQ(count_of(testing::slurp(root_ / "run.out"), "  Processed: "), 0u) << err();
    for (const Case& c : cases)
        EXPECT_EQ(count_of(err(), "  Failed: " + c.name + " - The file is damaged or incomplete"),
                  1u)
            << err();
    if (fs::exists(inbox() / "processed"))
        for (const auto& e : fs::directory_iterator(inbox() / "processed"))
            ADD_FAILURE() << "published while cut: " << e.path();
    for (const auto& e : entries())
        EXPECT_EQ(std::make_tuple(e.succeeded, e.failed, e.outputs.size()),
                  std::make_tuple(0ul, 1ul, size_t{0}));

    for (size_t i = 0; i < count; ++i) {
        const std::string rest = whole[i].substr(whole[i].size() / 2);
        if (cases[i].open_at_start) {
            writers[i] << rest;
            writers[i].close();
        } else {
            std::ofstream(inbox() / cases[i].name, std::ios::binary | std::ios::app) << rest;
        }
        until_taken(cases[i].name, 2);
    }
    EXPECT_TRUE(wait_for_output(
        "run", [&](const std::string& out) { return outcomes(out) == 2 * count; },
        std::chrono::seconds(60)));
    history_holds([&](const auto& list) {
        return std::count_if(list.begin(), list.end(),
                             [](const auto& e) { return e.succeeded == 1; }) >= ptrdiff_t(count);
    });
    stop(pid);
    const std::string out = testing::slurp(root_ / "run.out");
    EXPECT_EQ(count_of(out, "  Processed: "), count) << out << err();
    const fs::path processed = inbox() / "processed";
    for (size_t i = 0; i < count; ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(count_of(out, "New image: " + (inbox() / cases[i].name).native() + "\n"), 2u);
        const std::string copied = testing::slurp(processed / ("web_" + cases[i].name));
        EXPECT_TRUE(copied == whole[i])
            << copied.size() << " bytes, not the " << whole[i].size() << " written";
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(processed), fs::directory_iterator()),
              ptrdiff_t(count));
    // Only the whole files' entries remain, each undoable on its own.
    const auto recorded = entries();
    ASSERT_EQ(recorded.size(), count);
    std::set<std::string> outputs;
    for (const auto& e : recorded) {
        EXPECT_EQ(std::make_tuple(e.total, e.succeeded, e.failed), std::make_tuple(1ul, 1ul, 0ul));
        EXPECT_EQ(e.preset_name, "Renamed");
        ASSERT_EQ(e.outputs.size(), 1u);
        outputs.insert(e.outputs[0].path);
    }
    std::set<std::string> expected;
    for (const Case& c : cases)
        expected.insert((processed / ("web_" + c.name)).native());
    EXPECT_EQ(outputs, expected);
}

}  // namespace
}  // namespace zintavel
