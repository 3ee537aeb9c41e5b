/*
 * Checks how orientation values are applied to pixels and read from files. A 3×2 gray image
 * holding 10·row + column is turned by apply_orientation for each value. Each stored pixel must
 * land where a per-value map from stored (row, column) to upright (row, column) puts it, and only
 * values 5 to 8 swap the sides. 0 and 9 leave the image as it is. read_orientation is then run on
 * PNG and JPEG files written with write_exif, in both byte orders, including files that should
 * give no value.
 */
#include "metadata/orientation.hpp"

#include <gtest/gtest.h>

#include "image_fixtures.hpp"
#include "metadata/exif_file.hpp"

namespace zintavel::exif {
namespace {

// Checks each value against the TIFF definition of which visual side the
// stored 0th row and 0th column show, as a map from stored (row, column) to
// the upright image's (row, column).
TEST(Orientation, EveryValueTurnsThePixelsUpright) {
    constexpr uint32_t w = 3, h = 2;
    auto img = Image::allocate(w, h, PixelLayout::Gray8);
    ASSERT_TRUE(img);
    for (uint32_t r = 0; r < h; ++r)
        for (uint32_t c = 0; c < w; ++c)
            img->row(r)[c] = static_cast<uint8_t>(10 * r + c);
    using Map = std::pair<uint32_t, uint32_t> (*)(uint32_t, uint32_t);
    // For example, value 6 maps stored (0, 0) to (0, 1), the top right of the two-wide upright
    // image. The lambdas capture nothing, since w and h are constexpr, so they convert to the
    // plain function pointer Map.
    const std::vector<std::pair<uint16_t, Map>> cases = {
        {1,
         [](uint32_t r, uint32_t c) {
             return std::pair{r, c};
         }},
        {2,
         [](uint32_t r, uint32_t c) {
             return std::pair{r, w - 1 - c};
         }},
        {3,
         [](uint32_t r, uint32_t c) {
             return std::pair{h - 1 - r, w - 1 - c};
         }},
        {4,
         [](uint32_t r, uint32_t c) {
             return std::pair{h - 1 - r, c};
         }},
        {5,
         [](uint32_t r, uint32_t c) {
             return std::pair{c, r};
         }},
        {6,
         [](uint32_t r, uint32_t c) {
             return std::pair{c, h - 1 - r};
         }},
        {7,
         [](uint32_t r, uint32_t c) {
             return std::pair{w - 1 - c, h - 1 - r};
         }},
        {8,
         [](uint32_t r, uint32_t c) {
             return std::pair{w - 1 - c, r};
         }},
        {0,
         [](uint32_t r, uint32_t c) {
             return std::pair{r, c};
         }},
        {9,
         [](uint32_t r, uint32_t c) {
             return std::pair{r, c};
         }},
    };
    for (const auto& [value, map] : cases) {
        auto out = apply_orientation(*img, value);
        ASSERT_TRUE(out) << value;
        // Only the width is compared. For swapped values it must be h = 2, and the maps then index
        // upright rows up to w - 1 = 2.
        const bool swapped = value >= 5 && value <= 8;
        EXPECT_EQ(out->width(), swapped ? h : w) << value;
        for (uint32_t r = 0; r < h; ++r)
            for (uint32_t c = 0; c < w; ++c) {
                const auto [orow, ocol] = map(r, c);
                EXPECT_EQ(out->row(orow)[ocol], img->row(r)[c]) << value << " " << r << "," << c;
            }
    }
}

TEST(Orientation, ReadFromFiles) {
    auto dir = testing::fresh_dir("orientation");
    namespace fs = std::filesystem;
    for (auto order : {ByteOrder::Little, ByteOrder::Big}) {
        // The same a.png is encoded again for each byte order, so each read sees only that pass's
        // block.
        Block b{order, {}};
        b.set_u16(Ifd::Primary, kTagOrientation, 8);
        testing::spit(dir / "a.png", testing::encode_png(4, 4));
        ASSERT_TRUE(write_exif(dir / "a.png", b));
        EXPECT_EQ(read_orientation(dir / "a.png"), 8);
    }
    // One value byte is not enough; a PNG without EXIF or a TIFF gives none.
    Block one{ByteOrder::Little, {{kTagOrientation, kTypeByte, 1, "\x06", Ifd::Primary}}};
    testing::spit(dir / "b.jpg", testing::encode_jpeg(4, 4));
    ASSERT_TRUE(write_exif(dir / "b.jpg", one));
    EXPECT_EQ(read_orientation(dir / "b.jpg"), std::nullopt);
    testing::spit(dir / "c.png", testing::encode_png(4, 4));
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(read_orientation(dir / "c.png"), std::nullopt);
    ::testing::internal::GetCapturedStderr();
    testing::spit(dir / "d.tif", "II*\0");
    EXPECT_EQ(read_orientation(dir / "d.tif"), std::nullopt);

    // A JPEG's block is read from the file's head, also when 300 KiB of
    // other segments (profiles, previews) come before it.
    Block six{ByteOrder::Little, {}};
    six.set_u16(Ifd::Primary, kTagOrientation, 6);
    testing::spit(dir / "e.jpg", testing::encode_jpeg(4, 4));
    ASSERT_TRUE(write_exif(dir / "e.jpg", six));
    EXPECT_EQ(read_orientation(dir / "e.jpg"), 6);
    std::string bytes = testing::slurp(dir / "e.jpg");
    std::string padding;
    // Five chunks of 60,004 bytes each, 300,020 in all, are inserted at offset 2, just after the
    // file's first two bytes and before the EXIF block.
    for (int i = 0; i < 5; ++i)
        padding += std::string("\xFF\xE9\xEA\x62", 4) + std::string(60000, 'x');
    bytes.insert(2, padding);
    testing::spit(dir / "f.jpg", bytes);
    EXPECT_EQ(read_orientation(dir / "f.jpg"), 6);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace zintavel::exif
