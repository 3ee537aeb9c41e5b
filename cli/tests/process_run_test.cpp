/*
 * Tests the process command's run stage: duration text, the history timestamp, run_process with
 * injected batch and history services, preset lookup, and expansion of input paths. FakeRun stands
 * in for the engine and the history store. Its execute sends one progress update per source, with
 * scripted warnings, and returns a canned BatchResult; its add_history records the entry and
 * limits. The ProcessCommand fixture makes a fresh temporary folder current for each test, so
 * relative paths given to touch and expand_inputs resolve inside it and are removed afterwards.
 */
#include "process_run.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "base/text.hpp"
#include "common.hpp"
#include "process.hpp"

namespace zintavel::cli {
namespace {

namespace fs = std::filesystem;

// Under a second whole milliseconds print; under a minute, seconds with one decimal, so 59999
// rounds to 60.0s rather than switching to minutes. From 60000 on, whole minutes and seconds
// print, 125500 giving 2m 5s with the half second dropped.
TEST(FormatDuration, Table) {
    struct Case {
        uint64_t ms;
        const char* want;
    };
    const Case cases[] = {{0, "0ms"},       {999, "999ms"},   {1000, "1.0s"},
                          {59999, "60.0s"}, {60000, "1m 0s"}, {125500, "2m 5s"}};
    for (const auto& c : cases)
        EXPECT_EQ(format_duration(c.ms), c.want) << c.ms;
}

TEST(UnixTimestamp, IsCurrentDecimalSeconds) {
    const std::string t = unix_timestamp();
    ASSERT_FALSE(t.empty());
    EXPECT_EQ(t.find_first_not_of("0123456789"), std::string::npos);
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    // Two seconds of slack absorb a clock tick between the two reads.
    EXPECT_LE(std::abs(std::stoll(t) - now), 2);
}

// A run with a fake engine that reports `result` after one progress call per
// source, and a history that records what it is given.
struct FakeRun {
    // Returned by the fake execute unless run_error is set.
    BatchResult result;
    // When set, execute fails before any progress call.
    std::optional<ZintavelError> run_error;
    // When set, add_history still records the entry and limits, then fails.
    std::optional<ZintavelError> history_error;
    // Returned by a successful add_history; a non-empty trim makes the run print its warning.
    storage::HistoryTrim history_trim;
    // Warnings each progress call carries, by call.
    std::vector<std::vector<std::pair<std::string, std::string>>> update_warnings;
    std::vector<HistoryEntry> history;
    // The entry count and day limits add_history received, kept in one vector so both compare at
    // once.
    std::vector<size_t> limits;
    // Copy of the job execute received, to check how the run built its sources.
    ProcessingJob seen_job;
    std::ostringstream out, err;

