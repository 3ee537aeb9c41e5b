// What the help says, checked against what the built program does, and
// watermark values that would draw nothing or could never fit.
#include <time.h>

#include <set>

#include "args.hpp"
#include "e2e_home.hpp"
#include "image/encoder.hpp"
#include "options.hpp"

namespace zintavel {
namespace {

namespace fs = std::filesystem;
using testing::Ran;

std::string process_help() {
    const std::vector<std::string> path{"process"};
    return cli::args::help_text(cli::cli_command(), path);
}

// The words of the example whose title holds `title` in the process help:
// its lines joined where they end in a backslash, split at blanks outside
// double quotes, without the program's name.
std::vector<std::string> help_example(std::string_view title) {
    const std::string help = process_help();
    size_t at = help.find(title);
    if (at == std::string::npos) return {};
    at = help.find("    zintavel ", at);
    if (at == std::string::npos) return {};
    std::string command;
    for (size_t end; (end = help.find('\n', at)) != std::string::npos; at = end + 1) {
        std::string line = help.substr(at, end - at);
        const bool more = line.ends_with('\\');
        if (more) line.pop_back();
        command += line + " ";
        if (!more) break;
    }
    std::vector<std::string> words;
    std::string word;
    bool quoted = false, in_word = false;
    for (char c : command) {
        if (c == '"') {
            quoted = !quoted;
            in_word = true;
        } else if (c == ' ' && !quoted) {
            if (in_word) words.push_back(word);
            word.clear();
            in_word = false;
        } else {
            word += c;
            in_word = true;
        }
    }
    if (!words.empty()) words.erase(words.begin());  // "zintavel"
    return words;
}

std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> names;
    if (fs::exists(folder))
        for (const auto& e : fs::directory_iterator(folder))
            names.insert(e.path().filename().native());
    return names;
}

std::string today_in_utc() {
    const time_t now = ::time(nullptr);
    struct tm parts {};
    ::gmtime_r(&now, &parts);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &parts);
    return text;
}

class HelpClaims : public testing::ScratchHome {
  protected:
    void write_png(const fs::path& path, uint32_t width, uint32_t height) {
        fs::create_directories(path.parent_path());
        auto image = Image::allocate(width, height, PixelLayout::Rgb8);
        ASSERT_TRUE(image);
        for (uint32_t y = 0; y < height; ++y)
            std::fill_n(image->row(y), image->stride(), static_cast<uint8_t>(40 + y % 100));
        ASSERT_TRUE(OutputEncoder().encode_to_file(*image, path, ImageFormat::Png, std::nullopt));
    }
};

