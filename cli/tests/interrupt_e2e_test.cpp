// Batches interrupted by signals, killed outright, or writing into a closed
// pipe, through the built program.
#include <avif/avif.h>
#include <fcntl.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <map>
#include <random>
#include <set>

#include "e2e_home.hpp"
#include "image/encoder.hpp"
#include "image/loader.hpp"
#include "storage/history_store.hpp"

namespace zintavel {
namespace {

namespace fs = std::filesystem;
using storage::HistoryEntry;
using testing::Ran;
using namespace std::chrono_literals;

// A noisy PNG, slow enough to encode as AVIF that a batch can be caught
// in the middle.
std::string png_bytes(uint32_t seed, uint32_t width, uint32_t height) {
    auto image = Image::allocate(width, height, PixelLayout::Rgb8);
    std::mt19937 noise(seed);
    for (uint32_t y = 0; y < image->height(); ++y)
        for (size_t x = 0; x < image->stride(); ++x)
            image->row(y)[x] = static_cast<uint8_t>(noise());
    return *OutputEncoder{}.encode(*image, ImageFormat::Png, std::nullopt);
}

// Whether the file is a whole image: AVIF through libavif's own decoder.
bool decodes(const fs::path& path) {
    if (path.extension() != ".avif") return ImageLoader().load_pixels(path).has_value();
    avifDecoder* decoder = avifDecoderCreate();
    avifImage* image = avifImageCreateEmpty();
    const bool ok = avifDecoderReadFile(decoder, image, path.c_str()) == AVIF_RESULT_OK;
    avifImageDestroy(image);
    avifDecoderDestroy(decoder);
    return ok;
}

class Interrupted : public testing::ScratchHome {
  protected:
    void SetUp() override {
        ScratchHome::SetUp();
        fs::create_directories(work() / "in");
        for (int i = 0; i < kImages; ++i) {
            const std::string bytes = png_bytes(static_cast<uint32_t>(i), 400, 300);
            std::ofstream(work() / "in" / ("img" + std::to_string(100 + i) + ".png"),
                          std::ios::binary)
                << bytes;
        }
    }

    storage::HistoryStore history() const {
        return storage::HistoryStore(config_dir() / "history.json");
    }

    std::vector<std::string> batch_args(const std::string& out, const std::string& rule) const {
        return {"process", "in", "-o", out, "--format", "avif", "--overwrite", rule};
    }

