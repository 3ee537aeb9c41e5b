/*
 * Pins the Preset record: its defaults, the nine builtins with their exact names, descriptions,
 * icons and operations, their rename settings, how to_job turns a preset into a ProcessingJob, and
 * the JSON format. Reading is tested by parsing and then writing back in compact form, so each
 * case shows both what is accepted and what defaults fill in, or else the exact error text with
 * line and column.
 */
#include "records/preset.hpp"

#include <gtest/gtest.h>

#include "test_env.hpp"

namespace zintavel {
namespace {

TEST(Preset, DefaultValue) {
    const Preset p;
    EXPECT_EQ(p.name, "");
    EXPECT_EQ(p.description, "");
    EXPECT_EQ(p.icon, "image-x-generic-symbolic");
    EXPECT_EQ(p.icon_color, "");
    EXPECT_TRUE(p.is_custom);
    // A default preset carries none of the eight optional operations and counts as custom.
    EXPECT_FALSE(p.resize || p.rotation || p.flip || p.convert || p.compress || p.metadata ||
                 p.watermark || p.rename);
}

TEST(Preset, BuiltinsInDisplayOrder) {
    // Expected fields of one builtin, in the order all_builtins returns them.
    struct Want {
        const char* name;
        const char* description;
        const char* icon;
        const char* icon_color;
        std::optional<ResizeConfig> resize;
        std::optional<ConvertConfig> convert;
        std::optional<CompressConfig> compress;
        MetadataConfig metadata;
        bool renames;
    };
    // A FitInBox resize to w by h with false as its other field.
    const auto fit = [](uint32_t w, uint32_t h) {
        return ResizeConfig(ResizeConfig::FitInBox{{w, h}, false});
    };
    // Wraps a quality level as a Preset-kind compression setting.
    const auto q = [](QualityPreset p) { return CompressConfig(CompressConfig::Preset{p}); };
    const ConvertConfig webp = ConvertConfig::SingleFormat{ImageFormat::WebP};
    const Want want[] = {
        {"Blog Photos", "Resize 1200px wide, JPEG quality High, strip all metadata",
         "image-x-generic-symbolic", "accent", ResizeConfig::ByWidth{1200}, std::nullopt,
         q(QualityPreset::High), MetadataConfig::StripAll{}, false},
        {"Social Media", "Resize to fit 1080x1080, compress Medium, strip metadata",
         "system-users-symbolic", "success", fit(1080, 1080), std::nullopt,
         q(QualityPreset::Medium), MetadataConfig::StripAll{}, false},
        {"Web Optimization", "Convert to WebP, compress High, sequential rename",
         "web-browser-symbolic", "accent", std::nullopt, webp, q(QualityPreset::High),
         MetadataConfig::StripAll{}, true},
        {"Email Friendly", "Resize 800px wide, JPEG quality Medium", "mail-unread-symbolic",
         "warning", ResizeConfig::ByWidth{800}, std::nullopt, q(QualityPreset::Medium),
         MetadataConfig::StripAll{}, false},
        {"Privacy Clean", "Strip all metadata, no other changes", "security-high-symbolic", "error",
         std::nullopt, std::nullopt, std::nullopt, MetadataConfig::StripAll{}, false},
        {"Photographer Export", "Resize 2048px, compress High, privacy metadata, rename by date",
         "camera-photo-symbolic", "success", ResizeConfig::ByWidth{2048}, std::nullopt,
         q(QualityPreset::High), MetadataConfig::Privacy{}, true},
        {"Archive Compress", "Lossless compression, preserve metadata", "folder-symbolic",
         "warning", std::nullopt, std::nullopt, q(QualityPreset::Maximum),
         MetadataConfig::KeepAll{}, false},
        {"Fediverse Ready", "Resize 1920x1080, convert to WebP, compress High, strip metadata",
         "network-server-symbolic", "accent", fit(1920, 1080), webp, q(QualityPreset::High),
         MetadataConfig::StripAll{}, false},
        {"Print Ready", "Maximum quality, convert to PNG, keep all metadata", "printer-symbolic",
         "success", std::nullopt, ConvertConfig::SingleFormat{ImageFormat::Png},
         q(QualityPreset::Maximum), MetadataConfig::KeepAll{}, false},
    };
    const auto all = Preset::all_builtins();
    // Exactly nine builtins.
    ASSERT_EQ(all.size(), std::size(want));
    // Two calls return equal lists, so the builtins come out the same each time.
    EXPECT_EQ(all, Preset::all_builtins());
    for (size_t i = 0; i < all.size(); ++i) {
        const Preset& p = all[i];
        const Want& w = want[i];
        SCOPED_TRACE(w.name);
        EXPECT_EQ(p.name, w.name);
        EXPECT_EQ(p.description, w.description);
        EXPECT_EQ(p.icon, w.icon);
        EXPECT_EQ(p.icon_color, w.icon_color);
        // Every builtin is non-custom and has no rotation, flip or watermark; only Web
        // Optimization and Photographer Export carry a rename.
        EXPECT_FALSE(p.is_custom);
        EXPECT_EQ(p.resize, w.resize);
        EXPECT_EQ(p.convert, w.convert);
        EXPECT_EQ(p.compress, w.compress);
        EXPECT_EQ(p.metadata, w.metadata);
        EXPECT_FALSE(p.rotation || p.flip || p.watermark);
        EXPECT_EQ(p.rename.has_value(), w.renames);
    }
}

TEST(Preset, BuiltinRenameSettings) {
    // Web Optimization counts from 1, padded to three digits, at position 3, with no template.
    RenameConfig web;
    web.counter_start = 1;
    web.counter_padding = 3;
    web.counter_enabled = true;
    web.counter_position = 3;
    EXPECT_EQ(Preset::builtin_web_optimization().rename, web);

    // Photographer Export differs only in padding 4 and a template of EXIF date, name and a
    // four-digit counter.
    RenameConfig photo = web;
    photo.counter_padding = 4;
    photo.template_ = "{exif_date}_{name}_{counter:4}";
    EXPECT_EQ(Preset::builtin_photographer_export().rename, photo);
}

TEST(Preset, ToJobAvifSpeed) {
    struct Case {
        std::optional<CompressConfig> compress;
        int speed;
    };
    // avif_speed follows the quality level: Maximum 4, High and Medium 6, Low and WebOptimized 8,
    // and 6 both for a custom setting and for no compression.
    const Case cases[] = {
        {CompressConfig::Preset{QualityPreset::Maximum}, 4},
        {CompressConfig::Preset{QualityPreset::High}, 6},
        {CompressConfig::Preset{QualityPreset::Medium}, 6},
        {CompressConfig::Preset{QualityPreset::Low}, 8},
        {CompressConfig::Preset{QualityPreset::WebOptimized}, 8},
        {CompressConfig::Custom{}, 6},
        {std::nullopt, 6},
    };
    for (const auto& c : cases) {
        Preset p;
        p.compress = c.compress;
        EXPECT_EQ(p.to_job("/in", "/out").avif_speed, c.speed);
    }
    // The builtins follow the same table: Archive Compress uses Maximum, Fediverse Ready High, and
    // Privacy Clean has no compression.
    EXPECT_EQ(Preset::builtin_archive_compress().to_job("/in", "/out").avif_speed, 4);
    EXPECT_EQ(Preset::builtin_fediverse_ready().to_job("/in", "/out").avif_speed, 6);
    EXPECT_EQ(Preset::builtin_privacy_clean().to_job("/in", "/out").avif_speed, 6);
}

TEST(Preset, ToJobCopiesOperationsAndNeutralValues) {
    // Adding rotation, flip, a conversion and a text watermark fills every operation, so each can
    // be checked as copied.
    Preset p = Preset::builtin_photographer_export();
    p.rotation = Rotation::None;
    p.flip = Flip::Vertical;
    // A mapping from PNG to JPEG, not a single target format.
    p.convert = ConvertConfig::FormatMapping{{{ImageFormat::Png, ImageFormat::Jpeg}}};
    WatermarkConfig::Text text;
    text.text = "(c) me";
    text.font_family = "Sans";
    p.watermark = text;

    // Directories are taken as given: the trailing slash and the relative "out" are kept.
    const ProcessingJob job = p.to_job("/in/", "out");
    EXPECT_EQ(job.input_dir, "/in/");
    EXPECT_EQ(job.output_dir, "out");
    // Fields with no preset counterpart get fixed values: no sources, no adjustments, Lanczos3,
    // auto-rename on clashes, no preserved structure, non-progressive JPEG and dpi 0.
    EXPECT_TRUE(job.sources.empty());
    EXPECT_FALSE(job.adjustments);
    EXPECT_EQ(job.resize, p.resize);
    // A present None stays present.
    EXPECT_EQ(job.rotation, std::optional<Rotation>(Rotation::None));
    EXPECT_EQ(job.flip, p.flip);
    EXPECT_EQ(job.convert, p.convert);
    EXPECT_EQ(job.compress, p.compress);
    EXPECT_EQ(job.metadata, p.metadata);
    EXPECT_EQ(job.watermark, p.watermark);
    EXPECT_EQ(job.rename, p.rename);
    EXPECT_EQ(job.resize_algorithm, ResizeAlgorithm::Lanczos3);
    EXPECT_EQ(job.overwrite, OverwriteAction::AutoRename);
    EXPECT_FALSE(job.preserve_directory_structure || job.progressive_jpeg);
    EXPECT_EQ(job.output_dpi, 0u);

    // The job shares nothing with the preset.
    p.rename->prefix = "changed";
    EXPECT_EQ(job.rename->prefix, "");
}

TEST(PresetJson, ExactTextOfABuiltin) {
    // Two-space indentation and a fixed field order; absent operations are written as null, a
    // value-carrying variant as a one-key object such as {"ByWidth": 2048}, a unit variant as a
    // bare string such as "Privacy", and rename enums as integers. The field template_ is written
    // under the key "template".
    const std::string want = R"({
  "name": "Photographer Export",
  "description": "Resize 2048px, compress High, privacy metadata, rename by date",
  "icon": "camera-photo-symbolic",
  "icon_color": "success",
  "is_custom": false,
  "resize": {
    "ByWidth": 2048
  },
  "rotation": null,
  "flip": null,
  "convert": null,
  "compress": {
    "Preset": "High"
  },
  "metadata": "Privacy",
  "watermark": null,
  "rename": {
    "prefix": "",
    "suffix": "",
    "counter_start": 1,
    "counter_padding": 4,
    "counter_enabled": true,
    "counter_position": 3,
    "template": "{exif_date}_{name}_{counter:4}",
    "case_mode": 0,
    "replace_spaces": 0,
    "special_chars": 0,
    "regex_find": "",
    "regex_replace": ""
  }
})";
    EXPECT_EQ(Preset::builtin_photographer_export().to_json().value(), want);
}

