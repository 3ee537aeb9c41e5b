// Writes the seed corpus of the loader fuzz target (core/fuzz/corpus/loader)
// when ZINTAVEL_WRITE_FUZZ_SEEDS names a folder; skipped otherwise. Each seed
// is one valid small file, prefixed with the byte that picks its decoder.
// The header reader's seeds follow the same form.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "codec_fixtures.hpp"
#include "image/header_size.hpp"
#include "image/loader.hpp"

namespace zintavel {
namespace {

using fixtures::Bytes;

// A seed file: the byte that picks the decoder, then the file.
bool write_fuzz_seed(const char* dir, const char* name, ImageFormat format, const Bytes& file) {
    // Opens dir/name in binary mode, replacing any file of that name. If the folder is missing the
    // open fails, both writes then fail, and good() reports false to the caller.
    std::ofstream out(std::filesystem::path(dir) / name, std::ios::binary);
    // The selector is the ImageFormat value narrowed to one char, so the fuzz target can read the
    // decoder choice from the first byte of the seed.
    const char selector = static_cast<char>(format);
    out.write(&selector, 1);
    out.write(reinterpret_cast<const char*>(file.data()),
              static_cast<std::streamsize>(file.size()));
    // Both the open and the writes are covered here, so one false covers any failed step.
    return out.good();
}

// Seeds are decoded by ImageLoader before they are written, so the corpus only ever holds files
// the loader accepts.
TEST(LoaderFuzzSeeds, WriteValidSeeds) {
    const char* dir = std::getenv("ZINTAVEL_WRITE_FUZZ_SEEDS");
    // GTEST_SKIP leaves the test body, so without the variable nothing is encoded or written and
    // the test shows as skipped.
    if (!dir) GTEST_SKIP() << "set ZINTAVEL_WRITE_FUZZ_SEEDS to a folder to write the seeds";

    // Every fixture is 12x10, and the layouts differ so that each encoder is given a different
    // sample form.
    const Image rgb = fixtures::pattern(12, 10, PixelLayout::Rgb8);
    const Image rgba = fixtures::pattern(12, 10, PixelLayout::Rgba8);
    const Image gray = fixtures::pattern(12, 10, PixelLayout::Gray8);
    const Image rgba16 = fixtures::pattern(12, 10, PixelLayout::Rgba16);
    const Image gray16 = fixtures::pattern(12, 10, PixelLayout::Gray16);
    const Image rgbf = fixtures::pattern(12, 10, PixelLayout::RgbF32);
    // Flat three-byte entries, four in all, matching the four colours of pal below.
    const uint8_t palette[] = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};
    // One index per pixel of the 12x10 fixtures, 120 in all.
    std::vector<uint8_t> idx(12 * 10);
    for (size_t i = 0; i < idx.size(); ++i)
        idx[i] = static_cast<uint8_t>(i * 7 % 4);
    const std::vector<fixtures::Rgb> pal = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    // A single 16-bit value, passed as encode_png's third argument for the gray16 seed.
    const uint16_t key[] = {37};
    // Two alpha values, fewer than the four palette entries.
    const uint8_t alpha[] = {0, 128};

