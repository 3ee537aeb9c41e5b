// JSON forms of resize, rotation, flip and conversion settings: what reads, what
// it is written back as, and the exact messages of what does not read.
// (One file per group keeps each compile of the codec templates short.)
#include <gtest/gtest.h>

#include <cmath>

#include "operations_json_cases.hpp"
#include "records/operation_settings_json.hpp"

namespace zintavel {
namespace {

using testing::compact;
using testing::run;

// Covers the five resize variants, each read from an object whose single key is the variant name
// and whose value holds that variant's data; each passing row expects the same shape back, with
// fields in declaration order.
TEST(OperationsJson, Resize) {
    // FitInBox and Exact read from either an object or a positional array, but the rows here
    // always write the object form; unknown keys such as "x" are dropped, and input key order does
    // not matter. Numbers must be whole and within u32, so 4294967295 reads and 4294967296 does
    // not. An absent Percent max_side writes back as 0, while an absent height is an error: in
    // `{"Percent": {"width": 50}}` the missing field is reported at column 25, the inner closing
    // brace.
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
        {R"({"Percent": {"width": 50, "height": 50, "max_side": 10000}})",
         R"({"Percent": {"width": 50,"height": 50,"max_side": 10000}})"},
        {R"({"Percent": {"width": 50, "height": 25}})",
         R"({"Percent": {"width": 50,"height": 25,"max_side": 0}})"},
        {R"({"Percent": {"width": 50}})", "ERR missing field `height` at line 1 column 25"},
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
         "ERR unknown variant `Width`, expected one of `ByWidth`, `ByHeight`, `FitInBox`, `Exact`, "
         "`Percent` at line 1 column 8"},
        {R"({"ByWidth": 1, "ByHeight": 2})", "ERR expected value at line 1 column 13"},
        {"12", "ERR expected value at line 1 column 1"},
    });
}

// Unit variants read from a bare string or from an object whose value is null, and in these rows
// they always write back as the bare string.
TEST(OperationsJson, RotationAndFlip) {
    // Names are matched case-sensitively, so "cw90" fails and the message lists every accepted
    // name; any value other than null under a unit key, such as 1, is refused with "expected
    // unit".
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
    // Flip gets one accepted and one rejected name; the message lists its three names.
    run<Flip>({
        {R"("Vertical")", R"("Vertical")"},
        {R"("X")",
         "ERR unknown variant `X`, expected one of `None`, `Horizontal`, `Vertical` at line 1 "
         "column 3"},
    });
    // A present None and an absent rotation stay apart.
    EXPECT_EQ(json::from_str<std::optional<Rotation>>("null").value(), std::nullopt);
    // Reading into std::optional turns JSON null into nullopt, while the string gives an engaged
    // optional holding Rotation::None.
    EXPECT_EQ(json::from_str<std::optional<Rotation>>(R"("None")").value(),
              std::optional<Rotation>(Rotation::None));
}

// KeepOriginal is a unit variant and takes either form, while SingleFormat and FormatMapping carry
// data and so refuse the bare-string form.
TEST(OperationsJson, Convert) {
    // FormatMapping is a list of two-item [from, to] format pairs. The list may be empty and pair
    // order is kept, but a pair with one or three items fails. Format names are case-sensitive, so
    // "webp" is refused with the full list of seven formats.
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
    // Checks the decoded pairs themselves, because matching text alone would still pass if reading
    // and writing both swapped the two formats of a pair.
    const ConvertConfig mapping =
        json::from_str<ConvertConfig>(R"({"FormatMapping": [["Png", "Jpeg"], ["Bmp", "Png"]]})")
            .value();
    // Pairs stay in input order with the source format first: Png to Jpeg, then Bmp to Png.
    EXPECT_EQ(mapping,
              ConvertConfig(ConvertConfig::FormatMapping{
                  {{ImageFormat::Png, ImageFormat::Jpeg}, {ImageFormat::Bmp, ImageFormat::Png}}}));
}

}  // namespace
}  // namespace zintavel