// The "Sequential numbering" example once renamed nothing and said
// nothing: the counter options alone trigger no rename. The example now
// numbers every image, and the counter options alone earn a warning.
TEST_F(HelpClaims, SequentialNumberingExampleNumbersEveryImage) {
    for (const char* name : {"beach.png", "dune.png", "reef.png"})
        write_png(work() / "photos" / name, 16, 12);
    const std::vector<std::string> example = help_example("Sequential numbering");
    ASSERT_FALSE(example.empty());
    ASSERT_EQ(example.front(), "process");
    ASSERT_EQ(example[1], "photos/");
    Ran r = run(example);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(names_in(work() / "photos/processed"),
              (std::set<std::string>{"photo-0001.png", "photo-0002.png", "photo-0003.png"}))
        << r.out << r.err;

    // The counter options with nothing to number: names are kept, and the
    // run says why.
    r = run({"process", "photos/", "-o", "plain", "--rename-counter-position", "replace-name",
             "--rename-counter-padding", "4"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(names_in(work() / "plain"),
              (std::set<std::string>{"beach.png", "dune.png", "reef.png"}));
    EXPECT_NE(r.err.find("Warning: the --rename-counter-* options number names only together "
                         "with another --rename-* option"),
              std::string::npos)
        << r.err;
    // Without them, no such warning.
    r = run({"process", "photos/", "-o", "quiet"});
    EXPECT_EQ(r.err.find("--rename-counter"), std::string::npos) << r.err;
}

// The template lines of the help once said {counter} took its padding from
// --rename-counter-padding and {date} was the file's modification date:
// each line now says what the name holds.
TEST_F(HelpClaims, TemplateVariablesNameWhatTheHelpSays) {
    write_png(work() / "one/shot.png", 8, 8);
    // An old modification date: a name from it would show.
    fs::last_write_time(work() / "one/shot.png",
                        fs::file_time_type::clock::now() - std::chrono::hours(24 * 400));
    struct Case {
        std::string help_line;  // as the help shows it
        std::string tmpl;
        std::vector<std::string> stems;  // any of them (the date may turn over)
    };
    const std::string before = today_in_utc();
    const Case cases[] = {
        {"  {counter}   Sequential number, not padded (--rename-counter-padding does\n"
         "              not apply; use {counter:N})\n",
         "{counter}",
         {"1"}},
        {"  {counter:N} Sequential number with N-digit padding\n", "{counter:3}", {"001"}},
        {"  {date}      Today's date in UTC (YYYY-MM-DD), not the file's\n", "{date}", {before}},
    };
    const std::string help = process_help();
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tmpl);
        EXPECT_NE(help.find(c.help_line), std::string::npos) << help;
        const std::string out = "out" + std::to_string(n++);
        Ran r = run({"process", "one", "-o", out, "--rename-template", c.tmpl + ".{ext}",
                     "--rename-counter-padding", "4"});
        ASSERT_EQ(r.status, 0) << r.err;
        std::vector<std::string> stems = c.stems;
        if (c.tmpl == "{date}") stems.push_back(today_in_utc());
        const auto names = names_in(work() / out);
        ASSERT_EQ(names.size(), 1u);
        const std::string stem = fs::path(*names.begin()).stem().native();
        EXPECT_NE(std::find(stems.begin(), stems.end(), stem), stems.end()) << stem;
    }
}

// Font sizes of 0, below 0, NaN or under half a pixel and rotations of NaN
// or infinity once wrote every image without a mark and ended with status 0.
// They are usage errors now, refused before any image is read.
TEST_F(HelpClaims, WatermarkNumbersThatDrawNothingAreUsageErrors) {
    write_png(work() / "one/shot.png", 8, 8);
    const std::vector<std::string> refused[] = {
        {"--watermark-font-size", "0"},   {"--watermark-font-size=-12"},
        {"--watermark-font-size", "nan"}, {"--watermark-font-size", "1e-30"},
        {"--watermark-rotation", "nan"},  {"--watermark-rotation", "inf"},
        {"--watermark-rotation=-inf"},    {"--watermark-scale", "2"},
    };
    for (const auto& options : refused) {
        SCOPED_TRACE(options.front());
        std::vector<std::string> argv{"process", "one", "--watermark", "(c)"};
        argv.insert(argv.end(), options.begin(), options.end());
        Ran r = run(argv);
        EXPECT_EQ(r.status, 2);
        EXPECT_TRUE(r.err.starts_with("error: invalid value '")) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(fs::exists(work() / "one/processed"));
    }
}

// A text mark larger than the picture in either direction shows only in
// part or not at all: the image is written, with a warning naming it. A
// mark that fits gets none.
TEST_F(HelpClaims, AMarkLargerThanTheImageIsNamedInAWarning) {
    write_png(work() / "in/wide.png", 1000, 800);
    struct Case {
        const char* font_size;
        bool warned;
    };
    int n = 0;
    for (const Case c : {Case{"5000", true}, Case{"24", false}}) {
        SCOPED_TRACE(c.font_size);
        const std::string out = "marked" + std::to_string(n++);
        Ran r = run({"process", "in", "-o", out, "--watermark", "(c) 2026", "--watermark-font-size",
                     c.font_size});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("Succeeded: 1"), std::string::npos) << r.out << r.err;
        EXPECT_TRUE(fs::exists(work() / out / "wide.png"));
        const std::string warning = "wide.png: the watermark (";
        EXPECT_EQ(r.err.find(warning) != std::string::npos, c.warned) << r.err;
        if (c.warned) {
            EXPECT_NE(r.err.find("is larger than the image (1000x800) and is cut off"),
                      std::string::npos)
                << r.err;
        }
    }
}

}  // namespace
}  // namespace zintavel