TEST(PresetJson, BuiltinsRoundTrip) {
    for (const Preset& p : Preset::all_builtins()) {
        // Each builtin written and read back equals itself; on failure the error string is shown.
        const auto back = Preset::from_json(p.to_json().value());
        ASSERT_TRUE(back) << back.error();
        EXPECT_EQ(*back, p) << p.name;
    }
}

TEST(PresetJson, Reading) {
    // Shared tail for cases whose operations are all absent, closing brace included.
    const std::string nulls =
        R"("resize": null,"rotation": null,"flip": null,"convert": null,"compress": null,)"
        R"("metadata": null,"watermark": null,"rename": null})";
    struct Case {
        std::string in;
        std::string want;
    };
    const Case cases[] = {
        {"{}",
         R"({"name": "","description": "","icon": "image-x-generic-symbolic","icon_color": "",)"
         R"("is_custom": true,)" +
             nulls},
        {"[]",
         R"({"name": "","description": "","icon": "image-x-generic-symbolic","icon_color": "",)"
         R"("is_custom": true,)" +
             nulls},
        {R"({"name": "Mine"})",
         R"({"name": "Mine","description": "","icon": "image-x-generic-symbolic","icon_color": "",)"
         R"("is_custom": true,)" +
             nulls},
        {R"({"is_custom": false, "name": "Mine", "adjustments": {"brightness": 5}, "resize": null})",
         R"({"name": "Mine","description": "","icon": "image-x-generic-symbolic","icon_color": "",)"
         R"("is_custom": false,)" +
             nulls},
        {R"(["n", "d", "i", "c", false, {"ByHeight": 5}])",
         R"({"name": "n","description": "d","icon": "i","icon_color": "c","is_custom": false,)"
         R"("resize": {"ByHeight": 5},"rotation": null,"flip": null,"convert": null,)"
         R"("compress": null,"metadata": null,"watermark": null,"rename": null})"},
        {R"({"rotation": "None", "flip": {"Horizontal": null}})",
         R"({"name": "","description": "","icon": "image-x-generic-symbolic","icon_color": "",)"
         R"("is_custom": true,"resize": null,"rotation": "None","flip": "Horizontal",)"
         R"("convert": null,"compress": null,"metadata": null,"watermark": null,"rename": null})"},
        {R"({"name": "a", "name": "b"})", "duplicate field `name` at line 1 column 20"},
        {R"({"name": null})", "invalid type: null, expected a string at line 1 column 13"},
        {R"({"icon_color": 5})",
         "invalid type: integer `5`, expected a string at line 1 column 16"},
        {R"({"is_custom": "yes"})",
         "invalid type: string \"yes\", expected a boolean at line 1 column 19"},
        {R"({"is_custom": null})", "invalid type: null, expected a boolean at line 1 column 18"},
        {R"(["n", "d", "i", "c", false, null, null, null, null, null, null, null, null, 1])",
         "trailing characters at line 1 column 77"},
        {"5", "invalid type: integer `5`, expected struct Preset at line 1 column 1"},
        {R"("Blog Photos")",
         "invalid type: string \"Blog Photos\", expected struct Preset at line 1 column 13"},
        {R"({"rename": {"prefix": "", "suffix": "", "counter_start": 1, "counter_padding": 0, "case_mode": 0, "regex_find": ""}})",
         "missing field `regex_replace` at line 1 column 115"},
        {"{\n  \"compress\": {\"Custom\": {\"jpeg_quality\": 300}}\n}",
         "invalid value: integer `300`, expected u8 at line 2 column 45"},
    };
    // Successful reads are compared as compact JSON and failures as the bare error string, which
    // here carries no file path.
    for (const auto& c : cases) {
        const auto p = Preset::from_json(c.in);
        const std::string got = p ? testing::compact(p->to_json().value()) : p.error();
        EXPECT_EQ(got, c.want) << c.in;
    }
}

}  // namespace
}  // namespace zintavel
