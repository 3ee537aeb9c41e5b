/*
 * Covers the rules that turn a source file into an output name: the simple mode of prefix, suffix,
 * counter, space, character and case rules with a regex replacement; the regex replacement syntax
 * and size limits; template placeholders; the rule that template names end in the output
 * extension; and EXIF-based variables. The last test checks that output_file_name, fed EXIF values
 * read once and a regex compiled once, names each file exactly as
 * PipelineExecutor::compute_renamed_path does for the batch.
 */
#include "operations/rename.hpp"

#include <gtest/gtest.h>
#include <re2/re2.h>

#include <regex>

#include "engine/executor.hpp"
#include "image_fixtures.hpp"
#include "metadata/exif_file.hpp"

namespace zintavel {
namespace {

namespace fs = std::filesystem;
using namespace rename;

// Defaults throughout, except that the counter goes after the suffix.
RenameConfig config() {
    RenameConfig c;
    c.counter_position = CounterPosition::AfterSuffix;
    return c;
}

TEST(Rename, SimpleRenameTable) {
    struct Case {
        RenameConfig cfg;
        std::string stem, ext;
        size_t position;
        std::string expected;
    };
    // The counter is counter_start + position - 1: start 1 gives 001 at position 1 and 012 at
    // position 12.
    auto web = config();
    web.prefix = "web_";
    web.counter_enabled = true;
    web.counter_start = 1;
    web.counter_padding = 3;
    web.replace_spaces = SpaceReplacement::Underscore;
    web.case_mode = CaseMode::Lower;
    auto img = config();
    img.prefix = "img-";
    img.counter_enabled = true;
    img.counter_start = 1;
    img.counter_padding = 4;
    img.counter_position = CounterPosition::ReplaceName;
    // ReplaceName drops the stem (img-0001.jpg); BeforePrefix puts the counter first with "_", and
    // position 0 yields the same 10 as position 1.
    auto first = config();
    first.counter_enabled = true;
    first.counter_start = 10;
    first.counter_position = CounterPosition::BeforePrefix;
    // Starts at the uint32 maximum; position 5 would go past it, and the result stays 4294967295.
    auto saturating = config();
    saturating.counter_enabled = true;
    saturating.counter_start = 4294967295u;
    // Padding 25 still gives ten digits, 0000000042, so padding is capped at ten; AfterName puts
    // the counter between stem and suffix.
    auto wide = config();
    wide.counter_enabled = true;
    wide.counter_start = 42;
    wide.counter_padding = 25;
    wide.counter_position = CounterPosition::AfterName;
    wide.suffix = "-s";
    // Position 7 is no known position, so no counter is written; the stem's space becomes a hyphen
    // and the extension keeps its case.
    auto nowhere = config();
    nowhere.counter_enabled = true;
    nowhere.counter_position = 7;
    nowhere.prefix = "p ";
    nowhere.replace_spaces = SpaceReplacement::Hyphen;  // prefix is taken unchanged
    // Padding 3 does not cut 1000 short; Upper changes prefix and stem but not the extension,
    // giving X1000_A.jpg.
    auto before_name = config();
    before_name.counter_enabled = true;
    before_name.counter_start = 1000;
    before_name.counter_padding = 3;
    before_name.counter_position = CounterPosition::BeforeName;
    before_name.prefix = "x";
    before_name.case_mode = CaseMode::Upper;
    // "^IMG_" is replaced by the empty default replacement, then Alphanumeric drops the space:
    // IMG_00 42 → 00 42 → 0042.
    auto regex = config();
    regex.regex_find = "^IMG_";
    regex.special_chars = SpecialChars::Alphanumeric;
    const std::vector<Case> cases = {
        {web, "My Photo", "jpg", 1, "web_my_photo_001.jpg"},
        {web, "My Photo", "jpg", 12, "web_my_photo_012.jpg"},
        {img, "anything", "jpg", 1, "img-0001.jpg"},
        {first, "a", "png", 1, "10_a.png"},
        {first, "a", "png", 0, "10_a.png"},
        {saturating, "a", "jpg", 5, "a_4294967295.jpg"},
        {wide, "a", "jpg", 1, "a_0000000042-s.jpg"},
        {nowhere, "a b", "JPG", 3, "p a-b.JPG"},
        {before_name, "a", "jpg", 1, "X1000_A.jpg"},
        {regex, "IMG_00 42", "webp", 1, "0042.webp"},
        {config(), "", "", 1, "."},
    };
    // Each case goes through both entry points. With a null handle regex_find is not applied, so
    // IMG_1 only loses its underscore to the Alphanumeric filter.
    for (const auto& c : cases) {
        EXPECT_EQ(c.cfg.apply_simple(c.stem, c.ext, c.position), c.expected) << c.expected;
        EXPECT_EQ(c.cfg.apply_simple_compiled(c.stem, c.ext, c.position, c.cfg.compile_regex()),
                  c.expected)
            << c.expected;
    }
    // A compiled handle of another pattern is what counts.
    EXPECT_EQ(regex.apply_simple_compiled("IMG_1", "jpg", 1, nullptr), "IMG1.jpg");
}

TEST(Rename, RegexReplaceTable) {
    struct Case {
        std::string pattern, replacement, input, expected;
    };
    // An invalid or empty pattern leaves the name. $name reads the longest run of name characters,
    // so $1a asks for group "1a" and inserts nothing while ${1}a appends "a". $$ is a literal $,
    // and a $ that starts no valid reference stays literal. Missing or non-participating groups
    // and oversized numbers insert nothing. For "a*" on "baaac": the empty match before b gives -,
    // "aaa" gives -, the empty match right after it is skipped, and the final one gives -, so
    // -b-c-. Matching is per Unicode character: é is one literal and \p{Lu} matches À.
    const std::vector<Case> cases = {
        {"([", "x", "IMG_0042", "IMG_0042"},  // invalid
        {"", "x", "IMG_0042", "IMG_0042"},    // empty
        {"^IMG_", "", "IMG_0042", "0042"},
        {"(\\d+)", "n$1", "a12b3", "an12bn3"},
        {"(\\d+)", "n${1}", "a12b3", "an12bn3"},
        {"(?P<num>\\d+)", "<$num>", "a12b3", "a<12>b<3>"},
        {"(?P<num>\\d+)", "<${num}>", "a12", "a<12>"},
        {"(\\d+)", "$1a", "a12", "a"},  // longest name: group "1a" does not exist
        {"(\\d+)", "${1}a", "a12", "a12a"},
        {"(\\d+)", "$$1", "a12", "a$1"},
        {"(\\d+)", "$", "a12", "a$"},
        {"(\\d+)", "$-", "a12", "a$-"},
        {"(\\d+)", "${1", "a12", "a${1"},    // no closing brace: literal
        {"(\\d+)", "$2", "a12", "a"},        // no such group
        {"(a)|(b)", "[$2]", "ab", "[][b]"},  // group that did not take part
        {"(\\d+)", "$99999999999999999999", "a1", "a"},
        {"x*", "-", "abc", "-a-b-c-"},
        {"a*", "-", "baaac", "-b-c-"},  // no empty match right after a match
        {"é", "e", "café é", "cafe e"},
        {"\\p{Lu}", "_", "ÀbC", "_b_"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(apply_regex_replace(c.input, c.pattern, c.replacement), c.expected)
            << c.pattern << " / " << c.replacement;
}

TEST(Rename, RegexSizeLimits) {
    // Patterns beyond the compiled-size bound are refused as invalid.
    // "(abcdefghij){1000}" is fine for RE2's default budget but not for ours.
    EXPECT_TRUE(re2::RE2("(abcdefghij){1000}").ok());
    // compile_rename_regex returns null for patterns over the bound, and apply_regex_replace then
    // leaves the name unchanged.
    EXPECT_EQ(compile_rename_regex("(abcdefghij){1000}"), nullptr);
    EXPECT_EQ(compile_rename_regex(std::string(70000, 'a')), nullptr);
    EXPECT_EQ(apply_regex_replace("aaa", std::string(70000, 'a'), "b"), "aaa");
    // Ordinary patterns, even Unicode classes, compile.
    EXPECT_NE(compile_rename_regex("[\\p{L}\\p{N}]+_(\\d{4})"), nullptr);
    // A long name matched with a small cache still gives the right answer.
    const std::string name(200000, 'a');
    // 200000 a's then b form one match, so the whole name becomes x.
    EXPECT_EQ(apply_regex_replace(name + "b", "a+b", "x"), "x");
}

TEST(Rename, SpacesFiltersAndCase) {
    struct Case {
        std::string (*fn)(std::string_view, uint32_t);
        uint32_t code;
        std::string input, expected;
    };
    const std::vector<Case> cases = {
        {apply_space_replacement, 1, "a b\tc", "a_b\tc"},
        {apply_space_replacement, 2, "a b", "a-b"},
        {apply_space_replacement, 3, "a  b", "a..b"},
        {apply_space_replacement, 4, "my summer photo", "mySummerPhoto"},
        {apply_space_replacement, 4, " a", "A"},
        {apply_space_replacement, 4, "x  ßa", "xSSa"},
        {apply_space_replacement, 5, " a b ", "ab"},
        {apply_space_replacement, 0, "a b", "a b"},
        {apply_space_replacement, 9, "a b", "a b"},
        {apply_special_chars, 1, "a:b*c?d", "abcd"},
        {apply_special_chars, 1, "a/b\\c\"d<e>f|g é\x01", "abcdefg é\x01"},
        {apply_special_chars, 2, "a.b c_d-é!", "a.bc_d-"},
        {apply_special_chars, 3, "a.b_c-d", "ab_c-d"},
        {apply_special_chars, 4, "a_b c-d", "abc-d"},
        {apply_special_chars, 5, "café 2", "caf2"},
        {apply_special_chars, 6, "a:b", "a:b"},
        {apply_case_conversion, 1, "ÉCOLE ΟΔΟΣ", "école οδος"},
        {apply_case_conversion, 2, "straße", "STRASSE"},
        {apply_case_conversion, 3, "ÉCOLE du-soir", "École Du-Soir"},
        {apply_case_conversion, 3, "hELLO wORLD-fOO_bar.txt", "Hello World-Foo_Bar.txt"},
        {apply_case_conversion, 3, "2024_photo", "2024_Photo"},
        {apply_case_conversion, 3, "x2b", "X2b"},
        {apply_case_conversion, 3, "ΟΔΟΣ ΣΑΣ", "Οδος Σας"},
        {apply_case_conversion, 3, "ßa", "SSa"},
        {apply_case_conversion, 0, "aB", "aB"},
        {apply_case_conversion, 9, "aB", "aB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.fn(c.input, c.code), c.expected) << c.input << " code " << c.code;
}

TEST(Rename, TemplateTable) {
    struct Case {
        std::string tmpl;
        uint32_t counter;
        std::optional<Dimensions> size;
        std::string expected;
    };
    // {counter:N} pads to N digits, capped at ten, and accepts a leading +; an empty, non-numeric,
    // unclosed or too large width leaves the token literal. With a padded token present only the
    // first padded one is filled and plain {counter} stays literal; otherwise every {counter} is
    // filled. Width and height are 0 without dimensions, unknown or differently cased names stay,
    // and EXIF variables are empty with no source path.
    const std::vector<Case> cases = {
        {"{name}_{counter:4}.{ext}", 7, {}, "photo_0007.jpg"},
        {"{counter:20}", 7, {}, "0000000007"},
        {"{counter:+3}", 7, {}, "007"},
        {"{counter:x}.{ext}", 7, {}, "{counter:x}.jpg"},
        {"{counter:}", 7, {}, "{counter:}"},
        {"{counter:2", 7, {}, "{counter:2"},
        {"{counter:99999999999999999999}", 7, {}, "{counter:99999999999999999999}"},
        {"{counter}_{counter:2}", 7, {}, "{counter}_07"},
        {"{counter:2}_{counter:3}", 7, {}, "07_{counter:3}"},
        {"{counter}-{counter}", 7, {}, "7-7"},
        {"{width}x{height}", 0, {}, "0x0"},
        {"{width}x{height}", 0, Dimensions{640, 480}, "640x480"},
        {"{name}", 0, {}, "photo"},
        {"{original_ext}", 0, {}, "jpg"},
        {"{Name}{other}", 0, {}, "{Name}{other}"},
        {"{exif_date}_{camera}", 0, {}, "_"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(apply_template(c.tmpl, "photo", "jpg", c.counter, c.size), c.expected) << c.tmpl;
    // Later steps see what earlier ones inserted.
    EXPECT_EQ(apply_template("{name}", "{ext}", "png", 0, {}), "png");
    // The fourth argument fills {original_ext} separately from {ext}.
    EXPECT_EQ(apply_template_full("{original_ext}", "n", "png", "JPEG", 0, {}, {}), "JPEG");
    // {date} is today's date as YYYY-MM-DD, so only its shape is checked.
    const std::string date = apply_template("{date}", "n", "e", 0, {});
    EXPECT_TRUE(std::regex_match(date, std::regex("20[0-9]{2}-[01][0-9]-[0-3][0-9]"))) << date;
}

// A template name always ends in the output extension: one without it would
// write files that open as nothing and clash into ".bin" names.
TEST(Rename, TemplateNamesEndInOutputExtension) {
    struct Case {
        std::string tmpl;
        std::string extension;
        uint32_t case_mode;
        std::string expected;
    };
    // Index 3 with counter_start 1 gives counter 4. The extension is appended unless the name
    // already ends in it, ignoring case, so photo.JPG stays and photo.jpeg gains .jpg. Directory
    // parts are dropped, an empty stem becomes "output", case mode changes the name but not the
    // appended extension, and an empty extension appends nothing.
    const Case cases[] = {
        {"{name}_{counter:4}", "jpg", 0, "photo_0004.jpg"},
        {"{name}_{counter:4}.{ext}", "jpg", 0, "photo_0004.jpg"},
        {"{name}", "webp", CaseMode::Upper, "PHOTO.webp"},
        {"{name}.JPG", "jpg", 0, "photo.JPG"},
        {"{name}.{original_ext}", "webp", 0, "photo.png.webp"},
        {"{name}.jpeg", "jpg", 0, "photo.jpeg.jpg"},
        {"sub/{name}", "png", 0, "photo.png"},
        {"", "avif", 0, "output.avif"},
        {".{ext}", "jpg", 0, "output.jpg"},
        {"{name}", "", 0, "photo"},
    };
    for (const auto& c : cases) {
        RenameConfig cfg = config();
        cfg.template_ = c.tmpl;
        cfg.case_mode = c.case_mode;
        cfg.counter_start = 1;
        NameInputs in;
        in.extension = c.extension;
        in.index = 3;
        EXPECT_EQ(output_file_name(cfg, "/in/photo.png", in), c.expected) << c.tmpl;
    }
}

TEST(Rename, TemplateExifVariables) {
    auto dir = testing::fresh_dir("rename-exif");
    using exif::Ifd;
    // Big-endian block with a camera model and an original date; the counts 15 and 20 include the
    // trailing NULs.
    exif::Block b{exif::ByteOrder::Big, {}};
    b.add({exif::kTagModel, exif::kTypeAscii, 15, std::string("Model 5 Mk/II\0\0", 15),
           Ifd::Primary});
    b.add({exif::kTagDateTimeOriginal, exif::kTypeAscii, 20,
           std::string("2024:03:15 14:22:01\0", 20), Ifd::Exif});
    // Little-endian block whose model is not valid UTF-8 and whose date is only a space.
    exif::Block bad{exif::ByteOrder::Little, {}};
    bad.add({exif::kTagModel, exif::kTypeAscii, 3, "\xFF\xFE\0", Ifd::Primary});
    bad.add({exif::kTagDateTimeOriginal, exif::kTypeAscii, 2, std::string(" \0", 2), Ifd::Exif});
    testing::spit(dir / "tagged.JPG", testing::encode_jpeg(4, 4));
    ASSERT_TRUE(exif::write_exif(dir / "tagged.JPG", b));
    testing::spit(dir / "bad.webp", testing::encode_webp(4, 4));
    ASSERT_TRUE(exif::write_exif(dir / "bad.webp", bad));
    testing::spit(dir / "plain.png", testing::encode_png(4, 4));
    // The JPEG's bytes under a .tiff name.
    testing::spit(dir / "tagged.tiff", testing::slurp(dir / "tagged.JPG"));
    struct Case {
        fs::path path;
        std::string expected;
    };
    // Good tags give the date with dashes and the model with spaces as "_" and "/" as "-"; bad or
    // absent tags give unknown-date and unknown-camera; the .tiff copy and a missing file give
    // empty values, leaving only the separator.
    const std::vector<Case> cases = {
        {dir / "tagged.JPG", "2024-03-15_Model_5_Mk-II"},
        {dir / "bad.webp", "unknown-date_unknown-camera"},
        {dir / "plain.png", "unknown-date_unknown-camera"},
        {dir / "tagged.tiff", "_"},
        {dir / "missing.jpg", "_"},
    };
    for (const auto& c : cases) {
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(apply_template_full("{exif_date}_{camera}", "n", "jpg", {}, 1, {}, c.path),
                  c.expected)
            << c.path;
        ::testing::internal::GetCapturedStderr();
    }

    // Names made from values read once and a pattern compiled once (as the
    // desktop preview does) are the names the batch writes.
    std::vector<RenameConfig> configs(4, config());
    configs[0].prefix = "x_";
    configs[0].regex_find = "(a|g)+";
    configs[0].regex_replace = "<$1>";
    configs[1].template_ = "{exif_date}_{camera}_{name}_{counter:3}.{original_ext}";
    configs[1].regex_find = "t";
    configs[1].case_mode = CaseMode::Upper;
    configs[2].template_ = "../{name}/";
    configs[3].counter_enabled = true;
    configs[3].counter_start = 7;
    configs[3].counter_position = CounterPosition::ReplaceName;
    for (const auto& cfg : configs) {
        const auto regex = cfg.compile_regex();
        for (size_t i = 0; i < cases.size(); ++i) {
            ::testing::internal::CaptureStderr();
            // EXIF read once per file and passed by pointer together with the precompiled regex,
            // as the preview does.
            const TemplateExif exif = read_template_exif(cases[i].path);
            NameInputs in;
            in.extension = "webp";
            in.index = i;
            in.regex = regex.get();
            in.exif = &exif;
            const std::string name = output_file_name(cfg, cases[i].path, in);
            // Same folder, config, source, extension and index, so only the route differs.
            const fs::path batch = PipelineExecutor::compute_renamed_path(dir, cfg, cases[i].path,
                                                                          "webp", i, std::nullopt);
            ::testing::internal::GetCapturedStderr();
            // Joining the preview name under dir must give exactly the batch path, the ../
            // template included.
            EXPECT_EQ(dir / name, batch) << cases[i].path;
        }
    }
    // Removes the folder made by fresh_dir.
    fs::remove_all(dir);
}

}  // namespace
}  // namespace zintavel
