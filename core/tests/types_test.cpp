/*
 * Table-driven checks of base helpers: looking up image formats by extension and by name,
 * formatting byte sizes, ASCII and full Unicode lowercasing, deriving a source's format from its
 * path, the display text of every error kind, and lossy UTF-8 repair. Each table row is checked on
 * its own and labelled with its input on failure.
 */
#include <gtest/gtest.h>

#include "base/error.hpp"
#include "base/text.hpp"
#include "base/types.hpp"

namespace zintavel {
namespace {

TEST(ImageFormat, FromExtension) {
    struct Case {
        const char* ext;
        std::optional<ImageFormat> want;
    };
    // Extension matching ignores ASCII case. "jpe" and "heic" are unknown, and an empty string or
    // a leading dot gives no format.
    const Case cases[] = {
        {"JPG", ImageFormat::Jpeg}, {"Jpeg", ImageFormat::Jpeg}, {"jpeg", ImageFormat::Jpeg},
        {"TIF", ImageFormat::Tiff}, {"tiff", ImageFormat::Tiff}, {"WebP", ImageFormat::WebP},
        {"bmp", ImageFormat::Bmp},  {"jpe", std::nullopt},       {"heic", std::nullopt},
        {"", std::nullopt},         {".jpg", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ImageFormat::from_extension(c.ext), c.want) << c.ext;
}

TEST(ImageFormat, OutputExtensionAndNames) {
    // The output extension is not always the lookup key: Jpeg writes "jpg" and Tiff writes "tiff".
    EXPECT_EQ(ImageFormat(ImageFormat::Jpeg).extension(), "jpg");
    EXPECT_EQ(ImageFormat(ImageFormat::Tiff).extension(), "tiff");
    EXPECT_EQ(ImageFormat(ImageFormat::WebP).name(), "WebP");
    // from_name matches case exactly, so "Webp" does not find "WebP".
    EXPECT_EQ(ImageFormat::from_name("Webp"), std::nullopt);
    EXPECT_EQ(QualityPreset(QualityPreset::WebOptimized).name(), "WebOptimized");
}

// One decimal, rounded but never carried into the next unit.
TEST(Text, FormatSize) {
    struct Case {
        uint64_t bytes;
        const char* want;
    };
    // Worked values: 1536 / 1024 is 1.5, giving "1.5 KB". 1048575 bytes is 1023.999 KB, which
    // rounds to "1024.0 KB" and stays in KB. 5497558138880 is 5120 x 2^30, and GB is the largest
    // unit, so larger sizes keep growing in GB.
    const Case cases[] = {
        {0, "0 B"},
        {1023, "1023 B"},
        {1024, "1.0 KB"},
        {1536, "1.5 KB"},
        {1048575, "1024.0 KB"},
        {1048576, "1.0 MB"},
        {1073741823, "1024.0 MB"},
        {1073741824, "1.0 GB"},
        {5497558138880, "5120.0 GB"},
        {1ull << 50, "1048576.0 GB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(format_size(c.bytes), c.want) << c.bytes;
}

TEST(Text, AsciiLowerLeavesOtherBytes) {
    EXPECT_EQ(ascii_lower("JPG.Tiff"), "jpg.tiff");
    EXPECT_EQ(ascii_lower("\xc3\x89T\xc3\xa9"), "\xc3\x89t\xc3\xa9");  // É stays, T lowers
    EXPECT_EQ(ascii_lower(""), "");
}

TEST(Text, AsciiIequalsFoldsOnlyAToZ) {
    struct Case {
        std::string_view a, b;
        bool equal;
    };
    // Letters fold only within A to Z. '[' and '{' differ by 32, as case pairs do, yet stay
    // unequal. A prefix never equals the longer string.
    const Case cases[] = {
        {"GPSLatitude", "gpslatitude", true},
        {"inf", "INF", true},
        {"", "", true},
        {"nan", "nano", false},
        {"nano", "nan", false},
        {"a[", "A{", false},              // '[' and '{' are 32 apart but no letters
        {"\xc3\x89", "\xc3\xa9", false},  // É and é: only A to Z fold
        {"Model", "Modem", false},
    };
    // Every pair is checked in both orders, so the comparison must be symmetric.
    for (const auto& c : cases) {
        EXPECT_EQ(ascii_iequals(c.a, c.b), c.equal) << c.a << " / " << c.b;
        EXPECT_EQ(ascii_iequals(c.b, c.a), c.equal) << c.b << " / " << c.a;
    }
}

TEST(ImageSource, FromPath) {
    struct Case {
        std::string path;
        std::optional<ImageFormat> want;
    };
    // The format comes from the text after the last dot of the final path component. A trailing
    // dot, a dot-leading name, and a dot only in a directory all give none. The path itself is
    // kept byte for byte, even when it is invalid UTF-8.
    const Case cases[] = {
        {"photo.", std::nullopt},
        {".png", std::nullopt},
        {"archive.tar.png", ImageFormat::Png},
        {"dir.jpg/file", std::nullopt},
        {"a/b/IMG.JPEG", ImageFormat::Jpeg},
        {std::string("bad\xff.\xff\xfe"), std::nullopt},
    };
    for (const auto& c : cases) {
        auto src = ImageSource::from_path(c.path);
        EXPECT_EQ(src.original_format, c.want) << c.path;
        EXPECT_EQ(src.path, c.path);
    }
}

TEST(ZintavelError, DisplayTexts) {
    struct Case {
        ZintavelError err;
        std::string want;
    };
    // The io_errno row expects the system's text for the code plus "(os error N)".
    // OutputIsSource's flag chooses between "its source" and "another source of the batch".
    // Invalid bytes in a path show as EF BF BD, the UTF-8 form of U+FFFD.
    const Case cases[] = {
        {ZintavelError::ImageLoad{"a/b.png", "bad"}, "Failed to load image 'a/b.png': bad"},
        {ZintavelError::UnsupportedFormat{"x"}, "Unsupported format: x"},
        {ZintavelError::io_errno(2), "I/O error: No such file or directory (os error 2)"},
        {ZintavelError::io_text("failed to fill whole buffer"),
         "I/O error: failed to fill whole buffer"},
        {ZintavelError::OutputExists{"o.jpg"}, "Output file already exists: o.jpg"},
        {ZintavelError::OutputIsSource{"in/a.jpg", true},
         "Output would replace its source: in/a.jpg"},
        {ZintavelError::OutputIsSource{"in/a.jpg", false},
         "Output would replace another source of the batch: in/a.jpg"},
        {ZintavelError::Processing{"output", "x"}, "Processing error in 'output': x"},
        {ZintavelError::Preset{"p"}, "Preset error: p"},
        {ZintavelError::Config{"c"}, "Configuration error: c"},
        {ZintavelError::ImageLoad{std::string("bad\xff.png"), "r"},
         "Failed to load image 'bad\xEF\xBF\xBD.png': r"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.err.message(), c.want);
}

TEST(Text, Utf8LossyReplacesEachMaximalInvalidSubpart) {
    struct Case {
        std::string in, want;
    };
    // A truncated or broken multi-byte sequence becomes a single replacement mark. An encoded
    // surrogate or an overlong form gets one mark per byte.
    const Case cases[] = {
        {"plain", "plain"},
        {"\xc3\xa9", "\xc3\xa9"},
        {"a\xffz", "a\xEF\xBF\xBDz"},
        {"\xe2\x82", "\xEF\xBF\xBD"},                              // truncated sequence: one mark
        {"\xe2\x82x", "\xEF\xBF\xBDx"},                            // broken sequence: one mark
        {"\xed\xa0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
        {"\xc0\xaf", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong
    };
    for (const auto& c : cases)
        EXPECT_EQ(utf8_lossy(c.in), c.want);
}

TEST(Text, UnicodeLower) {
    EXPECT_EQ(unicode_lower("Blog PHOTOS"), "blog photos");
    EXPECT_EQ(unicode_lower("ÉTÉ Ä"), "été ä");
}

}  // namespace
}  // namespace zintavel

namespace zintavel {
namespace {

TEST(Text, UnicodeLowerIsFull) {
    struct Case {
        const char* in;
        const char* want;
    };
    // Lowercasing is full Unicode: Greek, Roman numerals and İ, which lowers to i plus a combining
    // dot as in the root locale.
    const Case cases[] = {
        {"Blog PHOTOS", "blog photos"},
        {"ÉTÉ", "été"},
        {"ΟΔΟΣ", "οδος"},  // final sigma
        {"Ⅻ", "ⅻ"},
        {"İ", "i̇"},  // root locale, not Turkish
    };
    for (const auto& c : cases)
        EXPECT_EQ(unicode_lower(c.in), c.want) << c.in;
}

}  // namespace
}  // namespace zintavel