    // execute and add_history are lambdas capturing this object by reference, so they must not
    // outlive it. Update i carries i+1 of the total, the source's file name and the warnings
    // scripted for that call, or none once the script runs out.
    int run(RunInput in) {
        BatchServices s;
        s.execute = [&](const ProcessingJob& job,
                        const ProgressCallback& cb) -> Result<BatchResult> {
            seen_job = job;
            if (run_error) return std::unexpected(*run_error);
            for (size_t i = 0; i < job.sources.size(); ++i)
                cb(ProgressUpdate{
                    i + 1, job.sources.size(), display_path(job.sources[i].path.filename()), 0, 0,
                    i < update_warnings.size() ? update_warnings[i]
                                               : decltype(update_warnings)::value_type{},
                    std::nullopt});
            return result;
        };
        s.add_history = [&](HistoryEntry e, size_t n,
                            uint32_t days) -> Result<storage::HistoryTrim> {
            history.push_back(std::move(e));
            limits = {n, days};
            if (history_error) return std::unexpected(*history_error);
            return history_trim;
        };
        Console console{out, err};
        return run(std::move(in), console, s);
    }
    static int run(RunInput in, Console& c, const BatchServices& s) {
        return run_process(std::move(in), c, s);
    }
};

// Three images of different formats with an empty input folder and an output folder that is never
// created, so history keeps both as given.
RunInput three_images(std::optional<std::string> preset = std::nullopt) {
    RunInput in;
    in.images = {"a.jpg", "b.png", "c.gif"};
    in.input_dir = "";
    in.output_dir = "out/relative";
    in.preset = std::move(preset);
    return in;
}

// Output grows from 1000 to 1250 bytes, so the size line shows 1.2 KB and a 25% increase, and 1500
// ms prints as 1.5s. Failures are listed with their reason and detail, and history receives limits
// of 50 entries and 30 days.
TEST(ProcessRun, SummaryWithFailuresAndHistoryEntry) {
    FakeRun f;
    f.result.total = 3;
    f.result.succeeded = 2;
    f.result.failed = 1;
    f.result.errors = {{"c.gif", "Not an image file", "Failed to load image 'c.gif': bad"}};
    f.result.output_files = {"/o/a.jpg", "/o/b.png"};
    f.result.outputs = {{"/o/a.jpg", 1, 2, 3, 4}, {"/o/b.png", 1, 5, 6, 7}};
    f.result.total_input_bytes = 1000;
    f.result.total_output_bytes = 1250;
    f.result.elapsed_ms = 1500;
    // Read before the run so the entry's timestamp can be checked not to be earlier.
    const std::string before = unix_timestamp();
    EXPECT_EQ(f.run(three_images("blog photos")), 0);

    EXPECT_EQ(f.seen_job.sources.size(), 3u);
    EXPECT_EQ(f.seen_job.sources[1].path, "b.png");
    // Each source's format comes from its file extension, so b.png becomes Png.
    EXPECT_EQ(f.seen_job.sources[1].original_format, ImageFormat::Png);
    // Each progress line starts with a carriage return so it overwrites the previous one on a
    // terminal, and a newline closes the last.
    EXPECT_EQ(f.err.str(), "\r[1/3] a.jpg...\r[2/3] b.png...\r[3/3] c.gif...\n");
    EXPECT_EQ(f.out.str(),
              "\nProcessing complete:\n"
              "  Succeeded: 2\n"
              "  Failed:    1\n"
              "  Size:      1000 B -> 1.2 KB (+25% increase)\n"
              "  Time:      1.5s\n"
              "  Output:    out/relative\n"
              "\nErrors:\n"
              "  c.gif - Not an image file (Failed to load image 'c.gif': bad)\n");

    ASSERT_EQ(f.history.size(), 1u);
    const HistoryEntry& e = f.history[0];
    EXPECT_EQ(f.limits, (std::vector<size_t>{50, 30}));
    EXPECT_GE(std::stoll(e.timestamp), std::stoll(before));
    EXPECT_EQ(e.preset_name, "blog photos");
    // The output folder was never created, so it stays as derived; "" is
    // the current folder and cannot be resolved either.
    EXPECT_EQ(e.output_dir, "out/relative");
    EXPECT_EQ(e.input_dir, "");
    EXPECT_EQ(e.total, 3u);
    EXPECT_EQ(e.failed, 1u);
    EXPECT_EQ(e.output_files, f.result.output_files);
    // The identities the batch read when it wrote the files, not the files now.
    EXPECT_EQ(e.outputs, f.result.outputs);
    EXPECT_EQ(e.elapsed_ms, 1500u);
}

// Warnings used to be written by the engine while the image ran: each one
// still shows between the progress lines, as it did, and the ones no update
// carried come after the last progress line.
TEST(ProcessRun, WarningsShowWhereTheEngineUsedToPrintThem) {
    struct Case {
        const char* name;
        std::vector<std::vector<std::pair<std::string, std::string>>> updates;
        std::string err;
    };
    const std::pair<std::string, std::string> a{"a.jpg", "failed to copy metadata to o/a.jpg"},
        b{"b.png", "metadata cannot be preserved for png format (o/b.png)"},
        c{"c.gif", "failed to strip metadata from o/c.gif"};
    // An update's warnings print before its own progress line, ending the previous line. So in the
    // first case a and b land after the lines of the images they belong to. Result warnings that
    // no update carried, c in the first case, come after the last progress line, and then a
    // newline closes the progress output.
    const Case cases[] = {
        {"one by one: each update brings the image before it",
         {{}, {a}, {b}},
         "\r[1/3] a.jpg...Warning: failed to copy metadata to o/a.jpg\n"
         "\r[2/3] b.png...Warning: metadata cannot be preserved for png format (o/b.png)\n"
         "\r[3/3] c.gif...Warning: failed to strip metadata from o/c.gif\n\n"},
        {"workers: each update brings its own image",
         {{a}, {b}, {c}},
         "Warning: failed to copy metadata to o/a.jpg\n\r[1/3] a.jpg..."
         "Warning: metadata cannot be preserved for png format (o/b.png)\n\r[2/3] b.png..."
         "Warning: failed to strip metadata from o/c.gif\n\r[3/3] c.gif...\n"},
    };
    for (const auto& c_ : cases) {
        FakeRun f;
        f.result.total = 3;
        f.result.succeeded = 3;
        f.result.warnings = {a, b, c};
        f.update_warnings = c_.updates;
        EXPECT_EQ(f.run(three_images()), 0);
        EXPECT_EQ(f.err.str(), c_.err) << c_.name;
        EXPECT_TRUE(f.out.str().starts_with("\nProcessing complete:\n  Succeeded: 3\n")) << c_.name;
    }
}

// The percentage is the rounded reduction: 1 byte left of 3 gives 67%. It shows 0% reduction
// whenever input is zero, even when output grew. 1000 bytes still prints in B. With no failures,
// the Failed line and the Errors section are left out.
TEST(ProcessRun, SizeLineForms) {
    struct Case {
        uint64_t in, out;
        const char* line;
    };
    const Case cases[] = {
        {2048, 1024, "  Size:      2.0 KB -> 1.0 KB (50% reduction)\n"},
        {1000, 1000, "  Size:      1000 B -> 1000 B (0% reduction)\n"},
        {0, 0, "  Size:      0 B -> 0 B (0% reduction)\n"},
        {0, 10, "  Size:      0 B -> 10 B (0% reduction)\n"},
        {3, 1, "  Size:      3 B -> 1 B (67% reduction)\n"},
    };
    for (const auto& c : cases) {
        FakeRun f;
        f.result.total_input_bytes = c.in;
        f.result.total_output_bytes = c.out;
        f.result.succeeded = 1;
        EXPECT_EQ(f.run(three_images()), 0);
        EXPECT_NE(f.out.str().find(c.line), std::string::npos) << f.out.str();
        EXPECT_EQ(f.out.str().find("Failed:"), std::string::npos);
        EXPECT_EQ(f.out.str().find("Errors:"), std::string::npos);
    }
}

// Folders that exist are stored in history as absolute paths, here the current folder, while the
// summary shows the output folder as given.
TEST(ProcessRun, ResolvedFoldersInHistory) {
    FakeRun f;
    RunInput in = three_images();
    in.input_dir = ".";
    in.output_dir = ".";
    EXPECT_EQ(f.run(std::move(in)), 0);
    EXPECT_NE(f.out.str().find("  Output:    .\n"), std::string::npos);
    EXPECT_EQ(f.history.at(0).output_dir, fs::current_path().string());
    EXPECT_EQ(f.history.at(0).input_dir, fs::current_path().string());
}

// A failed execute prints its error on stderr, returns 1, writes nothing to stdout and saves no
// history. A failing history save still returns 0 and ends stderr with a warning carrying the
// error message.
TEST(ProcessRun, FailedRunAndFailedHistory) {
    FakeRun failed;
    failed.run_error = ZintavelError(ZintavelError::Processing{"thread_pool", "no threads"});
    EXPECT_EQ(failed.run(three_images()), 1);
    EXPECT_EQ(failed.err.str(),
              "\nProcessing failed: Processing error in 'thread_pool': no threads\n");
    EXPECT_EQ(failed.out.str(), "");
    EXPECT_TRUE(failed.history.empty());

    FakeRun nohist;
    nohist.history_error = ZintavelError::io_text("disk full");
    EXPECT_EQ(nohist.run(three_images()), 0);
    EXPECT_TRUE(nohist.err.str().ends_with("Warning: failed to save history (undo may not work): " +
                                           nohist.history_error->message() + "\n"));

    // What a save left out to stay readable is said once, as a warning.
    FakeRun trimmed;
    trimmed.history_trim = {2, 0};
    EXPECT_EQ(trimmed.run(three_images()), 0);
    const std::string err = trimmed.err.str();
    EXPECT_TRUE(err.ends_with("...\nWarning: " + trimmed.history_trim.warning() + "\n")) << err;
    EXPECT_EQ(err.find("Warning"), err.rfind("Warning")) << err;
}

// Built-in names match case-insensitively without calling load (loads stays 0) and return the
// built-in's own spelling, so a user preset of that name is not used. User presets are found by
// exact name through load or by a case-insensitive match in the list. find_preset turns not-found
// into nullopt.
TEST(FindPreset, BuiltinsThenUserPresets) {
    Preset mine;
    mine.name = "My Set";
    Preset shadow;
    shadow.name = "blog photos";
    shadow.description = "user copy";
    int loads = 0;
    UserPresets users;
    users.load = [&](std::string_view name) -> Result<Preset> {
        ++loads;
        if (name == "Exact") {
            Preset p;
            p.name = "Exact";
            return p;
        }
        if (name == "Broken")
            return std::unexpected(ZintavelError(ZintavelError::Preset{"Broken.json: bad"}));
        return std::unexpected(
            ZintavelError(ZintavelError::Preset{"Preset '" + std::string(name) + "' not found"}));
    };
    users.list = [&]() -> Result<std::vector<Preset>> { return std::vector<Preset>{mine, shadow}; };

    auto blog = find_preset("BLOG PHOTOS", users);
    ASSERT_TRUE(blog);
    EXPECT_EQ(blog->name, "Blog Photos");
    EXPECT_FALSE(blog->is_custom);
    EXPECT_EQ(loads, 0);
    EXPECT_EQ(find_preset("my set", users)->name, "My Set");
    EXPECT_EQ(find_preset("Exact", users)->name, "Exact");
    EXPECT_EQ(find_preset("nothing", users), std::nullopt);
    // A file of the name that cannot be used is an error, not "not found".
    EXPECT_EQ(lookup_preset("Broken", users).error().message(), "Preset error: Broken.json: bad");

    // A list that fails is treated as no match rather than an error.
    users.list = []() -> Result<std::vector<Preset>> {
        return std::unexpected(ZintavelError::io_text("unreadable"));
    };
    EXPECT_EQ(find_preset("my set", users), std::nullopt);
}

class ProcessCommand : public ::testing::Test {
  protected:
    // mkdtemp fills in the XXXXXX inside tmpl's buffer, so a mutable string is passed. The
    // previous current folder is saved so TearDown can restore it before removing the tree.
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "zintavel-proc-XXXXXX").string();
        root_ = fs::path(::mkdtemp(tmpl.data()));
        old_ = fs::current_path();
        fs::current_path(root_);
    }
    void TearDown() override {
        fs::current_path(old_);
        fs::remove_all(root_);
    }
    static void touch(const fs::path& p) {
        // A bare file name has an empty parent path, so the current folder is passed instead.
        fs::create_directories(p.parent_path().empty() ? "." : p.parent_path());
        std::ofstream(p) << "x";
    }
    // Gives the enumerated text options valid values so each test varies only the inputs and the
    // fields it sets itself.
    static ProcessArgs args(std::vector<std::string> input, bool recursive = false) {
        ProcessArgs a;
        a.input = std::move(input);
        a.recursive = recursive;
        a.algorithm = "lanczos3";
        a.overwrite = "auto-rename";
        a.watermark_position = "bottom-right";
        a.watermark_color = "ffffff";
        a.rename_counter_position = "after-suffix";
        return a;
    }
    fs::path root_, old_;
};

