// JSON forms of compression and metadata settings: what reads, what it is
// written back as, and the exact messages of what does not read.
// (One file per group keeps each compile of the codec templates short.)
#include <gtest/gtest.h>

#include <cmath>

#include "operations_json_cases.hpp"
#include "records/operation_settings_json.hpp"

namespace zintavel {
namespace {

using testing::compact;
using testing::run;

// Compression settings come as a named Preset or as a Custom set of four per-format values, each
// of which may be absent.
TEST(OperationsJson, Compress) {
    // The written Custom fields, in declaration order, when none of them is set; reused by the
    // rows whose input sets nothing.
    const std::string nulls =
        R"("jpeg_quality": null,"png_level": null,"webp_quality": null,"avif_quality": null)";
    // Custom reads from an object, where an absent field writes back as null, or from an array of
    // exactly four items; three items report an invalid length and five report trailing
    // characters. jpeg_quality and png_level are whole numbers in 0..255, so 300 and 1.5 fail.
    // webp_quality and avif_quality are floats written with a decimal part, so 1e2 becomes 100.0.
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

// Metadata settings: unit variants that read from a string or from a null-valued key, and Custom,
// which takes five booleans.
TEST(OperationsJson, Metadata) {
    // Every Custom flag is required and null is not a boolean, so partial or null-filled input
    // fails. The array form fills the flags in declaration order, so the second and fourth items
    // set strip_camera and strip_timestamps. A second top-level key is refused.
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

}  // namespace
}  // namespace zintavel
