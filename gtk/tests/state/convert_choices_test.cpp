// The Convert step's pure rules: cards, mapping rows and keys, and the
// formats a job may write.
#include "state/forms/convert_choices.hpp"

#include <gtest/gtest.h>

#include "base/formats.hpp"

namespace zintavel::gtk {
namespace {

TEST(ConvertChoices, CardsInfoAndOtherFormats) {
    for (size_t i = 0; i < kFormatCards.size(); ++i) {
        // The card index and the card format must convert back and forth for every card.
        EXPECT_EQ(format_card_index(kFormatCards[i].format), i);
        EXPECT_EQ(format_card_format(i), kFormatCards[i].format);
    }
    // Index 8 has no card.
    EXPECT_EQ(format_card_format(8), std::nullopt);
    // A label joins the card's name and its description with ": ".
    EXPECT_EQ(format_card_label(kFormatCards[1]),
              "JPEG: Universal photo format, Lossy, small files");
    EXPECT_EQ(format_card_label(kFormatCards[0]), "Keep Original: No conversion");
    EXPECT_TRUE(jpeg_encoding_visible(std::nullopt));
    EXPECT_TRUE(jpeg_encoding_visible(ImageFormat::Jpeg));
    EXPECT_FALSE(jpeg_encoding_visible(ImageFormat::Png));
    EXPECT_EQ(format_info(std::nullopt),
              "Images will keep their original format. No conversion applied.");
    // rfind with position 0 checks only that the text starts with the given words.
    EXPECT_EQ(format_info(ImageFormat::WebP).rfind("WebP: Modern format", 0), 0u);
    EXPECT_EQ(other_format_message(5).rfind("HEIC/HEIF: This format is not yet supported", 0), 0u);
    // An index with no known format gets the "Unknown: " message instead of failing.
    EXPECT_EQ(other_format_message(42).rfind("Unknown: ", 0), 0u);
}

// The drop-downs' numbers are stored, so their items must follow the format
// tables: each item starts with the label of the format at its place.
TEST(ConvertChoices, ItemsFollowTheFormatTables) {
    const auto starts = [](std::string_view item, std::string_view label) {
        // An item matches a format only when the label is followed by " - ", so a longer label
        // that begins the same way is not a match.
        return item.starts_with(std::string(label) + " - ");
    };
    const auto others = OtherFormatInfo::all();
    // Item 0 of kOtherFormatItems has no format entry, so item i is matched against others[i - 1].
    for (size_t i = 1; i < kOtherFormatItems.size(); ++i)
        EXPECT_TRUE(starts(kOtherFormatItems[i], others[i - 1].label)) << kOtherFormatItems[i];
    const auto engine = FormatInfo::all();
    // The mapping list holds two leading entries, then one entry per engine format, then the
    // other-format items minus their first one.
    ASSERT_EQ(kMappingChoices.size(), 2 + engine.size() + kOtherFormatItems.size() - 1);
    for (size_t i = 0; i < engine.size(); ++i) {
        EXPECT_TRUE(starts(kMappingChoices[2 + i], engine[i].label)) << kMappingChoices[2 + i];
        EXPECT_EQ(mapping_choice_format(static_cast<uint32_t>(2 + i)), engine[i].format);
    }
    // These values, including the first two entries and kMappingKeepOriginal, do not map to any
    // engine format.
    for (uint32_t value : {0u, kMappingKeepOriginal, 9u, 17u, 18u})
        EXPECT_EQ(mapping_choice_format(value), std::nullopt) << value;
    for (size_t i = 0; i + 1 < kOtherFormatItems.size(); ++i) {
        const std::string_view item = kMappingChoices[2 + engine.size() + i];
        EXPECT_TRUE(starts(item, others[i].label)) << item;
    }
}

TEST(ConvertChoices, MappingRowsAndKeys) {
    using P = std::vector<std::filesystem::path>;
    struct Case {
        P files;
        std::vector<MappingRow> rows;
    };
    // Rows use lowercase, normalized extensions, so "jpg" and "JPEG" share one row and "tif" and
    // "tiff" share one. Row order does not follow the order of the files. Files with no extension,
    // and dot files, give no row.
    const Case cases[] = {
        {{"/a/a.jpg", "/a/b.JPEG"}, {{"jpg", "JPEG"}}},
        {{"x.tif", "y.tiff", "z.ppm"}, {{"tiff", "TIFF"}, {"pnm", "PNM/PPM"}}},
        {{"d.dng", "c.cr2", "p.png", "h.HEIF"},
         {{"png", "PNG"}, {"heic", "HEIC/HEIF"}, {"cr2", "CR2"}, {"dng", "DNG"}}},
        {{"noext", "/dir/.hidden"}, {}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mapping_rows(c.files), c.rows);
    }
    // A key comes from the label in lowercase, and some labels have short forms: "JPEG" gives
    // "jpg" and "farbfeld" gives "ff".
    EXPECT_EQ(mapping_key("JPEG"), "jpg");
    EXPECT_EQ(mapping_key("farbfeld"), "ff");
    EXPECT_EQ(mapping_key("Cr2"), "cr2");
}

TEST(ConvertChoices, FormatsTheJobMayWrite) {
    struct Case {
        bool enabled;
        std::optional<ImageFormat> global;
        std::map<std::string, uint32_t> mappings;
        WrittenFormats written;
    };
    // When conversion is off or no format is chosen, all four formats may be written. Choosing
    // WebP allows only WebP, and choosing Gif allows none. Mappings add formats: "png" mapped to 5
    // adds the fourth, "gif" mapped to 0 adds nothing, and "png" mapped to 1 allows all four
    // again.
    const Case cases[] = {
        {false, ImageFormat::WebP, {}, {true, true, true, true}},
        {true, std::nullopt, {}, {true, true, true, true}},
        {true, ImageFormat::WebP, {}, {false, false, true, false}},
        {true, ImageFormat::Gif, {}, {}},
        {true, ImageFormat::WebP, {{"png", 5}, {"gif", 0}}, {false, false, true, true}},
        {true, ImageFormat::WebP, {{"png", 1}}, {true, true, true, true}},
    };
    for (const auto& c : cases) {
        JobConfig config;
        config.convert_enabled = c.enabled;
        config.convert_format = c.global;
        config.format_mappings = c.mappings;
        EXPECT_EQ(written_formats(config), c.written);
    }
}

}  // namespace
}  // namespace zintavel::gtk
