// The Rename page's logic: preview names, duplicates and statistics, the
// find-pattern check against the batch's limits, and variable insertion.
#include "state/forms/rename_preview.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <regex>

#include "base/sanitizer.hpp"
#include "engine/image_task.hpp"
#include "engine/output_plan.hpp"
#include "state/job/batch_job.hpp"

namespace zintavel::gtk {
namespace {

namespace fs = std::filesystem;

// Puts each name under /photos, so the preview's old names are bare file names without a folder.
std::vector<fs::path> paths(std::initializer_list<const char*> names) {
    std::vector<fs::path> out;
    for (const char* n : names)
        out.push_back(fs::path("/photos") / n);
    return out;
}

// Collects the preview's proposed names in row order.
std::vector<std::string> new_names(const RenamePreview& p) {
    std::vector<std::string> out;
    for (const auto& r : p.rows)
        out.push_back(r.new_name);
    return out;
}

// For each rename rule, the preview's names must equal the file names the batch's output planning
// writes into /out.
TEST(RenamePreview, EveryRuleNamesAsTheBatch) {
    struct Case {
        const char* what;
        void (*set)(JobConfig&);
        std::vector<std::string> expected;
    };
    // A mixed-case extension and a non-ASCII name test extension normalising and character
    // handling.
    const auto files = paths({"My Photo.jpg", "b.PNG", "Ünïcode day.jpeg"});
    const std::vector<Case> cases = {
        {"prefix and suffix",
         [](JobConfig& c) { c.rename_prefix = "x_", c.rename_suffix = "_y"; },
         {"x_My Photo_y.jpg", "x_b_y.png", "x_Ünïcode day_y.jpg"}},
        {"underscores, lower case",
         [](JobConfig& c) {
             // Lowering also maps the non-ASCII Ü and ï, which gives ünïcode_day.
             c.rename_replace_spaces = SpaceReplacement::Underscore;
             c.rename_case = CaseMode::Lower;
         },
         {"my_photo.jpg", "b.png", "ünïcode_day.jpg"}},
        {"camel case, alphanumeric",
         [](JobConfig& c) {
             // Alphanumeric drops Ü and ï, leaving "ncode day", which camel case then joins as
             // ncodeDay.
             c.rename_replace_spaces = SpaceReplacement::CamelCase;
             c.rename_special_chars = SpecialChars::Alphanumeric;
         },
         {"MyPhoto.jpg", "b.png", "ncodeDay.jpg"}},
        {"counter before name from 9, padding 2",
         [](JobConfig& c) {
             // Counting from 9 with a padding of 2 gives 09, 10 and 11, each placed before the
             // name with an underscore.
             c.rename_counter_enabled = true, c.rename_counter_start = 9;
             c.rename_counter_padding = 2, c.rename_counter_position = CounterPosition::BeforeName;
         },
         {"09_My Photo.jpg", "10_b.png", "11_Ünïcode day.jpg"}},
        {"find and replace with a group",
         [](JobConfig& c) { c.rename_find = "(\\w+) (\\w+)", c.rename_replace = "$2-$1"; },
         {"Photo-My.jpg", "b.png", "Ünïday-code.jpg"}},  // RE2 \w is ASCII only
        {"invalid pattern is no pattern",
         [](JobConfig& c) { c.rename_find = "("; },
         {"My Photo.jpg", "b.png", "Ünïcode day.jpg"}},
        {"template with counter and extensions",
         [](JobConfig& c) { c.rename_template = "{name}_{counter:3}.{ext}.{original_ext}"; },
         {"My Photo_001.jpg.jpg", "b_002.png.PNG", "Ünïcode day_003.jpg.jpeg.jpg"}},
        {"template with a path stays in the folder",
         [](JobConfig& c) { c.rename_template = "../{name}/"; },
         {"My Photo.jpg", "b.png", "Ünïcode day.jpg"}},
        {"a name too long for the file system is cut, its counter kept",
         [](JobConfig& c) { c.rename_template = std::string(300, 'x') + "{counter}"; },
         {std::string(250, 'x') + "1.jpg", std::string(250, 'x') + "2.png",
          std::string(250, 'x') + "3.jpg"}},
    };
    for (const auto& c : cases) {
        JobConfig config;
        c.set(config);
        config.rename_enabled = true;
        const ProcessingJob job = build_processing_job(files, fs::path("/out"), config);
        // The input holds the files, the rename rules, the job and whether to show every row.
        RenamePreviewInput in{files, rename_config_of(config), job, false};
        const RenamePreview p = compute_rename_preview(in, {});
        EXPECT_EQ(new_names(p), c.expected) << c.what;
        // The batch writes the same names.
        for (size_t i = 0; i < files.size(); ++i) {
            const ImageSource& source = job.sources[i];
            // None of these files is copied, so the encoded output path is the one to compare.
            ASSERT_FALSE(takes_copy_path(job, source));
            EXPECT_EQ(encoded_output_path(job, source, output_format_for(job, source), i, {0, 0}),
                      fs::path("/out") / p.rows[i].new_name)
                << c.what;
        }
    }
}

TEST(RenamePreview, ConvertedExtensionAndStatistics) {
    JobConfig config;
    config.rename_prefix = "x_";
    const auto files = paths({"a.jpg", "b.png", "c.JPG"});
    RenamePreviewInput in{files, rename_config_of(config),
                          build_processing_job(files, fs::path("/out"), config), false};
    RenamePreview p = compute_rename_preview(in, {});
    EXPECT_EQ(new_names(p), (std::vector<std::string>{"x_a.jpg", "x_b.png", "x_c.jpg"}));
    // Longest is x_a.jpg at 7 characters.
    EXPECT_EQ(p.statistics_text, "3 files | 0 conflicts | 1 .png, 2 .jpg | Longest: 7 chars");
    // The old name keeps its case while the new one takes the lowered output extension.
    EXPECT_EQ(p.rows[2].old_name, "c.JPG");
    EXPECT_TRUE(p.warning_text.empty());

    // Converting to WebP changes every extension, so the longest name grows to 8.
    in.job.convert = ConvertConfig::SingleFormat{ImageFormat::WebP};
    p = compute_rename_preview(in, {});
    EXPECT_EQ(new_names(p), (std::vector<std::string>{"x_a.webp", "x_b.webp", "x_c.webp"}));
    EXPECT_EQ(p.statistics_text, "3 files | 0 conflicts | 3 .webp | Longest: 8 chars");

    // Nothing to encode: the batch copies the JPEGs, which keep their own
    // extensions, and encodes the PNG only to drop its metadata.
    config.resize_enabled = config.compress_enabled = false;
    // With resize, compression and the output DPI off there is nothing to encode, so the job may
    // copy files.
    config.output_dpi = 0;
    config.rename_enabled = true;
    in.job = build_processing_job(files, fs::path("/out"), config);
    p = compute_rename_preview(in, {});
    EXPECT_EQ(new_names(p), (std::vector<std::string>{"x_a.jpg", "x_b.png", "x_c.JPG"}));
    for (size_t i = 0; i < files.size(); ++i) {
        const ImageSource& source = in.job.sources[i];
        // The path function follows the batch's own choice between copying and encoding each file.
        const fs::path written =
            takes_copy_path(in.job, source)
                ? copied_output_path(in.job, source, i)
                : encoded_output_path(in.job, source, output_format_for(in.job, source), i, {0, 0});
        EXPECT_EQ(written.filename(), p.rows[i].new_name);
    }

    // A name of 6 characters, two of them two bytes long, counts 6.
    config.rename_prefix.clear();
    // "éé.png" is 8 bytes but 6 characters, and the statistic counts characters.
    p = compute_rename_preview({paths({"éé.png"}), rename_config_of(config), {}, false}, {});
    EXPECT_EQ(p.statistics_text, "1 files | 0 conflicts | 1 .png | Longest: 6 chars");
}

TEST(RenamePreview, DuplicatesAndWarnings) {
    JobConfig config;
    config.rename_template = "{date}";
    RenamePreview p = compute_rename_preview(
        {paths({"a.jpg", "b.jpg"}), rename_config_of(config), {}, false}, {});
    ASSERT_EQ(p.rows.size(), 2u);
    // {date} gives both files the same name, so both rows are marked as duplicates and the warning
    // names the one clashing name.
    EXPECT_TRUE(p.rows[0].duplicate && p.rows[1].duplicate);
    EXPECT_TRUE(std::regex_match(
        p.warning_text, std::regex("2 files have duplicate names: 20\\d\\d-\\d\\d-\\d\\d\\.jpg")))
        << p.warning_text;

    // Four names clash in pairs; one file stands alone.
    config.rename_template = "{name}";
    // Removing the digits turns a1 and a2 into a, and likewise for b, c and d.
    config.rename_find = "[0-9]";
    config.rename_replace = "";
    p = compute_rename_preview({paths({"a1.jpg", "a2.jpg", "b1.jpg", "b2.jpg", "c1.jpg", "c2.jpg",
                                       "d1.jpg", "d2.jpg", "e.jpg"}),
                                rename_config_of(config),
                                {},
                                false},
                               {});
    // Every file in a clash counts, so four pairs give 8 conflicts; the warning lists the first
    // three clashing names and then "...".
    EXPECT_EQ(p.conflicts, 8u);
    EXPECT_EQ(p.warning_text, "8 files have duplicate names (e.g. a.jpg, b.jpg, c.jpg, ...)");
    EXPECT_FALSE(p.rows[8].duplicate);
    EXPECT_EQ(p.statistics_text, "9 files | 8 conflicts | 9 .jpg | Longest: 5 chars");
}

TEST(RenamePreview, CountLineAndShowAll) {
    struct Case {
        size_t files;
        bool show_all;
        size_t visible;
        bool button;
        const char* count;
        const char* label;
    };
    // Five rows show by default; the button appears only with more than five files, though the
    // label still follows show_all.
    const std::vector<Case> cases = {
        {0, false, 0, false, "No images loaded", "Show all"},
        {1, false, 1, false, "1 file", "Show all"},
        {1, true, 1, false, "1 file", "Show less"},
        {5, false, 5, false, "Showing 5 of 5 files", "Show all"},
        {6, false, 5, true, "Showing 5 of 6 files", "Show all"},
        {6, true, 6, true, "All 6 files", "Show less"},
        {3, true, 3, false, "All 3 files", "Show less"},
    };
    for (const auto& c : cases) {
        RenamePreviewInput in;
        for (size_t i = 0; i < c.files; ++i)
            in.files.push_back(fs::path("/p") / (std::to_string(i) + ".jpg"));
        in.show_all = c.show_all;
        const RenamePreview p = compute_rename_preview(in, {});
        EXPECT_EQ(p.visible, c.visible) << c.count;
        EXPECT_EQ(p.show_all_button, c.button) << c.count;
        EXPECT_EQ(p.count_text, c.count);
        EXPECT_EQ(p.button_label, c.label);
        // The statistics line is empty only when there are no files.
        EXPECT_EQ(p.statistics_text.empty(), c.files == 0);
    }
}

TEST(RenamePreview, ExifValuesComeOnlyFromTheCache) {
    JobConfig config;
    config.rename_template = "{exif_date}_{camera}_{name}";
    const auto files = paths({"a.jpg", "b.jpg"});
    FileFactsCache cache;
    // Only a.jpg has cached facts; b.jpg gets empty date and camera parts, hence "__b.jpg".
    cache[files[0]] = {{"2024-03-15", "Model_5"}, {}, {}};
    const RenamePreview p =
        compute_rename_preview({files, rename_config_of(config), {}, false}, cache);
    EXPECT_EQ(new_names(p), (std::vector<std::string>{"2024-03-15_Model_5_a.jpg", "__b.jpg"}));
    EXPECT_EQ(p.facts_missing, std::vector<fs::path>{files[1]});
    // A file can be unread without its facts being missing, as the second preview shows.
    EXPECT_EQ(p.facts_unread, std::vector<fs::path>{files[1]});

    // Without EXIF in the template nothing is missing, but unread files are
    // still listed to be read ahead.
    config.rename_template = "{name}";
    const RenamePreview plain =
        compute_rename_preview({files, rename_config_of(config), {}, false}, cache);
    EXPECT_TRUE(plain.facts_missing.empty());
    EXPECT_EQ(plain.facts_unread, std::vector<fs::path>{files[1]});
}

// Once {width} and {height} were always previewed as 0.
TEST(RenamePreview, SizesAreTheSizesTheJobWrites) {
    JobConfig config;
    config.rename_template = "{name}_{width}x{height}";
    // A width of 1000 with height 0 keeps the aspect: 4000 by 3000 gives 1000 by 750, and b.jpg
    // upright at 3000 by 4000 gives 1000 by 1333 (4000·1000/3000 truncated).
    config.resize_width = 1000, config.resize_height = 0, config.allow_upscale = false;
    const auto files = paths({"a.jpg", "b.jpg", "c.jpg", "d.png"});
    FileFactsCache cache;
    cache[files[0]] = {{}, Dimensions{4000, 3000}, std::nullopt};
    cache[files[1]] = {{}, Dimensions{4000, 3000}, uint16_t{6}};  // shown upright, 3000 x 4000
    cache[files[3]] = {{}, Dimensions{400, 300}, std::nullopt};
    // The job is built from a.jpg alone; the preview uses it for the settings and takes each
    // file's size from the cache.
    const auto preview = [&] {
        return compute_rename_preview(
            {files, rename_config_of(config),
             build_processing_job({files[0]}, std::nullopt, config), false},
            cache);
    };
    RenamePreview p = preview();
    // c.jpg is not read yet: its size waits for the cache.
    EXPECT_EQ(new_names(p), (std::vector<std::string>{"a_1000x750.jpg", "b_1000x1333.jpg",
                                                      "c_0x0.jpg", "d_400x300.png"}));
    EXPECT_EQ(p.facts_missing, std::vector<fs::path>{files[2]});

    // Copied files keep the size they are stored at.
    config.resize_enabled = config.compress_enabled = config.metadata_enabled = false;
    // b.jpg keeps its stored 4000 by 3000, not its upright size, because copies are not turned.
    p = preview();
    EXPECT_EQ(new_names(p), (std::vector<std::string>{"a_4000x3000.jpg", "b_4000x3000.jpg",
                                                      "c_0x0.jpg", "d_400x300.png"}));

    // Cropped and padded as the adjustments say; a trimmed border depends on
    // the pixels, and the size is left out.
    config.resize_enabled = config.adjustments_enabled = true;
    config.crop_aspect_ratio = CropRatio::Square;
    config.canvas_padding = 10;
    // Resized to 1000 by 750, cropped square to 750 by 750, then padded by 10 on each side: 770 by
    // 770.
    EXPECT_EQ(new_names(preview())[0], "a_770x770.jpg");
    config.trim_whitespace = true;
    EXPECT_EQ(new_names(preview())[0], "a_0x0.jpg");
}

// The wizard's check must accept exactly the patterns the batch's RenameConfig compiles.
TEST(RenamePreview, FindPatternCheckMatchesTheBatch) {
    struct Case {
        std::string pattern;
        bool valid;
    };
    const std::vector<Case> cases = {
        {"", true},
        {"(", false},
        {"[\\p{L}\\p{N}]+_(\\d{4})", true},
        // Compiles under the regex library's default budget, not the batch's.
        {"(abcdefghij){1000}", false},
        {std::string(70000, 'a'), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(find_pattern_is_valid(c.pattern), c.valid) << c.pattern.substr(0, 40);
        RenameConfig r;
        r.regex_find = c.pattern;
        // An empty pattern compiles to nothing yet is valid, hence the extra condition.
        EXPECT_EQ(r.compile_regex() != nullptr || c.pattern.empty(), c.valid);
    }
}

TEST(RenamePreview, InsertAtCursorCountsCharacters) {
    struct Case {
        std::string text;
        int cursor;
        std::string insertion;
        std::string expected;
        int expected_cursor;
    };
    // The cursor counts characters and is held between 0 and the text's length: 99 goes to the end
    // (7, so 7 + 6 = 13) and -4 to the start (0 + 5).
    const std::vector<Case> cases = {
        {"{date}_", 0, "{name}", "{name}{date}_", 6},
        {"{date}_", 7, "{name}", "{date}_{name}", 13},
        {"{date}_", 99, "{name}", "{date}_{name}", 13},
        {"{date}_", -4, "{ext}", "{ext}{date}_", 5},
        {"", 3, "{name}", "{name}", 6},
        // Never between the bytes of a character.
        {"é_x", 1, "{n}", "é{n}_x", 4},
        {"日本語", 2, "-", "日本-語", 3},
        {"a😀b", 2, "{c}", "a😀{c}b", 5},
    };
    // "é_x" at 1 inserts after the two-byte é and returns 1 + 3 = 4; the emoji counts as one
    // character, so a😀 gives 2 + 3 = 5.
    for (const auto& c : cases) {
        const Insertion r = insert_at_cursor(c.text, c.cursor, c.insertion);
        EXPECT_EQ(r.text, c.expected) << c.text << " @" << c.cursor;
        EXPECT_EQ(r.cursor, c.expected_cursor) << c.text << " @" << c.cursor;
    }
}

// 5,000 files recomputed after a keystroke. The budget is 100 ms; the bound
// here is loose so a loaded machine does not fail it, yet per-file work such
// as compiling the pattern or reading a file would still break it.
TEST(RenamePreview, FiveThousandFilesQuickly) {
    // Prefix, pattern, spaces, case and counter are all on, so every per-file step runs.
    JobConfig config;
    config.rename_prefix = "trip_";
    config.rename_find = "IMG_(\\d+)";
    config.rename_replace = "photo-$1";
    config.rename_replace_spaces = SpaceReplacement::Underscore;
    config.rename_case = CaseMode::Title;
    config.rename_counter_enabled = true;
    RenamePreviewInput in{{}, rename_config_of(config), {}, false};
    for (int i = 0; i < 5000; ++i)
        in.files.push_back(fs::path("/photos/day one") / ("IMG_" + std::to_string(i) + ".JPG"));
    // The job is built from the first file only, keeping its construction out of the timed work.
    in.job = build_processing_job({in.files.front()}, std::nullopt, config);
    // The best of three runs: other work on a shared machine only adds time.
    long best = 1000000;
    RenamePreview p;
    for (int run = 0; run < 3; ++run) {
        const auto start = std::chrono::steady_clock::now();
        p = compute_rename_preview(in, {});
        best = std::min<long>(best, std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now() - start)
                                        .count());
    }
    // Row 42 is IMG_42.JPG: the pattern gives photo-42, the prefix and title case give
    // Trip_Photo-42, and the counter from 1 adds 043 with a padding of 3.
    EXPECT_EQ(p.rows[42].new_name, "Trip_Photo-42_043.jpg");
    // The time is printed so slow runs can be seen even when the test passes.
    std::printf("rename preview of 5000 files: %ld ms\n", best);
    // AddressSanitizer runs the same work several times slower.
    EXPECT_LT(best, kAddressSanitizer ? 4000 : 1000);
}

}  // namespace
}  // namespace zintavel::gtk