    // Each name becomes a file name inside dir, so the names must be unique; a repeated name would
    // overwrite the earlier seed.
    const struct {
        const char* name;
        ImageFormat format;
        Bytes file;
    } seeds[] = {
        {"jpeg-rgb", ImageFormat::Jpeg, fixtures::encode_jpeg(rgb, {.quality = 80})},
        {"jpeg-gray-progressive", ImageFormat::Jpeg,
         fixtures::encode_jpeg(gray, {.progressive = true})},
        {"jpeg-cmyk", ImageFormat::Jpeg, fixtures::encode_jpeg(rgba, {.cmyk = true})},
        {"png-rgba", ImageFormat::Png, fixtures::encode_png(rgba)},
        {"png-gray16-trns", ImageFormat::Png, fixtures::encode_png(gray16, {}, key)},
        {"png-rgba16", ImageFormat::Png, fixtures::encode_png(rgba16)},
        {"png-indexed-2bit", ImageFormat::Png,
         fixtures::encode_png_indexed(12, 10, idx, palette, alpha, 2)},
        {"gif-interlaced-offset", ImageFormat::Gif,
         fixtures::encode_gif(16, 14, palette,
                              {.left = 2,
                               .top = 3,
                               .width = 12,
                               .height = 10,
                               .indices = idx,
                               .transparent = 1,
                               .interlace = true})},
        {"webp-lossy", ImageFormat::WebP, fixtures::encode_webp(rgb, false, 50)},
        {"webp-lossless-alpha", ImageFormat::WebP, fixtures::encode_webp(rgba, true)},
        {"webp-animated", ImageFormat::WebP,
         fixtures::encode_webp_animated(16, 14, rgb, 2, 2,
                                        fixtures::pattern(16, 14, PixelLayout::Rgb8))},
        {"tiff-rgb-lzw", ImageFormat::Tiff,
         fixtures::encode_tiff(rgb, {.compression = COMPRESSION_LZW})},
        {"tiff-rgba16-tiled", ImageFormat::Tiff, fixtures::encode_tiff(rgba16, {.tiled = true})},
        {"tiff-rgba-planes", ImageFormat::Tiff, fixtures::encode_tiff(rgba, {.separate = true})},
        {"tiff-float-gray", ImageFormat::Tiff, fixtures::encode_tiff(rgbf, {.float_gray = true})},
        {"tiff-palette", ImageFormat::Tiff, fixtures::encode_tiff_palette(12, 10, idx, palette)},
        {"bmp-24", ImageFormat::Bmp,
         fixtures::build_bmp(12, 10, {}, fixtures::pack_direct(rgb, 24, {}, false))},
        {"bmp-4bit", ImageFormat::Bmp,
         fixtures::build_bmp(12, 10, {.bits = 4, .palette = pal},
                             fixtures::pack_indices(idx, 12, 10, 4, true))},
        {"bmp-v5-bitfields", ImageFormat::Bmp,
         fixtures::build_bmp(
             12, 10,
             {.dib = 124,
              .bits = 32,
              .compression = 3,
              .masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000}},
             fixtures::pack_direct(rgba, 32, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, false))},
        {"bmp-rle8", ImageFormat::Bmp,
         fixtures::build_bmp(4, 3, {.bits = 8, .compression = 1, .palette = pal},
                             {1, 2, 0, 3, 0, 1, 2, 0, 0, 0, 0, 2, 2, 0, 2, 1, 0, 0, 4, 0, 0, 1})},
        {"bmp-rle4", ImageFormat::Bmp,
         fixtures::build_bmp(5, 2, {.bits = 4, .compression = 2, .palette = pal},
                             {5, 0x12, 0, 0, 0, 3, 0x01, 0x20, 2, 0x22, 0, 1})},
    };
    // ASSERT stops at the first seed that fails, so no later seed is written after a failure.
    for (const auto& s : seeds) {
        SCOPED_TRACE(s.name);
        // The loader gets the bare file and the format separately; the selector byte exists only
        // in the file written below.
        auto decoded = ImageLoader{}.decode(s.file, s.format, s.name);
        ASSERT_TRUE(decoded) << decoded.error().message();
        ASSERT_TRUE(write_fuzz_seed(dir, s.name, s.format, s.file));
    }
}

// The seeds of the header reader's fuzz target (core/fuzz/corpus/header_size),
// one small file of each format and header form, each stating its size from
// memory; written when ZINTAVEL_WRITE_HEADER_FUZZ_SEEDS names a folder.
TEST(HeaderSizeFuzzSeeds, EachSeedStatesItsSize) {
    // Every seed here should state 12x10, which the check below compares against.
    const Image rgb = fixtures::pattern(12, 10, PixelLayout::Rgb8);
    const Image rgba = fixtures::pattern(12, 10, PixelLayout::Rgba8);
    const uint8_t palette[] = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};
    // Every index is 1, so the GIF is one flat colour; only its header is of interest here.
    std::vector<uint8_t> idx(12 * 10, 1);
    Bytes commented = fixtures::encode_jpeg(rgb, {.quality = 80});
    const uint8_t comment[] = {0xFF, 0xFE, 0x00, 0x06, 'n', 'o', 't', 'e'};
    // Inserting at offset 2 puts the segment right after the JPEG start marker, so the header
    // reader has to step over a comment segment (marker FF FE, length 6 counting its own two bytes
    // plus the four letters) before it reaches the frame header.
    commented.insert(commented.begin() + 2, std::begin(comment), std::end(comment));
    const struct {
        const char* name;
        ImageFormat format;
        Bytes file;
    } seeds[] = {
        {"jpeg-comment", ImageFormat::Jpeg, commented},
        {"png", ImageFormat::Png, fixtures::encode_png(rgba)},
        {"gif", ImageFormat::Gif,
         fixtures::encode_gif(12, 10, palette, {.width = 12, .height = 10, .indices = idx})},
        {"bmp-top-down", ImageFormat::Bmp,
         fixtures::build_bmp(12, -10, {}, fixtures::pack_direct(rgb, 24, {}, true))},
        {"webp-vp8", ImageFormat::WebP, fixtures::encode_webp(rgb, false, 50)},
        {"webp-vp8l", ImageFormat::WebP, fixtures::encode_webp(rgba, true)},
        {"webp-vp8x", ImageFormat::WebP, fixtures::encode_webp(rgba, false, 50)},
        {"tiff-tiled", ImageFormat::Tiff,
         fixtures::encode_tiff(rgb, {.tiled = true, .compression = COMPRESSION_LZW})},
        {"avif", ImageFormat::Avif, fixtures::encode_avif(rgb)},
    };
    // The variable is read only after the seeds are built; when it is unset the sizes are still
    // checked and only the writing is left out.
    const char* dir = std::getenv("ZINTAVEL_WRITE_HEADER_FUZZ_SEEDS");
    for (const auto& s : seeds) {
        SCOPED_TRACE(s.name);
        // The top-down BMP is built with height -10, and the reader must still report a height of
        // 10.
        EXPECT_EQ(header_dimensions(s.file, s.format), (Dimensions{12, 10}));
        if (!dir) continue;
        ASSERT_TRUE(write_fuzz_seed(dir, s.name, s.format, s.file));
    }
}

}  // namespace
}  // namespace zintavel