    // Waits until the progress line shows `done` finished images.
    bool wait_for_progress(int done, const std::string& tag = "run") {
        const std::string mark = "[" + std::to_string(done) + "/";
        const auto end = std::chrono::steady_clock::now() + 60s;
        while (std::chrono::steady_clock::now() < end) {
            if (testing::slurp(root_ / (tag + ".err")).find(mark) != std::string::npos) return true;
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }

    // Every file under a final name in `out` is a whole image; returns the
    // names. Hidden temporary files must not be there either.
    std::set<std::string> whole_outputs(const fs::path& out) {
        std::set<std::string> names;
        if (!fs::exists(out)) return names;
        for (const auto& e : fs::directory_iterator(out)) {
            const std::string name = e.path().filename().native();
            EXPECT_FALSE(name.starts_with(".")) << name;
            EXPECT_GT(fs::file_size(e.path()), 0u) << name;
            EXPECT_TRUE(decodes(e.path())) << name << " is not a whole image";
            names.insert(name);
        }
        return names;
    }

    static constexpr int kImages = 16;
};

// Guards that every signal whose default ends the program stops the batch
// between images, prints the summary, records the interrupted batch and
// ends with the signal's status, without a core file. SIGHUP (a closed
// terminal) and SIGQUIT (Ctrl+\) once ended the program with no entry, and
// so did the rest of the table after them.
TEST_F(Interrupted, StopSignalsRecordTheBatchAndEndAsSignalled) {
    int round = 0;
    const int signals[] = {SIGINT,    SIGTERM, SIGHUP,  SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,
                           SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGIO,   SIGPWR,  SIGRTMIN};
    for (int sig : signals) {
        SCOPED_TRACE(::strsignal(sig));
        const std::string out = "out" + std::to_string(round++);
        // The last round's output would otherwise show progress before this
        // run has even installed its handlers.
        fs::remove(root_ / "run.out");
        fs::remove(root_ / "run.err");
        // On two processors most images are still waiting when the signal
        // comes; with a processor per image they would all be running.
        const pid_t pid = spawn(batch_args(out, "auto-rename"), "run", 2);
        ASSERT_TRUE(wait_for_progress(2));
        ::kill(pid, sig);
        int raw = 0;
        ::waitpid(pid, &raw, 0);
        ASSERT_TRUE(WIFSIGNALED(raw));
        EXPECT_EQ(WTERMSIG(raw), sig);
        EXPECT_FALSE(WCOREDUMP(raw)) << "a stop asked for is no crash";
        const std::string stdout_text = testing::slurp(root_ / "run.out");
        EXPECT_NE(stdout_text.find("Processing complete:"), std::string::npos) << stdout_text;
        EXPECT_NE(stdout_text.find("not processed (interrupted)"), std::string::npos)
            << stdout_text;

        const auto entries = history().list().value();
        ASSERT_EQ(entries.size(), static_cast<size_t>(round));
        const HistoryEntry& e = entries.back();
        EXPECT_TRUE(e.interrupted);
        EXPECT_EQ(e.total, static_cast<uint64_t>(kImages));
        EXPECT_LT(e.succeeded + e.failed, e.total);
        EXPECT_EQ(e.outputs.size(), e.succeeded);
        const auto written = whole_outputs(work() / out);
        EXPECT_EQ(written.size(), e.succeeded);
    }
    // Undo takes back the newest batch, interrupted as it was.
    Ran undo = run({"undo"});
    EXPECT_EQ(undo.status, 0) << undo.err;
    EXPECT_TRUE(fs::is_empty(work() / ("out" + std::to_string(round - 1))));
    EXPECT_FALSE(fs::is_empty(work() / ("out" + std::to_string(round - 2))));
}

// Guards that a signal sent as the summary is printed, when the batch is
// done but its entry not yet written, still leaves the entry. The handlers
// were once taken down with the run, so with a history of some megabytes
// (slow to rewrite) most such signals ended the program without one.
TEST_F(Interrupted, SignalAtTheSummaryStillRecordsTheBatch) {
    // About 8 MB of earlier batches, all recent enough to be kept.
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    std::vector<HistoryEntry> earlier(20);
    for (size_t i = 0; i < earlier.size(); ++i) {
        HistoryEntry& e = earlier[i];
        e.timestamp = std::to_string(now - 600 + static_cast<long>(i));
        e.input_dir = "/photos/in";
        e.output_dir = "/photos/out";
        for (int f = 0; f < 3000; ++f)
            e.output_files.push_back("/photos/out/a-rather-long-folder-name/for-a-big-history/" +
                                     std::string(60, 'x') + std::to_string(f) + ".webp");
        e.total = e.succeeded = e.output_files.size();
    }
    int round = 0;
    for (int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(::strsignal(sig));
        ASSERT_TRUE(history().write_all(earlier).has_value());
        const std::string out = "sum" + std::to_string(round++);
        fs::remove(root_ / "run.out");
        const pid_t pid = spawn({"process", "in", "-o", out, "--format", "webp"});
        const auto end = std::chrono::steady_clock::now() + 60s;
        while (testing::slurp(root_ / "run.out").find("Processing complete:") ==
                   std::string::npos &&
               std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(200us);
        ::kill(pid, sig);
        int raw = 0;
        ::waitpid(pid, &raw, 0);
        EXPECT_TRUE(WIFSIGNALED(raw) && WTERMSIG(raw) == sig) << raw;

        const auto entries = history().list().value();
        ASSERT_EQ(entries.size(), earlier.size() + 1);
        const HistoryEntry& e = entries.back();
        // The batch had finished: the entry is whole, not interrupted.
        EXPECT_FALSE(e.interrupted);
        EXPECT_EQ(e.succeeded, static_cast<uint64_t>(kImages));
        std::set<std::string> recorded;
        for (const auto& f : e.output_files)
            recorded.insert(fs::path(f).filename().native());
        EXPECT_EQ(recorded, whole_outputs(work() / out));
        EXPECT_EQ(recorded.size(), static_cast<size_t>(kImages));
    }
}

// Guards that the first signal abandons the images being encoded (the
// program does not wait for an encoder: nothing of theirs is written), and
// that a second signal while the history entry waits for its lock does not
// lose the entry.
TEST_F(Interrupted, StopAbandonsRunningEncodesAndASecondSignalKeepsTheEntry) {
    fs::create_directories(work() / "big");
    for (uint32_t i = 0; i < 4; ++i)
        std::ofstream(work() / "big" / ("big" + std::to_string(i) + ".png"), std::ios::binary)
            << png_bytes(i, 1800, 1400);
    // Held by the test: the entry waits for it after the summary.
    fs::create_directories(config_dir());
    const int lock =
        ::open((config_dir() / "history.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);

    const pid_t pid = spawn({"process", "big", "-o", "bigout", "--format", "avif"}, "run", 2);
    // The output folder is made just before the first encode starts.
    const auto end = std::chrono::steady_clock::now() + 60s;
    while (!fs::exists(work() / "bigout") && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(2ms);
    ASSERT_TRUE(fs::exists(work() / "bigout"));
    ::kill(pid, SIGINT);
    const auto printed = [&](const std::string& file, const std::string& text) {
        const auto until = std::chrono::steady_clock::now() + 60s;
        while (std::chrono::steady_clock::now() < until) {
            if (testing::slurp(root_ / file).find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(5ms);
        }
        return false;
    };
    ASSERT_TRUE(printed("run.out", "Processing complete:"));
    EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), 0) << "ended without its history entry";
    ::kill(pid, SIGINT);
    ASSERT_TRUE(printed("run.err", "saving the history entry"));
    ::close(lock);
    int raw = 0;
    ::waitpid(pid, &raw, 0);
    EXPECT_TRUE(WIFSIGNALED(raw) && WTERMSIG(raw) == SIGINT) << raw;

    const std::string out = testing::slurp(root_ / "run.out");
    EXPECT_NE(out.find("  Succeeded: 0\n"), std::string::npos) << out;
    EXPECT_NE(out.find("4 not processed (interrupted)"), std::string::npos) << out;
    EXPECT_TRUE(whole_outputs(work() / "bigout").empty());
    const auto entries = history().list().value();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_TRUE(entries[0].interrupted);
    EXPECT_EQ(entries[0].succeeded, 0u);
    EXPECT_TRUE(entries[0].output_files.empty());
}

// Guards that a batch killed at any moment leaves no empty or partial file
// under a final name, and that a rerun under each collision rule is right.
TEST_F(Interrupted, SlowKilledBatchesLeaveOnlyWholeFilesAndRerunsAreRight) {
    struct Trial {
        const char* rule;  // of the rerun
        int point;         // images finished before the kill
    };
    // Killed early, in the middle and near the end of the batch, a little
    // after an image finished: before, during and after writes.
    const Trial trials[] = {{"skip", 1}, {"overwrite", 6}, {"auto-rename", 12}};
    std::mt19937 jitter(std::random_device{}());
    int n = 0;
    for (const Trial& t : trials) {
        const std::string out = "out" + std::to_string(n++);
        fs::remove(root_ / "run.out");
        fs::remove(root_ / "run.err");
        const pid_t pid = spawn(batch_args(out, "auto-rename"));
        ASSERT_TRUE(wait_for_progress(t.point));
        std::this_thread::sleep_for(std::chrono::milliseconds(jitter() % 150));
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        // A fast machine may finish the batch before the kill lands; the
        // rerun must be right either way.
        const auto before = whole_outputs(work() / out);

        Ran rerun = finish_within(spawn(batch_args(out, t.rule)), 120s);
        ASSERT_EQ(rerun.status, 0) << rerun.err;
        const auto after = whole_outputs(work() / out);
        const std::string rule = t.rule;
        // Auto-rename keeps the finished outputs and writes every image anew.
        const size_t expected = rule == "auto-rename" ? before.size() + kImages : kImages;
        EXPECT_EQ(after.size(), expected) << rule;
        EXPECT_NE(rerun.out.find("Succeeded: " + std::to_string(kImages)), std::string::npos)
            << rerun.out;
        // Skip writes only what the killed batch had not finished.
        if (rule == "skip") {
            EXPECT_EQ(history().list().value().back().output_files.size(), kImages - before.size());
        }
    }
}

// Guards that a reader closing the pipe early neither kills the batch nor
// loses its history entry.
TEST_F(Interrupted, AClosedPipeLosesNothing) {
    // The reader is gone before the batch writes its summary.
    const std::string script = "cd '" + work().native() + "' && XDG_CONFIG_HOME='" +
                               (root_ / "config").native() + "' '" + ZINTAVEL_BINARY +
                               "' process in -o piped --format webp 2>/dev/null | head -c 0; "
                               "echo ${PIPESTATUS[0]} > '" +
                               (root_ / "status").native() + "'";
    std::string quoted = "'";
    for (char c : script)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    ASSERT_EQ(std::system(("bash -c " + quoted + "'").c_str()), 0);
    EXPECT_EQ(testing::slurp(root_ / "status"), "0\n");
    EXPECT_EQ(whole_outputs(work() / "piped").size(), static_cast<size_t>(kImages));
    const auto entries = history().list().value();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].succeeded, static_cast<uint64_t>(kImages));
    EXPECT_FALSE(entries[0].interrupted);
}

}  // namespace
}  // namespace zintavel
