// JSON forms of the operation settings: what reads, what it is written back
// as, and the exact messages of what does not read.
#include <gtest/gtest.h>

#include <cmath>

#include "records/operation_settings_json.hpp"
#include "test_env.hpp"

namespace zintavel {
namespace {

using testing::compact;

// One table row: the JSON text given to the reader and the exact string round_trip must return for
// it.
struct Case {
    std::string in;
    // The written form on one line, or "ERR " and the reader's message.
    std::string want;
};

// Reads, writes and rereads one text as T, folding every outcome into a single string so that a
// table row can state success and failure alike; each failing stage gets its own prefix.
template <typename T>
std::string round_trip(const std::string& in) {
    // from_str returns a result that tests false on failure and then carries an error whose text()
    // includes the line and column.
    auto value = json::from_str<T>(in);
    // A read failure stops here, so want strings starting with "ERR " hold the reader's message
    // with its position.
    if (!value) return "ERR " + value.error().text();
    auto text = json::to_string(*value);
    // A write failure gets its own prefix so it can never be mistaken for a read error in a row.
    if (!text) return "WRITE " + text.error().text();
    // Written text reads back as the same value.
    auto again = json::from_str<T>(*text);
    // Needs operator== on T. If the written text fails to read, or reads as a different value, the
    // result is "UNSTABLE " plus that text, which no want string in the tables matches.
    if (!again || !(*again == *value)) return "UNSTABLE " + *text;
    // Only a stable round trip reaches here. The row is compared with the compacted written text,
    // so want strings follow compact's one-line form rather than the input's spacing.
    return compact(*text);
}

template <typename T>
void run(const std::vector<Case>& cases) {
    // EXPECT_EQ rather than an assertion keeps going after a failing row, and streaming c.in names
    // that row's input in the failure report.
    for (const auto& c : cases)
        EXPECT_EQ(round_trip<T>(c.in), c.want) << c.in;
}

// The four resize variants, each keyed by its name with its data as the value.
TEST(OperationsJson, Resize) {
    // FitInBox and Exact also read from positional arrays but write objects; unknown keys like "x"
    // are skipped, and input key order does not matter. Sizes are u32, so 4294967295 reads while
    // 4294967296, -1 and 1200.0 do not. For `{"Exact": [800]}` the reader reports length 1 against
    // the two fields of Dimensions, while a third item is reported as trailing characters instead.
    run<ResizeConfig>({
        {R"({"ByWidth": 1200})", R"({"ByWidth": 1200})"},
        {R"({"ByHeight": 0})", R"({"ByHeight": 0})"},
        {R"({"FitInBox": {"max": {"width": 1080, "height": 1080}, "allow_upscale": false}})",
         R"({"FitInBox": {"max": {"width": 1080,"height": 1080},"allow_upscale": false}})"},
        {R"({"FitInBox": {"allow_upscale": false, "x": [1], "max": {"height": 2, "width": 1}}})",
         R"({"FitInBox": {"max": {"width": 1,"height": 2},"allow_upscale": false}})"},
        {R"({"FitInBox": [[1920, 1080], true]})",
         R"({"FitInBox": {"max": {"width": 1920,"height": 1080},"allow_upscale": true}})"},
        {R"({"Exact": [800, 600]})", R"({"Exact": {"width": 800,"height": 600}})"},
        {R"({"Exact": {"width": 4294967295, "height": 1}})",
         R"({"Exact": {"width": 4294967295,"height": 1}})"},
        {R"("ByWidth")",
         "ERR invalid type: unit variant, expected newtype variant at line 1 column 9"},
        {R"("FitInBox")",
         "ERR invalid type: unit variant, expected struct variant at line 1 column 10"},
        {R"({"ByWidth": 1200.0})",
         "ERR invalid type: floating point `1200.0`, expected u32 at line 1 column 18"},
        {R"({"ByWidth": -1})", "ERR invalid value: integer `-1`, expected u32 at line 1 column 14"},
        {R"({"ByWidth": 4294967296})",
         "ERR invalid value: integer `4294967296`, expected u32 at line 1 column 22"},
        {R"({"Exact": {"Width": 1, "height": 2}})",
         "ERR missing field `width` at line 1 column 35"},
        {R"({"Exact": {"width": 1, "width": 2}})",
         "ERR duplicate field `width` at line 1 column 30"},
        {R"({"Exact": [800]})",
         "ERR invalid length 1, expected struct Dimensions with 2 elements at line 1 column 15"},
        {R"({"Exact": [800, 600, 1]})", "ERR trailing characters at line 1 column 22"},
        {R"({"Exact": "800x600"})",
         "ERR invalid type: string \"800x600\", expected struct Dimensions at line 1 column 19"},
        {R"({"FitInBox": {"max": {"width": 1, "height": 2}}})",
         "ERR missing field `allow_upscale` at line 1 column 47"},
        {R"({"FitInBox": 5})",
         "ERR invalid type: integer `5`, expected struct variant ResizeConfig::FitInBox at line 1 "
         "column 14"},
        {R"({"FitInBox": [[1, 2]]})",
         "ERR invalid length 1, expected struct variant ResizeConfig::FitInBox with 2 elements at "
         "line 1 column 21"},
        {R"({"FitInBox": {"max": [1, 2], "allow_upscale": 1}})",
         "ERR invalid type: integer `1`, expected a boolean at line 1 column 47"},
        {R"({"Width": 5})",
         "ERR unknown variant `Width`, expected one of `ByWidth`, `ByHeight`, `FitInBox`, `Exact` "
         "at line 1 column 8"},
        {R"({"ByWidth": 1, "ByHeight": 2})", "ERR expected value at line 1 column 13"},
        {"12", "ERR expected value at line 1 column 1"},
    });
}

// Unit-only enums: a bare string or a key with a null value reads, and writing gives the bare
// string.
TEST(OperationsJson, RotationAndFlip) {
    // Names match case-sensitively, and a non-null value under a unit key is refused with
    // "expected unit".
    run<Rotation>({
        {R"("Cw90")", R"("Cw90")"},
        {R"("None")", R"("None")"},
        {R"({"AutoOrient": null})", R"("AutoOrient")"},
        {R"("cw90")",
         "ERR unknown variant `cw90`, expected one of `None`, `Cw90`, `Cw180`, `Cw270`, "
         "`AutoOrient` at line 1 column 6"},
        {R"({"Cw180": 1})", "ERR invalid type: integer `1`, expected unit at line 1 column 11"},
        {"true", "ERR expected value at line 1 column 1"},
    });
    // Flip is checked for only one good name and one unknown one.
    run<Flip>({
        {R"("Vertical")", R"("Vertical")"},
        {R"("X")",
         "ERR unknown variant `X`, expected one of `None`, `Horizontal`, `Vertical` at line 1 "
         "column 3"},
    });
    // A present None and an absent rotation stay apart.
    EXPECT_EQ(json::from_str<std::optional<Rotation>>("null").value(), std::nullopt);
    // from_str is given std::optional<Rotation> here: null becomes nullopt, while the string
    // "None" becomes an engaged optional holding Rotation::None.
    EXPECT_EQ(json::from_str<std::optional<Rotation>>(R"("None")").value(),
              std::optional<Rotation>(Rotation::None));
}

// KeepOriginal is a unit variant. SingleFormat and FormatMapping carry data and so reject the
// bare-string form.
TEST(OperationsJson, Convert) {
    // FormatMapping is an array of [from, to] pairs that may be empty. Each pair must hold exactly
    // two formats, and format names are case-sensitive.
    run<ConvertConfig>({
        {R"("KeepOriginal")", R"("KeepOriginal")"},
        {R"({"KeepOriginal": null})", R"("KeepOriginal")"},
        {R"({"SingleFormat": "WebP"})", R"({"SingleFormat": "WebP"})"},
        {R"({"FormatMapping": [["Png", "Jpeg"], ["Bmp", "Png"]]})",
         R"({"FormatMapping": [["Png","Jpeg"],["Bmp","Png"]]})"},
        {R"({"FormatMapping": []})", R"({"FormatMapping": []})"},
        {R"({"SingleFormat": "webp"})",
         "ERR unknown variant `webp`, expected one of `Jpeg`, `Png`, `WebP`, `Avif`, `Gif`, "
         "`Tiff`, `Bmp` at line 1 column 23"},
        {R"("SingleFormat")",
         "ERR invalid type: unit variant, expected newtype variant at line 1 column 14"},
        {R"("FormatMapping")",
         "ERR invalid type: unit variant, expected newtype variant at line 1 column 15"},
        {R"({"FormatMapping": [["Png"]]})",
         "ERR invalid length 1, expected a tuple of size 2 at line 1 column 26"},
        {R"({"FormatMapping": [["Png", "Jpeg", "Gif"]]})",
         "ERR trailing characters at line 1 column 36"},
        {R"({"FormatMapping": ["Png"]})",
         "ERR invalid type: string \"Png\", expected a tuple of size 2 at line 1 column 24"},
    });
    // Reads the mapping directly to check the decoded pairs, which a text round trip alone would
    // not pin down if reading and writing agreed on a wrong order.
    const ConvertConfig mapping =
        json::from_str<ConvertConfig>(R"({"FormatMapping": [["Png", "Jpeg"], ["Bmp", "Png"]]})")
            .value();
    // Pairs stay in input order with the source format first: Png to Jpeg, then Bmp to Png.
    EXPECT_EQ(mapping,
              ConvertConfig(ConvertConfig::FormatMapping{
                  {{ImageFormat::Png, ImageFormat::Jpeg}, {ImageFormat::Bmp, ImageFormat::Png}}}));
}

// Compression: a named Preset, or Custom with four per-format settings that may each be absent.
TEST(OperationsJson, Compress) {
    // Written form of a Custom with all four fields absent, reused by the rows that set nothing.
    const std::string nulls =
        R"("jpeg_quality": null,"png_level": null,"webp_quality": null,"avif_quality": null)";
    // Custom reads from an object with any field absent, or from exactly four array items. The
    // quality for Jpeg and the level for Png are u8, so 300 and 1.5 fail; the WebP and Avif values
    // are floats and write with a decimal part, so 1e2 becomes 100.0.
    run<CompressConfig>({
        {R"({"Preset": "High"})", R"({"Preset": "High"})"},
        {R"({"Custom": {}})", R"({"Custom": {)" + nulls + "}}"},
        {R"({"Custom": [null, null, null, null]})", R"({"Custom": {)" + nulls + "}}"},
        {R"({"Custom": {"jpeg_quality": 85}})",
         R"({"Custom": {"jpeg_quality": 85,"png_level": null,"webp_quality": null,"avif_quality": null}})"},
        {R"({"Custom": {"jpeg_quality": 0, "png_level": 255, "webp_quality": 80.5, "avif_quality": 1e2}})",
         R"({"Custom": {"jpeg_quality": 0,"png_level": 255,"webp_quality": 80.5,"avif_quality": 100.0}})"},
        {R"({"Custom": {"webp_quality": 0.1}})",
         R"({"Custom": {"jpeg_quality": null,"png_level": null,"webp_quality": 0.1,"avif_quality": null}})"},
        {R"({"Custom": {"jpeg_quality": 300}})",
         "ERR invalid value: integer `300`, expected u8 at line 1 column 31"},
        {R"({"Custom": {"png_level": 1.5}})",
         "ERR invalid type: floating point `1.5`, expected u8 at line 1 column 28"},
        {R"({"Custom": [1, 2, 3]})",
         "ERR invalid length 3, expected struct variant CompressConfig::Custom with 4 elements at "
         "line 1 column 20"},
        {R"({"Custom": [1, 2, 3, 4, 5]})", "ERR trailing characters at line 1 column 25"},
        {R"("Custom")",
         "ERR invalid type: unit variant, expected struct variant at line 1 column 8"},
        {R"("Preset")",
         "ERR invalid type: unit variant, expected newtype variant at line 1 column 8"},
        {R"({"Quality": 1})",
         "ERR unknown variant `Quality`, expected `Preset` or `Custom` at line 1 column 10"},
    });
}

// Metadata: StripAll, KeepAll and Privacy carry no data, and Custom carries five strip flags.
TEST(OperationsJson, Metadata) {
    // Every Custom flag is required and must be a real boolean, so a lone strip_gps or a null
    // fails. The array form assigns the five flags in declaration order, and a second top-level
    // key is refused.
    run<MetadataConfig>({
        {R"("StripAll")", R"("StripAll")"},
        {R"({"StripAll": null})", R"("StripAll")"},
        {R"("Privacy")", R"("Privacy")"},
        {R"({"Custom": {"strip_gps": true, "strip_camera": false, "strip_software": false, "strip_timestamps": false, "strip_copyright": false}})",
         R"({"Custom": {"strip_gps": true,"strip_camera": false,"strip_software": false,"strip_timestamps": false,"strip_copyright": false}})"},
        {R"({"Custom": [false, true, false, true, false]})",
         R"({"Custom": {"strip_gps": false,"strip_camera": true,"strip_software": false,"strip_timestamps": true,"strip_copyright": false}})"},
        {R"("Custom")",
         "ERR invalid type: unit variant, expected struct variant at line 1 column 8"},
        {R"({"Custom": {"strip_gps": true}})",
         "ERR missing field `strip_camera` at line 1 column 30"},
        {R"({"Custom": [true, false, true, false]})",
         "ERR invalid length 4, expected struct variant MetadataConfig::Custom with 5 elements at "
         "line 1 column 37"},
        {R"({"Custom": "x"})",
         "ERR invalid type: string \"x\", expected struct variant MetadataConfig::Custom at line 1 "
         "column 14"},
        {R"({"Custom": {"strip_gps": null}})",
         "ERR invalid type: null, expected a boolean at line 1 column 29"},
        {R"({"StripAll": null, "KeepAll": null})", "ERR expected value at line 1 column 17"},
        {R"("Nope")",
         "ERR unknown variant `Nope`, expected one of `StripAll`, `KeepAll`, `Privacy`, `Custom` "
         "at line 1 column 6"},
        {"[]", "ERR expected value at line 1 column 1"},
    });
}

// Written prefix of a Text watermark built from text_fields: font_size 24 comes back as 24.0, the
// color array loses its spaces, and the trailing comma lets the remaining fields be appended.
const std::string kText =
    R"("text": "(c) me","position": "BottomRight","font_size": 24.0,"opacity": 0.5,)"
    R"("color": [255,255,255,0],)";

TEST(OperationsJson, Watermark) {
    // Shared Text fields in input spelling, with an integer font size and spaces after the commas.
    const std::string text_fields =
        R"("text": "(c) me", "position": "BottomRight", "font_size": 24, "opacity": 0.5, "color": [255, 255, 255, 0])";
    // font_family and rotation may be absent and then write as null, and a Custom rotation of 30
    // writes as 30.0. Image also reads from a seven-item array, and its unit rotation given as
    // {"Degrees90": null} writes as the bare name. Color needs four u8 entries, and margin must be
    // a non-null u32. In the last row the Text content is read first and fails at column 11, its
    // closing brace, before the Image key is reached.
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

// Non-finite floats have no JSON number, so the writer puts null in their place; whether that
// reads back depends on whether the field is optional.
TEST(OperationsJson, NonFiniteFloatsWriteNull) {
    // Starts from a default Custom, so the other three fields are absent.
    CompressConfig::Custom custom;
    // std::nanf with an empty tag gives a quiet NaN.
    custom.webp_quality = std::nanf("");
    const auto text = json::to_string(CompressConfig(custom)).value();
    // All four fields write as null, so in the text the NaN field looks the same as an absent one.
    EXPECT_EQ(
        compact(text),
        R"({"Custom": {"jpeg_quality": null,"png_level": null,"webp_quality": null,"avif_quality": null}})");
    // Reading back gives a Custom equal to the default, so the NaN becomes an absent field after
    // one round trip.
    EXPECT_EQ(json::from_str<CompressConfig>(text).value(),
              CompressConfig(CompressConfig::Custom{}));

    // A required float written as null does not read back.
    WatermarkConfig::Image image;
    // path and scale are set so that opacity is the only non-finite value.
    image.path = "/logo.png";
    image.opacity = INFINITY;
    image.scale = 1.0f;
    // Writing still succeeds; only reading rejects the null.
    const auto written = json::to_string(WatermarkConfig(image)).value();
    // The text is not compacted here, so the search uses the writer's own spacing around the
    // colon.
    EXPECT_NE(written.find(R"("opacity": null)"), std::string::npos);
    auto back = json::from_str<WatermarkConfig>(written);
    ASSERT_FALSE(back);
    // message holds the bare reason, without the line and column that text() adds in the table
    // rows.
    EXPECT_EQ(back.error().message, "invalid type: null, expected f32");
}

// Writing an Image watermark checks the path's encoding before producing any text.
TEST(OperationsJson, WatermarkPathMustBeUtf8) {
    WatermarkConfig::Image image;
    // A lone 0xff byte never occurs in valid UTF-8, so this path cannot be encoded.
    image.path = "/logo\xff.png";
    // The failure comes from to_string, not from reading, and has its own message.
    auto text = json::to_string(WatermarkConfig(image));
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().message, "path contains invalid UTF-8 characters");
}

// RenameConfig is a plain struct rather than a variant, with seven required fields and five that
// take defaults when absent.
TEST(OperationsJson, Rename) {
    // The seven fields every passing row needs; case_mode 9 reads and writes back unchanged, so
    // these codes are taken as plain u32 values.
    const std::string required =
        R"("prefix": "", "suffix": "", "counter_start": 1, "counter_padding": 3, "case_mode": 9, "regex_find": "", "regex_replace": "")";
    // Absent optional fields write as counter_enabled false, counter_position 3, template null,
    // and 0 for replace_spaces and special_chars; an empty template stays "" rather than null. The
    // twelve-item array form fills fields in declaration order, and unknown keys such as "other"
    // are skipped. A missing regex_replace is reported at column 104, the closing brace.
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

// from_option turns an option word into the matching enum, or into nullopt when the word is not
// one of that enum's spellings.
TEST(RenameCodes, FromOptionValues) {
    struct Case {
        std::optional<uint32_t> got;
        std::optional<uint32_t> want;
    };
    // Converts each optional enum to its numeric code so that rows of different enum types share
    // one Case type; nullopt passes through.
    const auto code = [](auto v) -> std::optional<uint32_t> {
        if (!v) return std::nullopt;
        return static_cast<uint32_t>(*v);
    };
    // Spellings are exact, lowercase and hyphenated, so "Title" and "after_suffix" fail. "none" is
    // accepted by CaseMode and SpecialChars but not by SpaceReplacement, and the empty string is
    // refused.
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
    // The index is streamed because these rows have no input text to show on failure.
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(cases[i].got, cases[i].want) << i;
}

}  // namespace
}  // namespace zintavel
