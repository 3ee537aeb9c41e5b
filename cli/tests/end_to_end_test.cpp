// Runs the built program in a scratch folder with its own configuration
// folder, and checks statuses and the exact texts on both streams.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "storage/preset_store.hpp"

namespace {

using namespace zintavel;
namespace fs = std::filesystem;

// Holds the exit status (-1 if the program did not exit normally) and the full text of both
// streams.
struct Ran {
    int status;
    std::string out, err;
};

// Reads the whole file as bytes; a file that cannot be opened yields an empty string.
std::string slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Single-quotes for the shell, where each ' becomes '\'' (close, escaped quote, reopen). For
// example, it's becomes 'it'\''s'.
std::string quote(const std::string& s) {
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

class EndToEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the XXXXXX and creates the folder, so tests never share a root.
        std::string tmpl = (fs::temp_directory_path() / "zintavel-e2e-XXXXXX").string();
        root_ = fs::path(::mkdtemp(tmpl.data()));
        fs::create_directories(root_ / "work");
        // a.jpg only has an image's extension; its content is not image data.
        std::ofstream(root_ / "work/a.jpg") << "not really a jpeg";
        std::ofstream(root_ / "work/notes.txt") << "text";
    }
    void TearDown() override { fs::remove_all(root_); }

    // Builds one shell command that changes to work, sets only XDG_CONFIG_HOME for the program,
    // and sends the streams to root/out and root/err, which each run overwrites. The fixture never
    // creates root/config, so tests can check that the program wrote nothing there.
    Ran run(const std::vector<std::string>& args) {
        std::string cmd = "cd " + quote((root_ / "work").string()) +
                          " && XDG_CONFIG_HOME=" + quote((root_ / "config").string()) + " " +
                          quote(ZINTAVEL_BINARY);
        for (const auto& a : args)
            cmd += " " + quote(a);
        cmd += " >" + quote((root_ / "out").string()) + " 2>" + quote((root_ / "err").string());
        // std::system returns a wait status. The program is the last command in the line, so its
        // exit code comes back through WEXITSTATUS.
        const int raw = std::system(cmd.c_str());
        return Ran{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(root_ / "out"),
                   slurp(root_ / "err")};
    }
    fs::path root_;
};

