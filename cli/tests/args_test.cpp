/*
 * Tests the command-line parser against the program's command tree. Each test turns a word list
 * into an args::Outcome through parse. It then either reads the typed arguments that to_commands
 * builds from the matches, or checks the args::Exit that carries help, version or usage-error
 * text. The helpers unwrap the nested variants so that each test states only the values it
 * expects. Usage errors are compared by their first line only, help text is matched as whole lines
 * in order, and the last test checks the number parsers that the option values rely on.
 */
#include "args.hpp"

#include <gtest/gtest.h>

#include "options.hpp"

namespace zintavel::cli {
namespace {

using Words = std::vector<std::string>;

// Calls cli_command() for every parse. The words start at the subcommand, with no program name in
// front.
args::Outcome parse(const Words& w) {
    return args::parse(cli_command(), w);
}

// The first line of a usage error, or "" when the parse did not fail.
std::string error_line(const Words& w) {
    auto out = parse(w);
    auto* e = std::get_if<args::Exit>(&out);
    // Only an exit with status 2 written to standard error counts as a usage error. Help and
    // version exits (status 0) and successful parses all give "", so a case that expects a message
    // fails visibly.
    if (!e || e->status != 2 || !e->to_stderr) return "";
    // Every usage error must end with the pointer to --help. This check runs inside the helper, so
    // a missing pointer is reported under whichever test called it.
    EXPECT_NE(e->text.find("\n\nFor more information, try '--help'.\n"), std::string::npos);
    // Cuts at the first newline. For a missing-argument error this keeps only the heading and
    // drops the list of arguments below it.
    return e->text.substr(0, e->text.find('\n'));
}

// Puts "process" in front, so a test gives only that subcommand's operands and options.
ProcessArgs process(const Words& w) {
    Words all{"process"};
    all.insert(all.end(), w.begin(), w.end());
    auto out = parse(all);
    // A refused parse is reported with its text. The std::get below then throws
    // std::bad_variant_access, which gtest reports as an exception in the test.
    if (auto* e = std::get_if<args::Exit>(&out)) ADD_FAILURE() << e->text;
    auto cmd = to_commands(std::get<args::Matches>(out));
    return std::get<ProcessArgs>(std::get<Commands>(cmd));
}

// Unlike process, this does not check for an exit. A parse that fails throws at std::get, so only
// words known to parse belong here.
Commands command(const Words& w) {
    auto out = parse(w);
    auto cmd = to_commands(std::get<args::Matches>(out));
    return std::get<Commands>(cmd);
}

// Options with a default value are filled in even when absent. Options without one stay unset or
// false, as the last two checks show.
TEST(Parser, ProcessDefaults) {
    const ProcessArgs p = process({"a.jpg"});
    EXPECT_EQ(p.input, Words{"a.jpg"});
    EXPECT_EQ(p.algorithm, "lanczos3");
    EXPECT_EQ(p.overwrite, "auto-rename");
    EXPECT_EQ(p.watermark_position, "bottom-right");
    // These floats compare exactly because 0.5, 24.0 and 0.25 are exactly representable.
    EXPECT_EQ(p.watermark_opacity, 0.5f);
    EXPECT_EQ(p.watermark_font_size, 24.0f);
    EXPECT_EQ(p.watermark_color, "ffffff");
    EXPECT_EQ(p.watermark_margin, 10u);
    EXPECT_EQ(p.watermark_scale, 0.25f);
    EXPECT_EQ(p.rename_counter_position, "after-suffix");
    EXPECT_EQ(p.rename_counter_start, 1u);
    EXPECT_EQ(p.rename_counter_padding, 3u);
    EXPECT_FALSE(p.preset || p.output || p.resize || p.brightness || p.canvas_padding);
    EXPECT_FALSE(p.recursive || p.sharpen || p.strip_gps);
}

TEST(Parser, ProcessValues) {
    // Mixes the three ways to give a value: as the next word, after "=", or glued to a short
    // option ("-oout" gives "out"). Negative numbers pass after "=", and "--" ends the options, so
    // "-odd.jpg" becomes an input.
    const ProcessArgs p = process({"a.jpg",
                                   "dir",
                                   "b.png",
                                   "--brightness",
                                   "-20",
                                   "--contrast=-5",
                                   "--watermark-rotation=-45",
                                   "--format",
                                   "jpg",
                                   "-oout",
                                   "-r",
                                   "--avif-speed",
                                   "10",
                                   "--jpeg-quality",
                                   "100",
                                   "--png-level",
                                   "12",
                                   "--watermark-opacity",
                                   "0",
                                   "--watermark-scale=1",
                                   "--canvas-padding",
                                   "4294967295",
                                   "--",
                                   "-odd.jpg"});
    // Inputs keep their order even with options placed between them.
    EXPECT_EQ(p.input, (Words{"a.jpg", "dir", "b.png", "-odd.jpg"}));
    EXPECT_EQ(p.brightness, -20);
    EXPECT_EQ(p.contrast, -5);
    // The rotation is kept as text, not converted to a number.
    EXPECT_EQ(p.watermark_rotation, "-45");
    EXPECT_EQ(p.format, "jpg");
    EXPECT_EQ(p.output, "out");
    EXPECT_TRUE(p.recursive);
    // Each value sits at the top of its range: speed 10, quality 100, level 12, and padding
    // 4294967295, the largest 32-bit unsigned value.
    EXPECT_EQ(p.avif_speed, 10);
    EXPECT_EQ(p.jpeg_quality, 100);
    EXPECT_EQ(p.png_level, 12);
    EXPECT_EQ(p.watermark_opacity, 0.0f);
    EXPECT_EQ(p.watermark_scale, 1.0f);
    EXPECT_EQ(p.canvas_padding, 4294967295u);
    EXPECT_EQ(process({"x", "-o", "o2"}).output, "o2");
    EXPECT_EQ(process({"x", "--output=o3"}).output, "o3");
    // A font size may use exponent form: "1e1" is 10.
    EXPECT_EQ(process({"x", "--watermark-font-size", "1e1"}).watermark_font_size, 10.0f);
}

// Guards file names that are not UTF-8, as file managers pass them: a path
// takes any bytes, and a preset named with a leading dash stays a value.
TEST(Parser, PathsTakeAnyBytes) {
    const ProcessArgs p = process({"caf\xe9.jpg", "ok.jpg", "-o", "out\xff", "--preset=-web",
                                   "--watermark-image", "m\xe9.png"});
    EXPECT_EQ(p.input, (Words{"caf\xe9.jpg", "ok.jpg"}));
    EXPECT_EQ(p.output, "out\xff");
    EXPECT_EQ(p.preset, "-web");
    EXPECT_EQ(p.watermark_image, "m\xe9.png");
    // Any other word must still be UTF-8.
    EXPECT_EQ(error_line({"process", "a", "b\xff", "--nope\xff"}),
              "error: invalid UTF-8 was detected in one or more arguments");
}

// Actions of preset and watch nest one level deeper: a PresetAction or WatchAction variant holds
// the specific action.
TEST(Parser, OtherSubcommands) {
    auto create =
        std::get<PresetCreate>(std::get<PresetAction>(command({"preset", "create", "X"})));
    EXPECT_EQ(create.name, "X");
    // The description defaults to an empty string when not given.
    EXPECT_EQ(create.description, "");
    auto exp = std::get<PresetExport>(
        std::get<PresetAction>(command({"preset", "export", "N", "-o", "f.json"})));
    EXPECT_EQ(exp.output, "f.json");
    auto add = std::get<WatchAdd>(
        std::get<WatchAction>(command({"watch", "add", "--preset", "Web", "-r", "in"})));
    EXPECT_EQ(add.path, "in");
    EXPECT_EQ(add.preset, "Web");
    EXPECT_TRUE(add.recursive);
    EXPECT_EQ(std::get<UndoArgs>(command({"undo"})).last, 1u);
    // Zero is accepted for --last. "+18446744073709551615", the largest 64-bit unsigned value with
    // a leading plus, parses exactly.
    EXPECT_EQ(std::get<UndoArgs>(command({"undo", "--last", "0"})).last, 0u);
    EXPECT_EQ(std::get<UndoArgs>(command({"undo", "--last", "+18446744073709551615"})).last,
              18446744073709551615u);
    // history, undo and the watch group's start are checked by alternative only, since they carry
    // no values here.
    EXPECT_TRUE(std::holds_alternative<HistoryArgs>(command({"history"})));
    EXPECT_TRUE(
        std::holds_alternative<WatchStart>(std::get<WatchAction>(command({"watch", "start"}))));
}

// Each case pairs a word list with the first line of the error it must produce.
TEST(Parser, UsageErrors) {
    struct Case {
        Words argv;
        std::string first_line;
    };
    // Message tails shared by several cases.
    const std::string opacity = "opacity must be between 0.0 and 1.0";
    const std::string font_size = "must be a finite number of at least 0.5";
    const std::string degrees = "must be a finite number of degrees";
    // The edges here: "--resiz" is no accepted prefix of --resize. "--watermark-rotation -45" is
    // refused for a missing value, while the attached form "=-45" parses. "--last=-1" reaches the
    // integer parser and fails on its digits. 18446744073709551616 is one past the 64-bit unsigned
    // maximum. 3000000000 lies above the 32-bit signed range.
    const Case cases[] = {
        {{"process"}, "error: the following required arguments were not provided:"},
        {{"process", "a", "--version"}, "error: unexpected argument '--version' found"},
        {{"process", "a", "--resiz", "1"}, "error: unexpected argument '--resiz' found"},
        {{"process", "a", "--watermark-opacity", "1.5"},
         "error: invalid value '1.5' for '--watermark-opacity <WATERMARK_OPACITY>': " + opacity},
        {{"process", "a", "--watermark-opacity=-0.1"},
         "error: invalid value '-0.1' for '--watermark-opacity <WATERMARK_OPACITY>': " + opacity},
        {{"process", "a", "--watermark-opacity", "nan"},
         "error: invalid value 'nan' for '--watermark-opacity <WATERMARK_OPACITY>': " + opacity},
        // The scale once was refused as an opacity.
        {{"process", "a", "--watermark-scale", "2"},
         "error: invalid value '2' for '--watermark-scale <WATERMARK_SCALE>': scale must be "
         "between 0.0 and 1.0"},
        // Font sizes and rotations that drew no mark were once taken.
        {{"process", "a", "--watermark-font-size", "0"},
         "error: invalid value '0' for '--watermark-font-size <WATERMARK_FONT_SIZE>': " +
             font_size},
        {{"process", "a", "--watermark-font-size=-5"},
         "error: invalid value '-5' for '--watermark-font-size <WATERMARK_FONT_SIZE>': " +
             font_size},
        {{"process", "a", "--watermark-font-size", "nan"},
         "error: invalid value 'nan' for '--watermark-font-size <WATERMARK_FONT_SIZE>': " +
             font_size},
        {{"process", "a", "--watermark-font-size", "inf"},
         "error: invalid value 'inf' for '--watermark-font-size <WATERMARK_FONT_SIZE>': " +
             font_size},
        // Sizes that round to no pixel drew nothing and reported success.
        {{"process", "a", "--watermark-font-size", "1e-30"},
         "error: invalid value '1e-30' for '--watermark-font-size <WATERMARK_FONT_SIZE>': " +
             font_size},
        {{"process", "a", "--watermark-font-size", "0.49"},
         "error: invalid value '0.49' for '--watermark-font-size <WATERMARK_FONT_SIZE>': " +
             font_size},
        {{"process", "a", "--watermark-font-size", "big"},
         "error: invalid value 'big' for '--watermark-font-size <WATERMARK_FONT_SIZE>': invalid "
         "float literal"},
        {{"process", "a", "--watermark-rotation", "nan"},
         "error: invalid value 'nan' for '--watermark-rotation <WATERMARK_ROTATION>': " + degrees},
        {{"process", "a", "--watermark-rotation", "inf"},
         "error: invalid value 'inf' for '--watermark-rotation <WATERMARK_ROTATION>': " + degrees},
        {{"process", "a", "--watermark-rotation=-1e39"},
         "error: invalid value '-1e39' for '--watermark-rotation <WATERMARK_ROTATION>': " +
             degrees},
        {{"process", "a", "--watermark-opacity", "half"},
         "error: invalid value 'half' for '--watermark-opacity <WATERMARK_OPACITY>': invalid "
         "float literal"},
        {{"process", "a", "--watermark-rotation", "-45"},
         "error: a value is required for '--watermark-rotation <WATERMARK_ROTATION>' but none "
         "was supplied"},
        {{"process", "a", "--format", "JPG"}, "error: invalid value 'JPG' for '--format <FORMAT>'"},
        {{"process", "a", "--algorithm", "Lanczos3"},
         "error: invalid value 'Lanczos3' for '--algorithm <ALGORITHM>'"},
        {{"process", "a", "--avif-speed", "11"},
         "error: invalid value '11' for '--avif-speed <AVIF_SPEED>': 11 is not in 0..=10"},
        {{"process", "a", "--jpeg-quality", "0"},
         "error: invalid value '0' for '--jpeg-quality <JPEG_QUALITY>': 0 is not in 1..=100"},
        {{"process", "a", "--webp-quality", "101"},
         "error: invalid value '101' for '--webp-quality <WEBP_QUALITY>': 101 is not in 1..=100"},
        {{"process", "a", "--png-level", "13"},
         "error: invalid value '13' for '--png-level <PNG_LEVEL>': 13 is not in 1..=12"},
        {{"process", "a", "--avif-quality", "abc"},
         "error: invalid value 'abc' for '--avif-quality <AVIF_QUALITY>': invalid digit found in "
         "string"},
        {{"process", "a", "--canvas-padding=-1"},
         "error: invalid value '-1' for '--canvas-padding <CANVAS_PADDING>': -1 is not in "
         "0..=4294967295"},
        {{"process", "a", "--brightness", "3000000000"},
         "error: invalid value '3000000000' for '--brightness <BRIGHTNESS>': 3000000000 is not "
         "in -2147483648..=2147483647"},
        {{"process", "a", "--resize"},
         "error: a value is required for '--resize <RESIZE>' but none was supplied"},
        {{"process", "a", "--sharpen=yes"},
         "error: unexpected value 'yes' for '--sharpen' found; no more were expected"},
        {{"process", "a", "--resize", "1", "--resize", "2"},
         "error: the argument '--resize <RESIZE>' cannot be used multiple times"},
        {{"preset", "export", "n"}, "error: the following required arguments were not provided:"},
        {{"watch", "add", "p"}, "error: the following required arguments were not provided:"},
        {{"preset", "rename"}, "error: unrecognized subcommand 'rename'"},
        {{"frobnicate"}, "error: unrecognized subcommand 'frobnicate'"},
        {{"history", "extra"}, "error: unexpected argument 'extra' found"},
        {{"undo", "--last", "-1"},
         "error: a value is required for '--last <LAST>' but none was supplied"},
        {{"undo", "--last=-1"},
         "error: invalid value '-1' for '--last <LAST>': invalid digit found in string"},
        {{"undo", "--last", "18446744073709551616"},
         "error: invalid value '18446744073709551616' for '--last <LAST>': number too large to "
         "fit in target type"},
        // Only a path may hold bytes that are not UTF-8.
        {{"process", "a", "--preset", "x\xff"},
         "error: invalid UTF-8 was detected in one or more arguments"},
        {{"process", "a", "--pre\xffset=x"},
         "error: invalid UTF-8 was detected in one or more arguments"},
        {{"watch", "add", "in\xff", "--preset", "x"},
         "error: invalid UTF-8 was detected in one or more arguments"},
        {{"hist\xff"}, "error: invalid UTF-8 was detected in one or more arguments"},
        {{"help", "nope"}, "error: unrecognized subcommand 'nope'"},
    };
    // The last word labels a failing case, which for most cases is the value being tested.
    for (const auto& c : cases)
        EXPECT_EQ(error_line(c.argv), c.first_line) << c.argv.back();
}

// Values the watermark options take, at the edges of what they accept.
TEST(Parser, WatermarkNumbersAtTheirEdges) {
    // 0.5 is the smallest font size accepted, while 0.49 is refused above. 1e30 is a finite float
    // and is kept as text, unlike -1e39.
    const ProcessArgs p = process({"a", "--watermark-font-size", "0.5", "--watermark-rotation",
                                   "1e30", "--watermark-scale", "1"});
    EXPECT_EQ(p.watermark_font_size, 0.5f);
    EXPECT_EQ(p.watermark_rotation, "1e30");
    EXPECT_EQ(p.watermark_scale, 1.0f);
    // Text that is no number is the command's to refuse, with its own message.
    EXPECT_EQ(process({"a", "--watermark-rotation", "sideways"}).watermark_rotation, "sideways");
}

// Guards the hint on a value that starts with '-': it is taken for an
// option, so the error says how to give it, and the form it names parses.
// A word that is an option of the command gets no hint.
TEST(Parser, AValueStartingWithAHyphenHintsAtTheAttachedForm) {
    // Each case gives the words and the attached form the hint should suggest.
    struct Case {
        Words argv;
        std::string tip;  // empty: none
    };
    // In "--resize -out" the word is read as -o with the value "ut", so no hint is given. The same
    // holds for real options such as --format, -r and --help.
    const Case cases[] = {
        {{"process", "a", "--watermark-rotation", "-45"}, "--watermark-rotation=-45"},
        {{"process", "a", "--watermark-font-size", "-3"}, "--watermark-font-size=-3"},
        {{"process", "a", "-o", "-9"}, "--output=-9"},
        {{"process", "a", "--resize", "-out"}, ""},  // -o with the value "ut"
        {{"undo", "--last", "-1"}, "--last=-1"},
        {{"process", "a", "--resize", "--format", "webp"}, ""},
        {{"process", "a", "--resize", "-r"}, ""},
        {{"process", "a", "--resize", "--help"}, ""},
    };
    for (const Case& c : cases) {
        // Labels each case by its option and value, the last two words.
        SCOPED_TRACE(c.argv[c.argv.size() - 2] + " " + c.argv.back());
        auto out = parse(c.argv);
        const auto* e = std::get_if<args::Exit>(&out);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->status, 2);
        // The hint follows the error after a blank line and comes before the usage line.
        const std::string tip = "\n\n  tip: to pass '";
        if (c.tip.empty()) {
            EXPECT_EQ(e->text.find(tip), std::string::npos) << e->text;
            continue;
        }
        const std::string value = c.argv.back();
        EXPECT_NE(e->text.find(tip + value + "' as the value, use '" + c.tip + "'\n\nUsage: "),
                  std::string::npos)
            << e->text;
        // Replaces option and value, the last two words of every case with a tip, by the suggested
        // attached form.
        Words fixed(c.argv.begin(), c.argv.end() - 2);
        fixed.push_back(c.tip);
        const auto again = parse(fixed);
        const auto* refused = std::get_if<args::Exit>(&again);
        // Parsed, or refused for the value itself and no longer for its form.
        if (refused) {
            // For example, "--watermark-font-size=-3" now reaches the value check and is refused
            // as below 0.5. "--output=-9" simply parses.
            EXPECT_NE(refused->text.find("invalid value '" + value), std::string::npos);
        }
    }
}

// Missing arguments are listed one per line, options before positionals. The usage line names them
// in that same order.
TEST(Parser, MissingRequiredListsEachArgument) {
    auto out = parse({"preset", "export"});
    const auto& e = std::get<args::Exit>(out);
    EXPECT_EQ(e.text.substr(0, e.text.find("\n\nUsage")),
              "error: the following required arguments were not provided:\n"
              "  --output <OUTPUT>\n  <NAME>");
    EXPECT_NE(e.text.find("Usage: zintavel preset export --output <OUTPUT> <NAME>\n"),
              std::string::npos);
}

TEST(Parser, HelpVersionAndMissingSubcommand) {
    struct Case {
        Words argv;
        int status;
        bool to_stderr;
        Words help_of;  // empty with status 0: the version line
    };
    // An empty word list, or a group without its subcommand, prints that level's help to standard
    // error with status 2. Asking for help prints the same text to standard output with status 0.
    // "help process", "process --help" and "preset help export" all pick the same help.
    const Case cases[] = {
        {{}, 2, true, {}},
        {{"preset"}, 2, true, {"preset"}},
        {{"watch"}, 2, true, {"watch"}},
        {{"--help"}, 0, false, {}},
        {{"-h"}, 0, false, {}},
        {{"help"}, 0, false, {}},
        {{"help", "process"}, 0, false, {"process"}},
        {{"help", "preset", "create"}, 0, false, {"preset", "create"}},
        {{"preset", "help", "export"}, 0, false, {"preset", "export"}},
        {{"process", "--help"}, 0, false, {"process"}},
        {{"watch", "add", "-h"}, 0, false, {"watch", "add"}},
    };
    for (const auto& c : cases) {
        auto out = parse(c.argv);
        const auto* e = std::get_if<args::Exit>(&out);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->status, c.status);
        EXPECT_EQ(e->to_stderr, c.to_stderr);
        // Compared against help_text itself, so this test checks which help is chosen, not its
        // wording.
        EXPECT_EQ(e->text, args::help_text(cli_command(), c.help_of));
    }
    // Both spellings print only the name-and-version line, with status 0.
    for (const Words& v : {Words{"--version"}, Words{"-V"}}) {
        auto out = parse(v);
        const auto& e = std::get<args::Exit>(out);
        EXPECT_EQ(e.status, 0);
        EXPECT_EQ(e.text, "zintavel 0.1.0\n");
    }
}