// Inputs keep command-line order, duplicates included. Non-images and missing paths only warn, and
// a folder adds its images whatever the case of their extension. With no folder input, the input
// folder is empty and output goes to 'processed'.
TEST_F(ProcessCommand, InputExpansionWarnsAndKeepsOrder) {
    touch("a.jpg");
    touch("notes.txt");
    touch("dir/b.PNG");
    std::ostringstream err;
    auto got = expand_inputs(args({"a.jpg", "notes.txt", "missing.png", "dir", "a.jpg"}), err);
    EXPECT_EQ(err.str(),
              "Warning: 'notes.txt' is not a recognized image format, skipping\n"
              "Warning: 'missing.png' not found, skipping\n");
    EXPECT_EQ(got.images, (std::vector<fs::path>{"a.jpg", "dir/b.PNG", "a.jpg"}));
    EXPECT_EQ(got.input_dir, "");
    EXPECT_EQ(got.output_dir, "processed");
}

// Guards the output folder against the listing order of a recursive walk,
// and a recursive run against re-processing an earlier run's outputs.
TEST_F(ProcessCommand, FolderInputAnchorsTheOutputFolder) {
    touch("photos/a/z.jpg");
    touch("photos/b.jpg");
    // This file sits in the default output folder and must be left out of the recursive walk.
    touch("photos/processed/b.jpg");
    std::ostringstream err;
    auto got = expand_inputs(args({"photos"}, true), err);
    EXPECT_EQ(got.input_dir, "photos");
    EXPECT_EQ(got.output_dir, "photos/processed");
    EXPECT_EQ(got.images, (std::vector<fs::path>{"photos/a/z.jpg", "photos/b.jpg"}));

    // The missing input is skipped. With an explicit output inside the walked folder, that folder
    // is left out instead, so photos/a/z.jpg drops out and photos/processed/b.jpg is included.
    ProcessArgs with_output = args({"empty-missing", "photos"}, true);
    with_output.output = "photos/a";
    got = expand_inputs(with_output, err);
    EXPECT_EQ(got.output_dir, "photos/a");
    EXPECT_EQ(got.images, (std::vector<fs::path>{"photos/b.jpg", "photos/processed/b.jpg"}));
}

