/*
 * Checks the image format tables against the lookups built on them. Every name, option name and
 * extension must lead back to its own format, and each quality level must map to the values that
 * quality_for and Preset::to_job hand to the engine. The two extension tables must not share an
 * extension, together holding 50 distinct entries and 39 distinct MIME types.
 * is_known_image_extension matches only exact lower-case text without a dot, while
 * ImageFormat::from_extension also accepts upper case.
 */
#include "base/formats.hpp"

#include <gtest/gtest.h>

#include <set>

#include "base/text.hpp"
#include "engine/output_plan.hpp"
#include "records/preset.hpp"

namespace zintavel {
namespace {

// Only ASCII a to z are raised; other bytes, such as UTF-8 sequences, pass through unchanged.
std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// Every name and extension of the table leads back to its format, in any
// case, and no extension is claimed twice.
TEST(FormatRegistry, NamesAndExtensionsRoundTrip) {
    // insert() reports false when an extension is already present, which flags an extension
    // claimed twice.
    std::set<std::string_view> seen;
    for (const ImageFormat format : ImageFormat::all()) {
        const FormatInfo& info = FormatInfo::of(format);
        EXPECT_EQ(info.format, format);
        EXPECT_EQ(ImageFormat::from_name(format.name()), format);
        EXPECT_EQ(unicode_lower(format.name()), info.name);
        ASSERT_FALSE(info.extensions.empty()) << info.name;
        // The first listed extension is the one a format reports as its own.
        EXPECT_EQ(format.extension(), info.extensions.front());
        EXPECT_EQ(info.option_names.front(), info.name);
        for (std::string_view ext : info.extensions) {
            EXPECT_TRUE(seen.insert(ext).second) << ext;
            EXPECT_EQ(ImageFormat::from_extension(ext), format) << ext;
            // The upper-case form, for example "JPG" for "jpg", must still find the format.
            EXPECT_EQ(ImageFormat::from_extension(upper(ext)), format) << ext;
            EXPECT_EQ(format_from_name(ext), format) << ext;
            EXPECT_TRUE(is_image_extension(ext)) << ext;
        }
        for (std::string_view name : info.option_names)
            EXPECT_EQ(format_from_name(upper(name)), format) << name;
        ASSERT_FALSE(info.mime_types.empty()) << info.name;
        EXPECT_TRUE(info.mime_types.front().starts_with("image/")) << info.name;
        EXPECT_FALSE(info.label.empty());
    }
    // "jpe" is in neither table, and the empty name matches nothing.
    EXPECT_EQ(format_from_name("jpe"), std::nullopt);
    EXPECT_EQ(format_from_name(""), std::nullopt);
}

// The values each level stands for: the desktop shows and writes these, the
// engine encodes with them, and a preset's job takes the AVIF speed.
TEST(FormatRegistry, LevelValuesAreWhatTheEngineEncodes) {
    using Q = QualityPreset;
    struct Case {
        QualityPreset level;
        QualityLevelValues want;
    };
    // Each row holds all six values of a level, compared whole with the table's result.
    const Case cases[] = {
        {Q::Maximum, {95, 2, 95, 80, 4, 6}},      {Q::High, {85, 3, 85, 63, 6, 5}},
        {Q::Medium, {72, 4, 72, 50, 6, 4}},       {Q::Low, {55, 6, 50, 35, 8, 3}},
        {Q::WebOptimized, {65, 5, 75, 40, 8, 4}},
    };
    for (const auto& c : cases) {
        const QualityLevelValues v = quality_level_values(c.level);
        EXPECT_EQ(v, c.want) << c.level.name();
        // The level is wrapped as a preset compression setting so quality_for and to_job are
        // checked against the same values.
        const std::optional<CompressConfig> preset = CompressConfig::Preset{c.level};
        EXPECT_EQ(quality_for(preset, ImageFormat::Jpeg), v.jpeg_quality);
        EXPECT_EQ(quality_for(preset, ImageFormat::Png), v.png_level);
        EXPECT_EQ(quality_for(preset, ImageFormat::WebP), v.webp_quality);
        EXPECT_EQ(quality_for(preset, ImageFormat::Avif), v.avif_quality);
        Preset p;
        p.compress = preset;
        EXPECT_EQ(p.to_job("in", "out").avif_speed, v.avif_speed) << c.level.name();
    }
    // With no compression setting, the job falls back to kDefaultAvifSpeed.
    Preset plain;
    plain.compress.reset();
    EXPECT_EQ(plain.to_job("in", "out").avif_speed, kDefaultAvifSpeed);
}

// The two tables never claim one extension, and an extension is known only
// as the lower-case text without a dot.
TEST(FormatRegistry, KnownExtensionsAreEachClaimedOnce) {
    std::set<std::string_view> seen;
    size_t count = 0;
    for (const FormatInfo& f : FormatInfo::all())
        for (std::string_view e : f.extensions)
            seen.insert(e), ++count;
    for (const OtherFormatInfo& f : OtherFormatInfo::all()) {
        ASSERT_FALSE(f.extensions.empty());
        // A format without a label is named by its one extension.
        if (f.label.empty()) {
            EXPECT_EQ(f.extensions.size(), 1u) << f.extensions.front();
        }
        for (std::string_view e : f.extensions)
            seen.insert(e), ++count;
    }
    // A repeated extension would leave the set smaller than the count.
    EXPECT_EQ(seen.size(), count);
    EXPECT_EQ(count, 50u);
    struct Case {
        std::string_view ext;
        bool known;
    } cases[] = {{"jpeg", true}, {"tif", true},  {"pbm", true},  {"farbfeld", true},
                 {"x3f", true},  {"svgz", true}, {"JPG", false}, {".png", false},
                 {"jpe", false}, {"txt", false}, {"", false}};
    for (const auto& c : cases)
        EXPECT_EQ(is_known_image_extension(c.ext), c.known) << c.ext;
    const auto mimes = known_image_mime_types();
    // Equal sizes mean the MIME list has no duplicates.
    EXPECT_EQ(mimes.size(), std::set<std::string_view>(mimes.begin(), mimes.end()).size());
    EXPECT_EQ(mimes.front(), "image/jpeg");
    EXPECT_EQ(mimes.size(), 39u);
}

}  // namespace
}  // namespace zintavel