// Checks that `text` holds each of `lines` as a whole line, in this order.
void expect_lines_in_order(const std::string& text, const Words& lines) {
    // Search position; only text after the previous match is searched.
    size_t at = 0;
    for (const std::string& l : lines) {
        // Newlines on both sides make each entry match a whole line rather than a prefix. So the
        // text must have a line before the first entry and a newline after the last.
        const size_t found = text.find("\n" + l + "\n", at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << l;
        // Moves one past the newline that opens the match, so the newline ending this line can
        // also open the next one when the lines are adjacent.
        at = found + 1;
    }
}

TEST(Help, RootLevel) {
    // The root help, the same text shown for --help, -h and help.
    const std::string h = args::help_text(cli_command(), {});
    EXPECT_TRUE(
        h.starts_with("Batch image processor - resize, convert, compress, strip metadata, "
                      "watermark, and rename\n\nUsage: zintavel <COMMAND>\n"));
    // Only chosen lines are checked, in order; other lines may lie between them.
    expect_lines_in_order(
        h, {"Commands:", "  process  Process images with a preset or custom operations",
            "  preset   Manage presets (list, create, delete, import, export)",
            "  watch    Manage watch folders for automatic processing of new images",
            "  history  View processing history (recent batches, file counts, sizes, and times)",
            "  undo     Undo recent batch operations by moving output files to system trash",
            "  help     Print this message or the help of the given subcommand(s)", "Options:",
            "  -h, --help     Print help", "  -V, --version  Print version", "EXAMPLES:",
            "    zintavel process photos/ --watermark \"(c) 2026\" --watermark-tiled "
            "--watermark-rotation 45 --watermark-color ff0000",
            "    zintavel watch add ~/incoming --preset \"Web Upload\"",
            "For more details on any subcommand:", "  zintavel help <command>"});
    // The root help ends with the line pointing at process --help.
    EXPECT_TRUE(h.ends_with("\n  zintavel process --help\n"));
}

TEST(Help, ProcessLevel) {
    const std::string h = args::help_text(cli_command(), Words{"process"});
    EXPECT_TRUE(
        h.starts_with("Process images with a preset or custom operations\n\n"
                      "Usage: zintavel process [OPTIONS] <INPUT>...\n"));
    // The group headings must appear in this order, with one sample option checked under some of
    // them.
    expect_lines_in_order(
        h,
        {"Arguments:",
         "  <INPUT>...  Input files or directories",
         "Options:",
         "      --preset <PRESET>  Preset name to use (see 'zintavel preset list' for available "
         "presets)",
         "  -o, --output <OUTPUT>  Output directory [default: <input>/processed]",
         "Resize:",
         "      --algorithm <ALGORITHM>  Resize algorithm [default: lanczos3] [possible values: "
         "lanczos3, catmullrom, bilinear, nearest]",
         "Convert:",
         "Compress:",
         "Metadata:",
         "Transform:",
         "Adjustments:",
         "      --brightness <BRIGHTNESS>                Brightness adjustment (-100 to 100, 0 = "
         "no change)",
         "Watermark:",
         "      --watermark-opacity <WATERMARK_OPACITY>      Watermark opacity (0.0 = invisible, "
         "1.0 = fully opaque) [default: 0.5]",
         "Rename:",
         "Output:",
         "  -r, --recursive                Scan input directories recursively for images",
         "EXAMPLES:",
         "TEMPLATE VARIABLES (for --rename-template):"});
    EXPECT_TRUE(h.ends_with("\n  Example: --rename-template \"{name}_{width}x{height}.{ext}\"\n"));
    // 59 arguments, each listed once.
    EXPECT_EQ(process_command().args.size(), 59u);
}

TEST(Help, NestedLevels) {
    const std::string w = args::help_text(cli_command(), Words{"watch", "add"});
    // Required options appear in the usage after [OPTIONS] and before the positional path.
    EXPECT_TRUE(w.starts_with(
        "Add a folder to watch for new images, with a preset to apply automatically\n\n"
        "Usage: zintavel watch add [OPTIONS] --preset <PRESET> <PATH>\n"));
    expect_lines_in_order(
        w, {"  <PATH>  Folder path to watch for new images",
            "      --preset <PRESET>  Preset to apply to new images (see 'zintavel preset list')",
            "  -r, --recursive        Also watch subdirectories"});
    const std::string u = args::help_text(cli_command(), Words{"undo"});
    expect_lines_in_order(u,
                          {"      --last <LAST>  Number of recent batches to undo [default: 1]"});
    const std::string s = args::help_text(cli_command(), Words{"watch", "start"});
    EXPECT_TRUE(
        s.starts_with("Start watching all active folders. Blocks until Ctrl+C. Processed "
                      "files go to <folder>/processed/\n\nUsage: zintavel watch start\n"));
}

TEST(ValueParsers, Numbers) {
    // parse_integer gives either the number as int64_t or an error message. A leading '+' is
    // accepted.
    EXPECT_EQ(std::get<int64_t>(args::parse_integer("+800", 0, 1000)), 800);
    // The empty string and a lone sign each have their own message.
    EXPECT_EQ(std::get<std::string>(args::parse_integer("", 0, 9)),
              "cannot parse integer from empty string");
    EXPECT_EQ(std::get<std::string>(args::parse_integer("+", 0, 9)),
              "invalid digit found in string");
    // A number too large for 64 bits is refused for overflow before the range 0..9 is checked.
    EXPECT_EQ(std::get<std::string>(args::parse_integer("99999999999999999999", 0, 9)),
              "number too large to fit in target type");
    // The lowest int64_t value parses exactly when the range allows it.
    EXPECT_EQ(std::get<int64_t>(args::parse_integer("-9223372036854775808", INT64_MIN, 0)),
              INT64_MIN);
    struct FloatCase {
        const char* text;
        bool ok;
    };
    // parse_decimal_f64 accepts an optional sign, digits with a dot on either side or none, an
    // exponent, and the words inf and NaN. It refuses a bare exponent, a lone dot, hex,
    // surrounding spaces and a comma for the decimal point.
    const FloatCase floats[] = {{"1.5", true},   {".5", true},    {"5.", true},  {"-2e3", true},
                                {"+1E-2", true}, {"inf", true},   {"NaN", true}, {"1e", false},
                                {".", false},    {"0x10", false}, {" 1", false}, {"1,5", false}};
    for (const auto& c : floats)
        EXPECT_EQ(args::parse_decimal_f64(c.text).has_value(), c.ok) << c.text;
    // parse_float narrows to float: 1e40 overflows to infinity and -1e-50 underflows to zero.
    // Negative zero compares equal to 0.0f, so the sign of that zero is not checked.
    EXPECT_EQ(std::get<float>(args::parse_float("1e40")), std::numeric_limits<float>::infinity());
    EXPECT_EQ(std::get<float>(args::parse_float("-1e-50")), 0.0f);
}

}  // namespace
}  // namespace zintavel::cli
