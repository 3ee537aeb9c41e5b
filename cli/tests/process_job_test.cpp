/*
 * Tests how the process command's option text becomes a ProcessingJob. First, each single-value
 * parser for resize, format mapping, aspect ratio, colour and watermark rotation is checked
 * against a table of inputs with the exact result or error text. Then apply_options is run over
 * whole argument lists. The helpers parsed and apply build a full command line by prepending the
 * command word and one input, run it through the argument parser and to_commands, and apply the
 * resulting ProcessArgs onto a base job. They capture the returned error and the warning stream
 * separately.
 */
#include "process_job.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <sstream>

#include "args.hpp"
#include "options.hpp"
#include "records/preset.hpp"

namespace zintavel::cli {
namespace {

using Words = std::vector<std::string>;

// Prepends the command name and one input so the words parse as a complete process invocation. The
// std::get calls assume the parse succeeded and produced a process command; otherwise they throw
// std::bad_variant_access and the test fails.
ProcessArgs parsed(Words w) {
    w.insert(w.begin(), {"process", "in.jpg"});
    auto out = args::parse(cli_command(), w);
    return std::get<ProcessArgs>(std::get<Commands>(to_commands(std::get<args::Matches>(out))));
}

struct Applied {
    ProcessingJob job;
    std::string error;     // "" when the options applied
    std::string warnings;  // everything written to the error stream
};

// The base defaults to an empty job, and passing a preset's job shows which fields the options
// replace. Warnings written by a successful apply are kept apart from the returned error so both
// can be checked.
Applied apply(const Words& w, ProcessingJob base = {}) {
    Applied a{std::move(base), {}, {}};
    std::ostringstream err;
    auto r = apply_options(parsed(w), a.job, err);
    if (!r) a.error = r.error();
    a.warnings = err.str();
    return a;
}

// Each case either yields a config or fails with its exact message. 4294967295, the largest
// unsigned 32-bit value, is accepted, while 4294967296 falls back to the generic invalid-value
// message, as do an uppercase X and a leading minus. A leading plus is accepted.
TEST(ResizeText, Table) {
    struct Case {
        std::string text;
        std::optional<ResizeConfig> want;
        std::string error;
    };
    using R = ResizeConfig;
    // The text splits at the first x. So '1200x' reports an empty height, 'ax9' a bad width 'a',
    // and 'fit:1x2x3' a height of '2x3'. Zero is rejected separately for a plain width, for exact
    // dimensions and for fit dimensions.
    const Case cases[] = {
        {"1200", R::ByWidth{1200}, ""},
        {"+800", R::ByWidth{800}, ""},
        {"4294967295", R::ByWidth{4294967295u}, ""},
        {"1200x900", R::Exact{{1200, 900}}, ""},
        {"fit:1920x1080", R::FitInBox{{1920, 1080}, false}, ""},
        {"1920X1080", std::nullopt,
         "Invalid resize value: '1920X1080'. Use a width like '1200', dimensions like "
         "'1200x900', or 'fit:1200x900'\n"},
        {"4294967296", std::nullopt,
         "Invalid resize value: '4294967296'. Use a width like '1200', dimensions like "
         "'1200x900', or 'fit:1200x900'\n"},
        {"1200x", std::nullopt, "Invalid resize height: ''\n"},
        {"ax9", std::nullopt, "Invalid resize width: 'a'\n"},
        {"fit:1920", std::nullopt, "Invalid fit-in-box syntax: 'fit:1920'. Use 'fit:1200x900'\n"},
        {"fit: 1x2", std::nullopt, "Invalid fit width: ' 1'\n"},
        {"fit:1x2x3", std::nullopt, "Invalid fit height: '2x3'\n"},
        {"fit:0x100", std::nullopt, "Fit dimensions must be greater than zero\n"},
        {"0x0", std::nullopt, "Resize dimensions must be greater than zero\n"},
        {"0", std::nullopt, "Resize width must be greater than zero\n"},
        {"-5", std::nullopt,
         "Invalid resize value: '-5'. Use a width like '1200', dimensions like '1200x900', or "
         "'fit:1200x900'\n"},
    };
    for (const auto& c : cases) {
        auto r = parse_resize(c.text, false);
        if (c.want) {
            ASSERT_TRUE(r.has_value()) << c.text;
            EXPECT_EQ(*r, *c.want) << c.text;
        } else {
            ASSERT_FALSE(r.has_value()) << c.text;
            EXPECT_EQ(r.error(), c.error);
        }
    }
    // The boolean argument is carried into the FitInBox result's second field; the table above
    // passes false throughout, so true is checked here.
    EXPECT_EQ(*parse_resize("fit:10x20", true), R(R::FitInBox{{10, 20}, true}));
}

// Entries are comma separated, trimmed and matched case-insensitively, and empty entries are
// skipped. So 'png=webp, ,PNG = jpeg' yields two mappings, both from Png, in their given order. A
// mapping that resolves to itself, as jpg=jpeg does, only warns and gives an empty result. An
// empty text also succeeds with no mapping.
TEST(FormatMap, Table) {
    using C = ConvertConfig;
    struct Case {
        std::string text;
        std::optional<C> want;
        std::string error;
        std::string warnings;
    };
    const Case cases[] = {
        {"png=webp, ,PNG = jpeg",
         C::FormatMapping{
             {{ImageFormat::Png, ImageFormat::WebP}, {ImageFormat::Png, ImageFormat::Jpeg}}},
         "", ""},
        {"TIF=jpg", C::FormatMapping{{{ImageFormat::Tiff, ImageFormat::Jpeg}}}, "", ""},
        {"jpg=jpeg", std::nullopt, "",
         "Warning: format mapping 'jpg=jpeg' maps to itself, skipping\n"},
        {"png", std::nullopt, "Invalid format mapping: 'png'. Use 'from=to' (e.g., 'png=webp')\n",
         ""},
        {"png=heic", std::nullopt, "",
         "Unknown format: 'heic'. Supported: jpeg, png, webp, avif, gif, tiff, bmp\n"},
        {"", std::nullopt, "", ""},
    };
    for (const auto& c : cases) {
        std::ostringstream err;
        auto r = parse_format_map(c.text, err);
        EXPECT_EQ(err.str(), c.warnings) << c.text;
        // An unknown format fails with an empty error text and puts its message on the stream, so
        // the Unknown prefix is what marks that case as a failure.
        const bool failed = !c.error.empty() || c.warnings.starts_with("Unknown");
        ASSERT_EQ(r.has_value(), !failed) << c.text;
        if (r) {
            EXPECT_EQ(*r, c.want) << c.text;
        } else {
            EXPECT_EQ(r.error(), c.error) << c.text;
        }
    }
}

// Both sides are read as floating-point numbers, so '1.5', 'inf' and 'nan' pass while zero or
// negative values are refused. The split is at the first colon, so '16:9:1' reports '9:1' as the
// height, and a leading space is not accepted.
TEST(AspectRatio, Table) {
    struct Case {
        std::string text;
        bool ok;
        std::string error;
    };
    const Case cases[] = {
        {"16:9", true, ""},
        {"1.5:1", true, ""},
        {"inf:1", true, ""},
        {"nan:1", true, ""},
        {"16/9", false, "Invalid aspect ratio: '16/9'. Use format like '16:9' or '4:3'\n"},
        {"a:9", false, "Invalid aspect ratio width: 'a'\n"},
        {"16: 9", false, "Invalid aspect ratio height: ' 9'\n"},
        {"16:9:1", false, "Invalid aspect ratio height: '9:1'\n"},
        {"16:0", false, "Aspect ratio values must be positive\n"},
        {"-4:3", false, "Aspect ratio values must be positive\n"},
    };
    for (const auto& c : cases) {
        auto r = parse_aspect_ratio(c.text);
        ASSERT_EQ(r.has_value(), c.ok) << c.text;
        if (!c.ok) {
            EXPECT_EQ(r.error(), c.error);
        }
    }
    EXPECT_EQ(*parse_aspect_ratio("16:9"), (std::pair<double, double>{16.0, 9.0}));
}

// One leading # is dropped; six hex digits give an opaque colour and eight add alpha. With
// 'ff0000zz' the first six parse and alpha stays 255 without a warning. Other malformed text, such
// as a second # or a non-ASCII character, falls back to opaque white with one warning naming the
// text.
TEST(WatermarkColor, Table) {
    struct Case {
        std::string text;
        std::array<uint8_t, 4> want;
        bool warns;
    };
    const Case cases[] = {
        {"ffffff", {255, 255, 255, 255}, false},  {"#FF000080", {255, 0, 0, 128}, false},
        {"00000080", {0, 0, 0, 128}, false},      {"ff0000zz", {255, 0, 0, 255}, false},
        {"red", {255, 255, 255, 255}, true},      {"ff00zz", {255, 255, 255, 255}, true},
        {"##ff0000", {255, 255, 255, 255}, true}, {"ffé000", {255, 255, 255, 255}, true},
    };
    for (const auto& c : cases) {
        std::ostringstream err;
        EXPECT_EQ(parse_color(c.text, err), c.want) << c.text;
        EXPECT_EQ(err.str(), c.warns ? "Warning: invalid hex color '" + c.text +
                                           "', using white. Format: rrggbb or rrggbbaa\n"
                                     : "")
            << c.text;
    }
}

// A missing value succeeds with no rotation. Only the exact texts '45', '-45' and '90' map to the
// named variants, so '45.0' becomes Custom like any other number.
TEST(WatermarkRotationText, Table) {
    using W = WatermarkRotation;
    EXPECT_EQ(*parse_watermark_rotation(std::nullopt), std::nullopt);
    EXPECT_EQ(*parse_watermark_rotation("45"), W(W::Degrees45{}));
    EXPECT_EQ(*parse_watermark_rotation("-45"), W(W::DegreesNeg45{}));
    EXPECT_EQ(*parse_watermark_rotation("90"), W(W::Degrees90{}));
    EXPECT_EQ(*parse_watermark_rotation("45.0"), W(W::Custom{45.0f}));
    EXPECT_EQ(*parse_watermark_rotation("-12.5"), W(W::Custom{-12.5f}));
    EXPECT_EQ(parse_watermark_rotation("diagonal").error(),
              "Invalid watermark rotation: 'diagonal'. Use 45, -45, 90, or a custom degree "
              "value\n");
}

// Each case reports only the first failing section. The last two cases show resize is checked
// before crop aspect ratio, and crop aspect ratio before watermark rotation; the watermark image
// must exist on disk.
TEST(Sections, ErrorsInOrder) {
    struct Case {
        Words argv;
        std::string error;
    };
    const Case cases[] = {
        {{"--format", "png", "--format-map", "png=webp"},
         "Error: cannot use both --format and --format-map at the same time\n"},
        {{"--watermark", "x", "--watermark-image", "y.png"},
         "Error: cannot use both --watermark (text) and --watermark-image at the same time\n"},
        {{"--watermark-rotation", "abc"},
         "Invalid watermark rotation: 'abc'. Use 45, -45, 90, or a custom degree value\n"},
        {{"--watermark-image", "/nonexistent/logo.png"},
         "Watermark image not found: /nonexistent/logo.png\n"},
        // The first bad section wins.
        {{"--resize", "0", "--crop-aspect-ratio", "x"}, "Resize width must be greater than zero\n"},
        {{"--crop-aspect-ratio", "x", "--watermark-rotation", "abc"},
         "Invalid aspect ratio: 'x'. Use format like '16:9' or '4:3'\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(apply(c.argv).error, c.error) << c.argv.front();
}

// A per-format quality replaces a --quality preset, giving Custom with only the given fields set.
// 'med' and 'web' are accepted preset spellings, and 'max' also sets avif_speed to 6. --strip-gps
// with --metadata keep-all gives Custom with only its first flag set, --strip-metadata wins over
// --strip-gps, and no metadata option leaves the setting unset.
TEST(Sections, CompressionAndMetadata) {
    using CC = CompressConfig;
    using M = MetadataConfig;
    EXPECT_EQ(apply({"--quality", "low", "--jpeg-quality", "90"}).job.compress,
              CC(CC::Custom{90, std::nullopt, std::nullopt, std::nullopt}));
    EXPECT_EQ(apply({"--webp-quality", "85", "--png-level", "3"}).job.compress,
              CC(CC::Custom{std::nullopt, 3, 85.0f, std::nullopt}));
    EXPECT_EQ(apply({"--quality", "med"}).job.compress, CC(CC::Preset{QualityPreset::Medium}));
    EXPECT_EQ(apply({"--quality", "web"}).job.compress,
              CC(CC::Preset{QualityPreset::WebOptimized}));
    EXPECT_EQ(apply({"--quality", "max"}).job.avif_speed, 6);
    EXPECT_EQ(apply({"--avif-speed", "0"}).job.avif_speed, 0);
    EXPECT_TRUE(apply({"--progressive-jpeg"}).job.progressive_jpeg);

    EXPECT_EQ(apply({"--strip-gps", "--metadata", "keep-all"}).job.metadata,
              M(M::Custom{true, false, false, false, false}));
    EXPECT_EQ(apply({"--strip-metadata", "--strip-gps"}).job.metadata, M(M::StripAll{}));
    EXPECT_EQ(apply({"--metadata", "privacy"}).job.metadata, M(M::Privacy{}));
    EXPECT_EQ(apply({}).job.metadata, std::nullopt);
}

// Brightness and contrast are clamped to the range -100 to 100, so 250 becomes 100 and -250
// becomes -100. Any adjustment option creates the config even when it changes nothing:
// --brightness 0 gives a present but inactive config, and --canvas-padding 0 equals the default.
TEST(Sections, TransformAndAdjustments) {
    EXPECT_EQ(apply({"--rotate", "none"}).job.rotation, Rotation::None);
    EXPECT_EQ(apply({"--rotate", "auto"}).job.rotation, Rotation::AutoOrient);
    EXPECT_EQ(apply({"--flip", "v"}).job.flip, Flip::Vertical);
    EXPECT_EQ(apply({}).job.rotation, std::nullopt);

    auto a = apply({"--brightness", "250", "--contrast", "-250"}).job.adjustments;
    ASSERT_TRUE(a);
    EXPECT_EQ(a->brightness, 100);
    EXPECT_EQ(a->contrast, -100);
    auto zero = apply({"--brightness", "0"}).job.adjustments;
    ASSERT_TRUE(zero);
    EXPECT_FALSE(zero->is_active());
    EXPECT_EQ(apply({"--canvas-padding", "0"}).job.adjustments, AdjustmentsConfig{});
    EXPECT_EQ(apply({}).job.adjustments, std::nullopt);
    auto crop = apply({"--crop-aspect-ratio", "4:3", "--sepia"}).job.adjustments;
    EXPECT_EQ(crop->crop_aspect_ratio, (std::pair<double, double>{4.0, 3.0}));
    EXPECT_TRUE(crop->sepia);
}

// Text watermark options are gathered into the Text variant, with 'tl' meaning top-left. Font size
// 24, opacity 0.5 and margin 10 come from defaults because no option sets them.
TEST(Sections, Watermark) {
    auto text = apply({"--watermark", "(c) 2026", "--watermark-position", "tl",
                       "--watermark-rotation", "45", "--watermark-color", "#FF000080",
                       "--watermark-font", "Sans", "--watermark-tiled"})
                    .job.watermark;
    ASSERT_TRUE(text);
    const auto* t = text->get_if<WatermarkConfig::Text>();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->text, "(c) 2026");
    EXPECT_EQ(t->position, WatermarkPosition::TopLeft);
    EXPECT_EQ(t->rotation, WatermarkRotation(WatermarkRotation::Degrees45{}));
    EXPECT_EQ(t->color, (std::array<uint8_t, 4>{255, 0, 0, 128}));
    EXPECT_EQ(t->font_family, "Sans");
    EXPECT_EQ(t->font_size, 24.0f);
    EXPECT_EQ(t->opacity, 0.5f);
    EXPECT_EQ(t->margin, 10u);
    EXPECT_TRUE(t->tiled);

    // mkstemp creates a real file because the image watermark must exist; it is removed right
    // after apply, since the job keeps only the path.
    char logo[] = "/tmp/zintavel-logo-XXXXXX";
    close(mkstemp(logo));
    auto img =
        apply({"--watermark-image", logo, "--watermark-scale", "0.15", "--watermark-color", "bad"});
    std::remove(logo);
    EXPECT_EQ(img.warnings, "");  // colour is read for text watermarks only
    const auto* i = img.job.watermark->get_if<WatermarkConfig::Image>();
    ASSERT_NE(i, nullptr);
    EXPECT_EQ(i->path, logo);
    EXPECT_EQ(i->scale, 0.15f);
    // With no position or rotation given, an image watermark sits bottom-right and has no
    // rotation.
    EXPECT_EQ(i->position, WatermarkPosition::BottomRight);
    EXPECT_EQ(i->rotation, std::nullopt);

    // Styling options without --watermark or --watermark-image produce no watermark, and the bad
    // colour is not read, so nothing warns.
    EXPECT_EQ(apply({"--watermark-tiled", "--watermark-color", "bad"}).job.watermark, std::nullopt);
}

// Counter settings and a regex replacement alone give no rename config. Once a case mode is added,
// the config exists; with the replace-name position the counter is enabled, and its start defaults
// to 1.
TEST(Sections, Rename) {
    EXPECT_EQ(apply({"--rename-counter-position", "replace-name", "--rename-counter-start", "1",
                     "--rename-counter-padding", "4", "--rename-regex-replace", "x"})
                  .job.rename,
              std::nullopt);
    auto r = apply({"--rename-counter-position", "replace-name", "--rename-counter-padding", "4",
                    "--rename-case", "lower"})
                 .job.rename;
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->counter_enabled);
    EXPECT_EQ(r->counter_position, CounterPosition::ReplaceName);
    EXPECT_EQ(r->counter_padding, 4u);
    EXPECT_EQ(r->counter_start, 1u);
    EXPECT_EQ(r->case_mode, CaseMode::Lower);

    auto plain = apply({"--rename-prefix", "blog-", "--rename-spaces", "hyphen"}).job.rename;
    EXPECT_FALSE(plain->counter_enabled);
    EXPECT_EQ(plain->prefix, "blog-");
    EXPECT_EQ(plain->replace_spaces, SpaceReplacement::Hyphen);

    // A template wins over prefix and suffix with one warning, yet the prefix is still stored;
    // this template run also has the counter enabled.
    auto t = apply({"--rename-prefix", "p", "--rename-template", "{name}.{ext}"});
    EXPECT_EQ(t.warnings, "Warning: --rename-template overrides --rename-prefix/--rename-suffix\n");
    EXPECT_EQ(t.job.rename->prefix, "p");
    EXPECT_EQ(t.job.rename->template_, "{name}.{ext}");
    EXPECT_TRUE(t.job.rename->counter_enabled);

    // An empty template draws both warnings in this order, while '{name}' has a placeholder and
    // only lacks an extension.
    EXPECT_EQ(apply({"--rename-template", ""}).warnings,
              "Warning: rename template '' has no placeholders. Use {name}, {counter}, {ext}, "
              "etc.\nWarning: rename template has no {ext} or file extension - the output "
              "extension is appended\n");
    EXPECT_EQ(apply({"--rename-template", "{name}"}).warnings,
              "Warning: rename template has no {ext} or file extension - the output extension is "
              "appended\n");
}

TEST(Sections, OutputAndPresetMerge) {
    auto out = apply({"--overwrite", "skip", "--preserve-dirs", "--output-dpi", "300",
                      "--algorithm", "nearest"})
                   .job;
    EXPECT_EQ(out.overwrite, OverwriteAction::Skip);
    EXPECT_TRUE(out.preserve_directory_structure);
    EXPECT_EQ(out.output_dpi, 300u);
    EXPECT_EQ(out.resize_algorithm, ResizeAlgorithm::Nearest);

    // With a preset, a given option replaces only its own setting.
    const Preset blog = Preset::builtin_blog_photos();
    // The built-in preset becomes a full job built with the given folder arguments, and that job
    // is the base the options are applied onto.
    const ProcessingJob base = blog.to_job("in", "out");
    const ProcessingJob merged = apply({"--resize", "800"}, base).job;
    EXPECT_EQ(merged.resize, ResizeConfig(ResizeConfig::ByWidth{800}));
    EXPECT_EQ(merged.rename, base.rename);
    EXPECT_EQ(merged.watermark, base.watermark);
    EXPECT_EQ(merged.metadata, base.metadata);
    EXPECT_EQ(merged.convert, base.convert);
}

}  // namespace
}  // namespace zintavel::cli
