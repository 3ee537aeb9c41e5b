// JSON forms of watermark and rename settings: what reads, what it is written
// back as, and the exact messages of what does not read.
// (One file per group keeps each compile of the codec templates short.)
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "operations_json_cases.hpp"
#include "records/operation_settings_json.hpp"

namespace zintavel {
namespace {

using testing::compact;
using testing::run;

// The expected written form of the fields every Text case shares, in the order the writer emits
// them: commas with no space after them, an integer font size written as 24.0, and a trailing
// comma so each expected form can append the fields that follow.
const std::string kText =
    R"("text": "(c) me","position": "BottomRight","font_size": 24.0,"opacity": 0.5,)"
    R"("color": [255,255,255,0],)";

TEST(OperationsJson, Watermark) {
    // The input side of the same fields, written with spaces after commas and an integer font
    // size, so each case shows that the written form does not depend on how the input was spaced
    // or numbered.
    const std::string text_fields =
        R"("text": "(c) me", "position": "BottomRight", "font_size": 24, "opacity": 0.5, "color": [255, 255, 255, 0])";
    // Each pair holds an input and either its written form or ERR followed by the exact message.
    // Absent and explicit null font_family and rotation both write null. Fields given in any order
    // come back in one fixed order. An Image read from a seven-element array fills path, position,
    // opacity, scale, rotation, tiled and margin by position and is written as an object. An
    // unknown key such as extra is dropped. A one-key object {"Degrees90": null} reads as the
    // plain Degrees90 and writes as a string.
    run<WatermarkConfig>({
        {R"({"Text": {)" + text_fields + R"(, "tiled": false, "margin": 0}})",
         R"({"Text": {)" + kText +
             R"("font_family": null,"rotation": null,"tiled": false,"margin": 0}})"},
        {R"({"Text": {)" + text_fields +
             R"(, "font_family": null, "rotation": null, "tiled": false, "margin": 0}})",
         R"({"Text": {)" + kText +
             R"("font_family": null,"rotation": null,"tiled": false,"margin": 0}})"},
        {R"({"Text": {"margin": 7, "tiled": true, "rotation": {"Custom": 30}, "font_family": "Sans", )" +
             text_fields + "}}",
         R"({"Text": {)" + kText +
             R"("font_family": "Sans","rotation": {"Custom": 30.0},"tiled": true,"margin": 7}})"},
        {R"({"Image": ["/a.png", "TopLeft", 1, 0.25, {"Degrees90": null}, true, 3]})",
         R"({"Image": {"path": "/a.png","position": "TopLeft","opacity": 1.0,"scale": 0.25,"rotation": "Degrees90","tiled": true,"margin": 3}})"},
        {R"({"Image": {"path": "/a.png", "position": "Center", "opacity": 0.5, "scale": 1, "rotation": "DegreesNeg45", "tiled": false, "margin": 0, "extra": 1}})",
         R"({"Image": {"path": "/a.png","position": "Center","opacity": 0.5,"scale": 1.0,"rotation": "DegreesNeg45","tiled": false,"margin": 0}})"},
        {R"({"text": {}})",
         "ERR unknown variant `text`, expected `Text` or `Image` at line 1 column 7"},
        {R"("Text")", "ERR invalid type: unit variant, expected struct variant at line 1 column 6"},
        {R"({"Image": 3})",
         "ERR invalid type: integer `3`, expected struct variant WatermarkConfig::Image at line 1 "
         "column 11"},
        {R"({"Image": ["/a.png", "TopLeft", 1, 0.25, "Degrees45", true]})",
         "ERR invalid length 6, expected struct variant WatermarkConfig::Image with 7 elements at "
         "line 1 column 59"},
        {R"({"Text": {"text": "a"}})", "ERR missing field `position` at line 1 column 22"},
        {R"({"Text": {"text": "a", "text": "b"}})",
         "ERR duplicate field `text` at line 1 column 29"},
        {R"({"Text": {"position": "Middle"}})",
         "ERR unknown variant `Middle`, expected one of `TopLeft`, `TopCenter`, `TopRight`, "
         "`MiddleLeft`, `Center`, `MiddleRight`, `BottomLeft`, `BottomCenter`, `BottomRight` at "
         "line 1 column 30"},
        {R"({"Text": {"font_size": null}})",
         "ERR invalid type: null, expected f32 at line 1 column 27"},
        {R"({"Text": {"margin": null}})",
         "ERR invalid type: null, expected u32 at line 1 column 24"},
        {R"({"Text": {"margin": -1}})",
         "ERR invalid value: integer `-1`, expected u32 at line 1 column 22"},
        {R"({"Text": {"color": [1, 2, 256, 0]}})",
         "ERR invalid value: integer `256`, expected u8 at line 1 column 29"},
        {R"({"Text": {"color": [1, 2, 3]}})",
         "ERR invalid length 3, expected an array of length 4 at line 1 column 28"},
        {R"({"Text": {"rotation": "Custom"}})",
         "ERR invalid type: unit variant, expected newtype variant at line 1 column 31"},
        {R"({"Text": {"rotation": "Degrees30"}})",
         "ERR unknown variant `Degrees30`, expected one of `Degrees45`, `DegreesNeg45`, "
         "`Degrees90`, `Custom` at line 1 column 33"},
        {R"({"Text": {}, "Image": {}})", "ERR missing field `text` at line 1 column 11"},
    });
}

// A default Custom writes all four qualities as null. A NaN webp_quality is written the same way,
// so the text reads back equal to a default Custom and the NaN is not kept.
TEST(OperationsJson, NonFiniteFloatsWriteNull) {
    CompressConfig::Custom custom;
    custom.webp_quality = std::nanf("");
    const auto text = json::to_string(CompressConfig(custom)).value();
    EXPECT_EQ(
        compact(text),
        R"({"Custom": {"jpeg_quality": null,"png_level": null,"webp_quality": null,"avif_quality": null}})");
    EXPECT_EQ(json::from_str<CompressConfig>(text).value(),
              CompressConfig(CompressConfig::Custom{}));

    // A required float written as null does not read back.
    WatermarkConfig::Image image;
    // Only opacity is non-finite. Writing still succeeds, and the failure comes only on reading,
    // where null cannot fill a required f32.
    image.path = "/logo.png";
    image.opacity = INFINITY;
    image.scale = 1.0f;
    const auto written = json::to_string(WatermarkConfig(image)).value();
    EXPECT_NE(written.find(R"("opacity": null)"), std::string::npos);
    auto back = json::from_str<WatermarkConfig>(written);
    ASSERT_FALSE(back);
    // Here the message holds the text alone, without the line and column that the ERR strings
    // above end with.
    EXPECT_EQ(back.error().message, "invalid type: null, expected f32");
}

// Writing rejects the value: 0xff never occurs in UTF-8, so to_string returns an error instead of
// text, and no JSON is produced to read back.
TEST(OperationsJson, WatermarkPathMustBeUtf8) {
    WatermarkConfig::Image image;
    image.path = "/logo\xff.png";
    auto text = json::to_string(WatermarkConfig(image));
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().message, "path contains invalid UTF-8 characters");
}

TEST(OperationsJson, Rename) {
    // The seven fields every object must carry. case_mode is a plain number here, so 9 reads and
    // is written back unchanged.
    const std::string required =
        R"("prefix": "", "suffix": "", "counter_start": 1, "counter_padding": 3, "case_mode": 9, "regex_find": "", "regex_replace": "")";
    // The first case shows the defaults that absent fields write: counter_enabled false,
    // counter_position 3, template null, replace_spaces 0 and special_chars 0. The unknown key
    // other is ignored, and an empty template stays an empty string, distinct from null. A
    // twelve-element array fills the fields in the written order. 1.5 is refused for a u32 rather
    // than cut down, and 4294967296 is 2^32, one past the u32 maximum. A missing field is reported
    // at the closing brace, column 104.
    run<RenameConfig>({
        {"{" + required + "}",
         R"({"prefix": "","suffix": "","counter_start": 1,"counter_padding": 3,"counter_enabled": false,"counter_position": 3,"template": null,"case_mode": 9,"replace_spaces": 0,"special_chars": 0,"regex_find": "","regex_replace": ""})"},
        {"{" + required +
             R"(, "template": "", "counter_position": 7, "counter_enabled": true, "special_chars": 5, "replace_spaces": 4, "other": null})",
         R"({"prefix": "","suffix": "","counter_start": 1,"counter_padding": 3,"counter_enabled": true,"counter_position": 7,"template": "","case_mode": 9,"replace_spaces": 4,"special_chars": 5,"regex_find": "","regex_replace": ""})"},
        {"{" + required + R"(, "template": null})",
         R"({"prefix": "","suffix": "","counter_start": 1,"counter_padding": 3,"counter_enabled": false,"counter_position": 3,"template": null,"case_mode": 9,"replace_spaces": 0,"special_chars": 0,"regex_find": "","regex_replace": ""})"},
        {R"(["p", "s", 1, 2, true, 0, "{name}", 1, 2, 3, "a", "b"])",
         R"({"prefix": "p","suffix": "s","counter_start": 1,"counter_padding": 2,"counter_enabled": true,"counter_position": 0,"template": "{name}","case_mode": 1,"replace_spaces": 2,"special_chars": 3,"regex_find": "a","regex_replace": "b"})"},
        {R"({"prefix": "", "suffix": "", "counter_start": 1, "counter_padding": 3, "case_mode": 9, "regex_find": ""})",
         "ERR missing field `regex_replace` at line 1 column 104"},
        {R"({"prefix": "", "prefix": ""})", "ERR duplicate field `prefix` at line 1 column 23"},
        {R"("x")",
         "ERR invalid type: string \"x\", expected struct RenameConfig at line 1 column 3"},
        {R"({"prefix": 1})",
         "ERR invalid type: integer `1`, expected a string at line 1 column 12"},
        {R"({"counter_start": 1.5})",
         "ERR invalid type: floating point `1.5`, expected u32 at line 1 column 21"},
        {R"({"case_mode": -1})",
         "ERR invalid value: integer `-1`, expected u32 at line 1 column 16"},
        {R"({"special_chars": 4294967296})",
         "ERR invalid value: integer `4294967296`, expected u32 at line 1 column 28"},
    });
}

// Each enumeration the command line takes lists every option value once,
// and each value leads back to its own entry.
template <typename E>
void expect_options_round_trip(const char* what) {
    // The names list and kOptions must match entry for entry. Equal sizes are checked first, so
    // indexing kOptions in the loop stays in range.
    const auto names = E::option_names();
    ASSERT_EQ(names.size(), E::kOptions.size()) << what;
    std::set<std::string_view> seen;
    for (size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(names[i], E::kOptions[i].name) << what;
        // set::insert returns false in .second when the name is already present, so any name
        // listed twice fails here with that name in the message.
        EXPECT_TRUE(seen.insert(names[i]).second) << what << " " << names[i];
        EXPECT_EQ(E::from_option(names[i]), E(E::kOptions[i].value)) << what << " " << names[i];
    }
    // A string that is no option's name gives nullopt rather than a default value.
    EXPECT_EQ(E::from_option("no-such-value"), std::nullopt) << what;
}

TEST(OptionValues, EveryNameLeadsBackToItsValue) {
    expect_options_round_trip<QualityPreset>("quality");
    expect_options_round_trip<ResizeAlgorithm>("algorithm");
    expect_options_round_trip<OverwriteAction>("overwrite");
    expect_options_round_trip<Rotation>("rotation");
    expect_options_round_trip<Flip>("flip");
    expect_options_round_trip<WatermarkPosition>("position");
    expect_options_round_trip<CounterPosition>("counter position");
    expect_options_round_trip<CaseMode>("case");
    expect_options_round_trip<SpaceReplacement>("spaces");
    expect_options_round_trip<SpecialChars>("special characters");
    // from_option also accepts the shorter spellings med and c.
    EXPECT_EQ(QualityPreset::from_option("med"), QualityPreset::Medium);
    EXPECT_EQ(WatermarkPosition::from_option("c"), WatermarkPosition::Center);
    // MetadataConfig has no kOptions, so its three names are checked by position: StripAll, then
    // KeepAll, then Privacy.
    const auto metadata = MetadataConfig::option_names();
    ASSERT_EQ(metadata.size(), 3u);
    EXPECT_EQ(MetadataConfig::from_option(metadata[0]), MetadataConfig(MetadataConfig::StripAll{}));
    EXPECT_EQ(MetadataConfig::from_option(metadata[1]), MetadataConfig(MetadataConfig::KeepAll{}));
    EXPECT_EQ(MetadataConfig::from_option(metadata[2]), MetadataConfig(MetadataConfig::Privacy{}));
    // custom is not accepted as an option name.
    EXPECT_EQ(MetadataConfig::from_option("custom"), std::nullopt);
}

// The codes are the numbers the rename settings carry. For example, before-prefix gives 0 and
// replace-name gives 4 for the counter position.
TEST(RenameCodes, FromOptionValues) {
    struct Case {
        std::optional<uint32_t> got;
        std::optional<uint32_t> want;
    };
    // Turns a found option into its numeric code and passes nullopt through, so a failed lookup
    // matches only a wanted nullopt.
    const auto code = [](auto v) -> std::optional<uint32_t> {
        if (!v) return std::nullopt;
        return static_cast<uint32_t>(*v);
    };
    // Matching is exact. after_suffix with an underscore, Title with a capital letter and the
    // empty string all give nothing. none is valid for CaseMode and SpecialChars but not for
    // SpaceReplacement.
    const Case cases[] = {
        {code(CounterPosition::from_option("before-prefix")), 0},
        {code(CounterPosition::from_option("replace-name")), 4},
        {code(CounterPosition::from_option("after_suffix")), std::nullopt},
        {code(CaseMode::from_option("none")), 0},
        {code(CaseMode::from_option("title")), 3},
        {code(CaseMode::from_option("Title")), std::nullopt},
        {code(SpaceReplacement::from_option("underscore")), 1},
        {code(SpaceReplacement::from_option("remove")), 5},
        {code(SpaceReplacement::from_option("")), std::nullopt},
        {code(SpaceReplacement::from_option("none")), std::nullopt},
        {code(SpecialChars::from_option("none")), 0},
        {code(SpecialChars::from_option("hyphens-underscores")), 3},
        {code(SpecialChars::from_option("alphanumeric")), 5},
    };
    // The index is added to the failure message, so a failing entry can be found in the list
    // above.
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(cases[i].got, cases[i].want) << i;
}

}  // namespace
}  // namespace zintavel
