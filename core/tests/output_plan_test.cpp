/*
 * Checks how a batch plans each output. It picks a quality number per format from a preset or
 * custom compress setting, picks the output format from the job's convert setting, and builds the
 * renamed path from a rename template. Each test runs a table of cases through one function and
 * compares the result. The rename cases also require the executor's static function of the same
 * name to plan the same path.
 */
#include "engine/output_plan.hpp"

#include <gtest/gtest.h>

#include "engine/executor.hpp"

namespace zintavel {
namespace {

TEST(Quality, TablesAndCustomClamps) {
    using Q = QualityPreset;
    struct Case {
        std::optional<CompressConfig> compress;
        ImageFormat format;
        std::optional<uint8_t> want;
    };
    // Each custom field serves one format: the first JPEG, the second PNG, the third WebP, the
    // fourth AVIF. Per the cases, WebP's 150.0 becomes 100 and -5.0 becomes 0, and AVIF's 99.9
    // becomes 99 and 0.5 becomes 0.
    CompressConfig::Custom custom{150, std::nullopt, 150.0f, 99.9f};
    CompressConfig::Custom low{std::nullopt, 9, -5.0f, 0.5f};
    // No compress setting gives no quality at all. A preset reads a per-format table, so
    // WebOptimized is 65 for JPEG but 75 for WebP. A missing custom value falls back: 85 for JPEG
    // and BMP, 6 for PNG, 80 for WebP, 50 for AVIF.
    const Case cases[] = {
        {std::nullopt, ImageFormat::Jpeg, std::nullopt},
        {CompressConfig::Preset{Q::Maximum}, ImageFormat::Jpeg, 95},
        {CompressConfig::Preset{Q::WebOptimized}, ImageFormat::Jpeg, 65},
        {CompressConfig::Preset{Q::WebOptimized}, ImageFormat::WebP, 75},
        {CompressConfig::Preset{Q::Low}, ImageFormat::Png, 6},
        {CompressConfig::Preset{Q::High}, ImageFormat::Avif, 63},
        {CompressConfig::Preset{Q::Medium}, ImageFormat::Gif, 72},
        {custom, ImageFormat::Jpeg, 150},
        {custom, ImageFormat::Png, 6},
        {custom, ImageFormat::WebP, 100},
        {custom, ImageFormat::Avif, 99},
        {custom, ImageFormat::Bmp, 85},
        {low, ImageFormat::Jpeg, 85},
        {low, ImageFormat::Png, 9},
        {low, ImageFormat::WebP, 0},
        {low, ImageFormat::Avif, 0},
        {CompressConfig::Custom{}, ImageFormat::WebP, 80},
        {CompressConfig::Custom{}, ImageFormat::Avif, 50},
    };
    for (const auto& c : cases)
        EXPECT_EQ(quality_for(c.compress, c.format), c.want) << c.format.name();
}

// Without a convert setting, an unknown extension is written as JPEG. In a mapping the first entry
// for a format wins (PNG goes to WebP, not AVIF), and an unmapped GIF stays GIF.
TEST(OutputFormat, ConvertRules) {
    ProcessingJob job;
    const auto png = ImageSource::from_path("a.png");
    const auto unknown = ImageSource::from_path("a.xyz");
    EXPECT_EQ(output_format_for(job, unknown), ImageFormat::Jpeg);
    job.convert = ConvertConfig::FormatMapping{
        {{ImageFormat::Png, ImageFormat::WebP}, {ImageFormat::Png, ImageFormat::Avif}}};
    EXPECT_EQ(output_format_for(job, png), ImageFormat::WebP);
    EXPECT_EQ(output_format_for(job, ImageSource::from_path("a.gif")), ImageFormat::Gif);
    job.convert = ConvertConfig::SingleFormat{ImageFormat::Bmp};
    EXPECT_EQ(output_format_for(job, png), ImageFormat::Bmp);
}

TEST(RenamedPath, LastComponentOnly) {
    RenameConfig rename;
    struct Case {
        std::optional<std::string> tmpl;
        std::string want;
    };
    // With counter_start 3 and index 2, {counter} becomes 5. Only the template's last component is
    // kept, so "sub/" and "../../etc/" prefixes are dropped, while ".." and an empty template fall
    // back to "output".
    const Case cases[] = {
        {std::nullopt, "/out/photo.jpg"},
        {"sub/{name}", "/out/photo.jpg"},
        {"../../etc/{name}.{ext}", "/out/photo.jpg"},
        {"..", "/out/output.jpg"},
        {"", "/out/output.jpg"},
        {"{name}-{counter}.{ext}", "/out/photo-5.jpg"},
    };
    for (const auto& c : cases) {
        rename.template_ = c.tmpl;
        rename.counter_start = 3;
        const auto path =
            compute_renamed_path("/out", rename, "/in/photo.png", "jpg", 2, std::nullopt);
        EXPECT_EQ(path.native(), c.want) << c.tmpl.value_or("(none)");
        // The runner's name for it plans the same path.
        EXPECT_EQ(PipelineExecutor::compute_renamed_path("/out", rename, "/in/photo.png", "jpg", 2,
                                                         std::nullopt),
                  path);
    }
}

}  // namespace
}  // namespace zintavel