TEST_F(EndToEnd, HelpVersionAndUsageStatuses) {
    // With no arguments, the help text goes to stderr with status 2. --help prints exactly the
    // same text to stdout with status 0.
    Ran none = run({});
    EXPECT_EQ(none.status, 2);
    EXPECT_EQ(none.out, "");
    EXPECT_TRUE(
        none.err.starts_with("Batch image processor - resize, convert, compress, strip "
                             "metadata, watermark, and rename\n"));
    Ran help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out, none.err);
    EXPECT_EQ(help.err, "");

    Ran version = run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "zintavel 0.1.0\n");

    // A command group given without a subcommand is a usage error, status 2.
    Ran watch = run({"watch"});
    EXPECT_EQ(watch.status, 2);
    EXPECT_TRUE(
        watch.err.starts_with("Manage watch folders for automatic processing of new "
                              "images\n\nUsage: zintavel watch <COMMAND>\n"));

    // Format values are case-sensitive, so "JPG" is a usage error with clap-style framing.
    Ran bad = run({"process", "a.jpg", "--format", "JPG"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_TRUE(bad.err.starts_with("error: invalid value 'JPG' for '--format <FORMAT>'\n"));
    EXPECT_TRUE(bad.err.ends_with("\n\nFor more information, try '--help'.\n"));

    Ran utf8 = run({"process", "a.jpg", "--watermark", "a\xff"});
    EXPECT_EQ(utf8.status, 2);
    EXPECT_TRUE(utf8.err.starts_with("error: invalid UTF-8"));
}

// Inputs are scanned before options are checked. Each case first prints "Found 1 image(s)" and the
// notes.txt warning, then its own message, and ends with status 1.
TEST_F(EndToEnd, ProcessMessagesEndWithStatusOne) {
    struct Case {
        std::vector<std::string> options;
        std::string err;
    };
    // "1200x" has an empty height. The format-map case warns about the self-mapping jpg=jpeg and
    // then fails on heic.
    const Case cases[] = {
        {{"--resize", "fit:0x100"}, "Fit dimensions must be greater than zero\n"},
        {{"--resize", "1200x"}, "Invalid resize height: ''\n"},
        {{"--format", "png", "--format-map", "png=webp"},
         "Error: cannot use both --format and --format-map at the same time\n"},
        {{"--format-map", "png"},
         "Invalid format mapping: 'png'. Use 'from=to' (e.g., 'png=webp')\n"},
        {{"--format-map", "jpg=jpeg,png=heic"},
         "Warning: format mapping 'jpg=jpeg' maps to itself, skipping\n"
         "Unknown format: 'heic'. Supported: jpeg, png, webp, avif, gif, tiff, bmp\n"},
        {{"--crop-aspect-ratio", "16:0"}, "Aspect ratio values must be positive\n"},
        {{"--watermark", "a", "--watermark-image", "b.png"},
         "Error: cannot use both --watermark (text) and --watermark-image at the same time\n"},
        {{"--watermark-rotation=sideways"},
         "Invalid watermark rotation: 'sideways'. Use 45, -45, 90, or a custom degree value\n"},
        {{"--watermark-image", "logo.png"}, "Watermark image not found: logo.png\n"},
        {{"--preset", "No Such"},
         "Preset 'No Such' not found. Use 'zintavel preset list' to see available presets.\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv{"process", "a.jpg", "notes.txt"};
        argv.insert(argv.end(), c.options.begin(), c.options.end());
        Ran r = run(argv);
        EXPECT_EQ(r.status, 1) << c.options.front();
        EXPECT_EQ(r.out, "Found 1 image(s)\n");
        EXPECT_EQ(r.err,
                  "Warning: 'notes.txt' is not a recognized image format, skipping\n" + c.err);
    }
    // Neither input yields an image: one warning for each, then the final error.
    Ran empty = run({"process", "notes.txt", "gone/"});
    EXPECT_EQ(empty.status, 1);
    EXPECT_EQ(empty.err,
              "Warning: 'notes.txt' is not a recognized image format, skipping\n"
              "Warning: 'gone/' not found, skipping\n"
              "No images found in the specified input(s)\n");
    // Nothing is written before the arguments are known to be good.
    EXPECT_FALSE(fs::exists(root_ / "work/processed"));
    EXPECT_FALSE(fs::exists(root_ / "config"));
}

// An existing file as -o once failed every image with "Not a directory"
// and ended with status 0, a link to nothing failed each with "File
// exists", and a link that leads back to itself with "Too many levels of
// symbolic links": the run is refused before any image is read.
TEST_F(EndToEnd, OutputThatIsAFileIsRefusedFirst) {
    // taken is a plain file, dangling points at nothing, loop points at itself, and about and
    // round point at each other.
    std::ofstream(root_ / "work/taken") << "mine";
    fs::create_symlink("gone", root_ / "work/dangling");
    fs::create_symlink("loop", root_ / "work/loop");
    fs::create_symlink("round", root_ / "work/about");
    fs::create_symlink("about", root_ / "work/round");
    // For nested paths, the message names the first part of the path that is a file or a bad link.
    const struct {
        std::string output, err;
    } cases[] = {
        {"taken", "Output folder 'taken' is a file, not a folder\n"},
        {"taken/sub/deeper",
         "Output folder 'taken/sub/deeper' cannot be made: 'taken' is a file, not a folder\n"},
        {"notes.txt", "Output folder 'notes.txt' is a file, not a folder\n"},
        {"dangling", "Output folder 'dangling' is a link to 'gone', which does not exist\n"},
        {"dangling/sub",
         "Output folder 'dangling/sub' cannot be made: 'dangling' is a link to 'gone', which "
         "does not exist\n"},
        {"loop", "Output folder 'loop' is a link to 'loop', which leads back to itself\n"},
        {"loop/sub",
         "Output folder 'loop/sub' cannot be made: 'loop' is a link to 'loop', which leads back "
         "to itself\n"},
        {"about", "Output folder 'about' is a link to 'round', which leads back to itself\n"},
    };
    for (const auto& c : cases) {
        // stdout must stay empty: the output folder is checked even before inputs are counted.
        Ran r = run({"process", "a.jpg", "-o", c.output});
        EXPECT_EQ(r.status, 1) << c.output;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
    }
    // The existing files keep their content, and the missing link target is not created.
    EXPECT_EQ(slurp(root_ / "work/taken"), "mine");
    EXPECT_EQ(slurp(root_ / "work/notes.txt"), "text");
    EXPECT_FALSE(fs::exists(root_ / "work/gone"));
    EXPECT_FALSE(fs::exists(root_ / "config"));
}

TEST_F(EndToEnd, UserPresetFoundInAnyCase) {
    Preset mine;
    mine.name = "My Set";
    ASSERT_TRUE(fs::create_directories(root_ / "config/zintavel/presets"));
    ASSERT_TRUE(storage::PresetStore(root_ / "config/zintavel/presets").save(mine));
    // The stored name "My Set" is matched by "my set", and the preset line shows the stored
    // capitalisation.
    Ran r = run({"process", "a.jpg", "--preset", "my set"});
    EXPECT_EQ(r.out.substr(0, r.out.find("Using preset: My Set\n")), "Found 1 image(s)\n");
    // Built-ins match in any case too, and are printed with their own capitalisation.
    Ran builtin = run({"process", "a.jpg", "--preset", "PRIVACY CLEAN"});
    EXPECT_TRUE(builtin.out.starts_with("Found 1 image(s)\nUsing preset: Privacy Clean\n"));
}

}  // namespace