// Failures before the run return 1 without calling execute: no images found, an unknown preset, or
// a bad option. A preset name matches case-insensitively and is echoed in its stored spelling. The
// successful run ends stderr with the newline that closes its empty progress output.
TEST_F(ProcessCommand, MessagesBeforeTheRun) {
    touch("a.jpg");
    struct Case {
        ProcessArgs a;
        int status;
        std::string out, err;
    };
    ProcessArgs none = args({"nothing.jpg"});
    ProcessArgs preset = args({"a.jpg"});
    preset.preset = "web OPTIMIZATION";
    ProcessArgs unknown = args({"a.jpg"});
    unknown.preset = "Nope";
    ProcessArgs bad = args({"a.jpg"});
    bad.resize = "0";
    const Case cases[] = {
        {none, 1, "",
         "Warning: 'nothing.jpg' not found, skipping\nNo images found in the specified "
         "input(s)\n"},
        {unknown, 1, "Found 1 image(s)\n",
         "Preset 'Nope' not found. Use 'zintavel preset list' to see available presets.\n"},
        {bad, 1, "Found 1 image(s)\n", "Resize width must be greater than zero\n"},
        {preset, 0, "Found 1 image(s)\nUsing preset: Web Optimization\n", "\n"},
    };
    for (const auto& c : cases) {
        std::ostringstream out, err;
        Console console{out, err};
        int runs = 0;
        BatchServices s;
        s.execute = [&](const ProcessingJob& job, const ProgressCallback&) -> Result<BatchResult> {
            ++runs;
            // Only the preset case reaches execute, so these checks concern that case alone.
            EXPECT_EQ(job.output_dir, "processed");
            EXPECT_TRUE(job.convert.has_value());  // from the preset
            return BatchResult{};
        };
        s.add_history = [](HistoryEntry, size_t, uint32_t) -> Result<storage::HistoryTrim> {
            return {};
        };
        EXPECT_EQ(process_with(c.a, console, s, user_presets()), c.status);
        EXPECT_TRUE(out.str().starts_with(c.out)) << out.str();
        EXPECT_EQ(err.str(), c.err);
        EXPECT_EQ(runs, c.status == 0 ? 1 : 0);
    }
}

}  // namespace
}  // namespace zintavel::cli
