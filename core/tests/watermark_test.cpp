/*
 * Tests the watermark operation end to end: where a mark is placed, how big text boxes and
 * rotation canvases are estimated, how fonts are found and how their errors read, how text and
 * picture marks blend with opacity, and how a scaled preview matches the full-size layout. Small
 * helpers build solid pictures, write a red PNG mark to disk and scan results for reddened pixels,
 * so cases compare positions, counts and bounding boxes rather than whole images. Tests that need
 * a real font check the DejaVu path first and skip, or drop cases, when it is absent. Tests that
 * make temporary folders remove them at the end.
 */
#include "operations/watermark.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <thread>

#include "image/encoder.hpp"
#include "image_fixtures.hpp"
#include "operations/fonts.hpp"
#include "operations/text_render.hpp"
#include "storage/file_io.hpp"

namespace zintavel::operations {
namespace {

namespace fs = std::filesystem;

// Probed with fs::exists before any test relies on it, so machines without this font skip those
// cases instead of failing.
const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Sets every byte of every channel to value: a 3 x 2 Rgb16 picture filled with 7 holds 7 in each
// byte of each sample, which EmptyTextReturnsImageUntouched reads back. The image is moved out of
// the allocation result, so the caller owns the only copy.
Image solid(uint32_t w, uint32_t h, PixelLayout layout, uint8_t value) {
    auto img = Image::allocate(w, h, layout);
    std::memset(img->data(), value, img->size_bytes());
    return std::move(*img);
}

// Baseline text mark for most tests: centred, 24 px, fully opaque and pure red. Tests change
// single fields such as size, opacity, family, rotation or tiling on the returned copy.
WatermarkConfig::Text text_mark(std::string text) {
    WatermarkConfig::Text t;
    t.text = std::move(text);
    t.position = WatermarkPosition::Center;
    t.font_size = 24.0f;
    t.opacity = 1.0f;
    t.color = {255, 0, 0, 255};
    return t;
}

// Each row is traced by hand. For a 1000 x 800 image, a 200 x 100 mark and margin 10: BottomRight
// gives 1000 - 200 - 10 = 790 and 800 - 100 - 10 = 690. Center gives (1000 - 200) / 2 = 400 and
// (800 - 100) / 2 = 350, so the margin does not apply on a centred axis.
TEST(Watermark, PlacementTable) {
    using P = WatermarkPosition;
    struct Case {
        P pos;
        Dimensions image, mark;
        uint32_t margin;
        Dimensions want;
    };
    // The last row uses the 76 x 37 box that TextBoxEstimate expects for "Hello" at 24 px: 1000 -
    // 76 - 12 = 912 and 800 - 37 - 12 = 751.
    const Case cases[] = {
        {P::TopLeft, {1000, 800}, {200, 100}, 10, {10, 10}},
        {P::Center, {1000, 800}, {200, 100}, 10, {400, 350}},
        {P::BottomRight, {1000, 800}, {200, 100}, 10, {790, 690}},
        {P::TopCenter, {1000, 800}, {200, 100}, 10, {400, 10}},
        {P::MiddleLeft, {1000, 800}, {200, 100}, 10, {10, 350}},
        {P::BottomLeft, {1000, 800}, {200, 100}, 10, {10, 690}},
        {P::MiddleRight, {1000, 800}, {200, 100}, 10, {790, 350}},
        {P::BottomCenter, {1000, 800}, {200, 100}, 10, {400, 690}},
        {P::TopRight, {1000, 800}, {200, 100}, 10, {790, 10}},
        // A mark larger than the image starts at 0 and is cut off.
        {P::BottomRight, {150, 80}, {200, 100}, 10, {0, 0}},
        {P::Center, {150, 80}, {200, 100}, 10, {0, 0}},
        // A huge margin saturates instead of wrapping.
        {P::BottomRight, {100, 100}, {10, 10}, 4000000000u, {0, 0}},
        {P::BottomRight, {1000, 800}, {76, 37}, 12, {912, 751}},
    };
    for (const auto& c : cases) {
        const Dimensions got = place_in_cell(c.pos, c.image, c.mark, c.margin);
        // The position's name labels a failing row, because the rows share the same image and mark
        // sizes.
        EXPECT_EQ(got, c.want) << c.pos.name();
    }
}

// Pins the estimate's clamps. "Hello" and "héllo" give the same box, so width counts characters,
// not UTF-8 bytes. A size of 2000 gives the same 1404 height as the 20000-character row at 1000.
// Negative and NaN sizes fall to a 4 x 4 minimum, and a very long text stops at 16384 wide.
TEST(Watermark, TextBoxEstimate) {
    struct Case {
        std::string text;
        float size;
        Dimensions want;
    };
    const Case cases[] = {
        {"Hello", 24.0f, {76, 37}},     {"héllo", 24.0f, {76, 37}},  // characters, not bytes
        {"ab", 2000.0f, {1204, 1404}},  // the size is estimated as at most 1000
        {"a", -5.0f, {4, 4}},           {std::string(20000, 'x'), 1000.0f, {16384, 1404}},
        {"abc", std::nanf(""), {4, 4}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(estimate_text_box(c.text, c.size), c.want) << c.text;
}

// A 45-degree turn of a 100 x 100 square needs about 100 × √2 ≈ 141 pixels each way, and the
// expected canvas is 144. A 200 x 50 mark gets the same square canvas at 45 and 135 degrees.
// Degrees90 only swaps width and height, while a custom 0 degrees still grows by one pixel on each
// side to 202 x 102.
TEST(Watermark, RotationCanvasSizes) {
    struct Case {
        uint32_t w, h;
        WatermarkRotation rot;
        Dimensions want;
    };
    const Case cases[] = {
        {100, 100, WatermarkRotation::Degrees45{}, {144, 144}},
        {100, 100, WatermarkRotation::DegreesNeg45{}, {144, 144}},
        {200, 50, WatermarkRotation::Custom{135.0f}, {179, 179}},
        {200, 50, WatermarkRotation::Custom{45.0f}, {179, 179}},
        {200, 100, WatermarkRotation::Degrees90{}, {100, 200}},
        {200, 100, WatermarkRotation::Custom{0.0f}, {202, 102}},
    };
    for (const auto& c : cases) {
        auto img = solid(c.w, c.h, PixelLayout::Rgba8, 200);
        auto out = rotate_watermark_image(img, c.rot);
        ASSERT_TRUE(out);
        EXPECT_EQ((Dimensions{out->width(), out->height()}), c.want);
    }
}

TEST(Watermark, QuarterTurnOnCanvasIsExact) {
    // A 180-degree custom turn must move pixels without blurring them.
    auto img = solid(4, 2, PixelLayout::Rgba8, 0);
    // Only pixel (0, 0) is made visible. Every other pixel keeps alpha 0 from solid, so the opaque
    // count below can find any spreading.
    uint8_t* p = img.row(0);
    p[0] = 10, p[1] = 20, p[2] = 30, p[3] = 255;
    auto out = rotate_watermark_image(img, WatermarkRotation::Custom{180.0f});
    ASSERT_TRUE(out);
    // 4 + 2 = 6: the custom-angle canvas grows by one pixel on each side, as in the 202 x 102 case
    // above.
    ASSERT_EQ(out->width(), 6u);
    // Centred at (1, 1) on the 6 x 4 canvas; after the half turn the pixel
    // sits at the opposite corner of the picture, (4, 2).
    const uint8_t* q = out->row(2) + 4 * 4;
    EXPECT_EQ((std::array<int, 4>{q[0], q[1], q[2], q[3]}), (std::array<int, 4>{10, 20, 30, 255}));
    // Exactly one pixel with non-zero alpha shows that the half turn copied the pixel and did not
    // smear coverage onto its neighbours.
    int opaque = 0;
    for (uint32_t y = 0; y < out->height(); ++y)
        for (uint32_t x = 0; x < out->width(); ++x)
            opaque += out->row(y)[x * 4 + 3] != 0;
    EXPECT_EQ(opaque, 1);
}

TEST(Watermark, EmptyTextReturnsImageUntouched) {
    // No font folders at all: the lookup must not even happen.
    FontLocator nowhere({}, {});
    auto img = solid(3, 2, PixelLayout::Rgb16, 7);
    // Empty text must come back unchanged: same Rgb16 layout and same bytes, with no conversion to
    // 8-bit RGBA.
    auto out = apply_watermark(std::move(img), text_mark(""), nowhere);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->layout(), PixelLayout::Rgb16);
    EXPECT_EQ(out->row(1)[5], 7);
}

TEST(Watermark, FontErrors) {
    const fs::path dir = testing::fresh_dir("font-test");
    fs::create_directories(dir);
    { std::ofstream(dir / "Broken-Regular.ttf") << "not a font"; }
    const bool have_dejavu = fs::exists(kDejaVu);
    if (have_dejavu)
        fs::copy_file(kDejaVu, dir / "Good-Regular.ttf", fs::copy_options::overwrite_existing);
    struct Case {
        std::optional<std::string> family;
        std::vector<fs::path> defaults;
        float size;
        std::string want;
    };
    // Rows cover: no family and no defaults, an unknown family, a family matching the broken file,
    // a broken default file, and oversize fonts whose error must name the size rather than blame
    // the font.
    const Case cases[] = {
        {std::nullopt,
         {},
         24,
         "Processing error in 'watermark': No system font found for text watermark"},
        {"Missing",
         {},
         24,
         "Processing error in 'watermark': No system font found for text watermark"},
        {"broken", {}, 24, "Processing error in 'watermark': Failed to load font"},
        {std::nullopt,
         {dir / "Broken-Regular.ttf"},
         24,
         "Processing error in 'watermark': Failed to load font"},
        // A huge size once blamed the font.
        {"good",
         {},
         100000,
         "Processing error in 'watermark': Font size 100000 is too large for a text watermark"},
        {"good",
         {},
         1e9f,
         "Processing error in 'watermark': Font size 1e+09 is too large for a text watermark"},
    };
    for (const auto& c : cases) {
        // Rows that need the copied DejaVu file are dropped when it could not be copied.
        if (c.family == "good" && !have_dejavu) continue;
        SCOPED_TRACE(c.want);
        // A fresh locator per row, so a font found or cached in one row cannot change the next.
        FontLocator fonts({dir}, c.defaults);
        auto mark = text_mark("Hi");
        mark.font_family = c.family;
        mark.font_size = c.size;
        auto out = apply_watermark(solid(50, 50, PixelLayout::Rgb8, 0), mark, fonts);
        ASSERT_FALSE(out);
        EXPECT_EQ(out.error().message(), c.want);
    }
    fs::remove_all(dir);
}

// The real font sits two folders deep as MyFace-Regular.ttf, while a junk MyFace-Bold.ttf sits at
// the top. Finding "MYFACE" with the DejaVu byte count shows the search descends into subfolders,
// ignores case and picks the Regular face over the Bold one.
TEST(Watermark, FamilyMatchingAndCache) {
    if (!fs::exists(kDejaVu)) GTEST_SKIP() << "DejaVu fonts not installed";
    const fs::path dir = testing::fresh_dir("font-cache");
    fs::create_directories(dir / "a" / "b");
    fs::copy_file(kDejaVu, dir / "a" / "b" / "MyFace-Regular.ttf",
                  fs::copy_options::overwrite_existing);
    { std::ofstream(dir / "MyFace-Bold.ttf") << "bold face, never chosen"; }
    FontLocator fonts({dir}, {});
    auto first = fonts.find_system_font("MYFACE");
    ASSERT_TRUE(first);
    // The returned handle points to the font bytes. Its size equals the file's, so the whole file
    // was read.
    EXPECT_EQ((*first)->size(), fs::file_size(kDejaVu));
    fs::remove_all(dir);
    // Served from the cache once found, even after the file is gone.
    auto again = fonts.find_system_font("myface");
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *first);
}

TEST(Watermark, WalkIsBoundedByDepth) {
    const fs::path dir = testing::fresh_dir("walk");
    fs::remove_all(dir);
    fs::path deep = dir;
    // Creates f0 to f5 at depths 0 to 5, with each file written before its subfolder is made.
    for (int i = 0; i < 6; ++i) {
        std::ofstream(deep / ("f" + std::to_string(i) + ".ttf")).flush();
        deep /= "d";
        fs::create_directories(deep);
    }
    // Gives f0 content. The walk still counts it once, just like the empty files.
    std::ofstream(dir / "f0.ttf") << "x";
    std::vector<fs::path> list;
    walkdir_depth_inner(dir, 5, list);
    // Finding five means f5, the sixth level, lies past the depth bound.
    EXPECT_EQ(list.size(), 5u);  // the folder itself and four levels below
    fs::remove_all(dir);
}

TEST(Watermark, TextDrawsColourAndRespectsOpacity) {
    if (!fs::exists(kDejaVu)) GTEST_SKIP() << "DejaVu fonts not installed";
    // No folders, only the default file, so text marks use DejaVu without any family lookup.
    FontLocator fonts({}, {kDejaVu});
    struct Case {
        float opacity;
        int min_red;  // red channel of the most covered pixel
        int max_red;
    };
    // White opaque picture, red text: full opacity turns covered pixels red,
    // half opacity mixes the text into the picture (alpha stays opaque).
    const Case cases[] = {{1.0f, 255, 255}, {0.5f, 255, 255}, {1.7f, 255, 255}};
    for (const auto& c : cases) {
        auto mark = text_mark("HHHH");
        mark.opacity = c.opacity;
        mark.font_size = 40.0f;
        auto out = apply_watermark(solid(200, 100, PixelLayout::Rgb8, 255), mark, fonts);
        ASSERT_TRUE(out);
        // An Rgb8 input comes back as 8-bit RGBA once text is drawn.
        ASSERT_EQ(out->layout(), PixelLayout::Rgba8);
        int min_green = 255, min_alpha = 255;
        for (uint32_t y = 0; y < out->height(); ++y)
            for (uint32_t x = 0; x < out->width(); ++x) {
                const uint8_t* p = out->row(y) + x * 4;
                EXPECT_GE(p[0], c.min_red);
                min_green = std::min<int>(min_green, p[1]);
                min_alpha = std::min<int>(min_alpha, p[3]);
            }
        const float op = std::min(c.opacity, 1.0f);
        // The smallest green belongs to the most covered pixel, where the text colour is mixed in
        // at the clamped opacity.
        EXPECT_NEAR(min_green, 255 * (1 - op), 2) << c.opacity;
        EXPECT_EQ(min_alpha, 255);
    }
}

TEST(Watermark, TextHeightFollowsFontSize) {
    if (!fs::exists(kDejaVu)) GTEST_SKIP() << "DejaVu fonts not installed";
    // Reads the font bytes once and shares them across all rasterize_text calls, as the locator's
    // cached bytes would be.
    auto bytes = std::make_shared<const std::string>(storage::read_file(kDejaVu).value());
    for (float size : {12.0f, 48.0f}) {
        auto mask = rasterize_text("Hg", bytes, size);
        ASSERT_TRUE(mask);
        // Ascender to descender spans the font size; "Hg" covers most of it.
        EXPECT_GT(mask->height, size * 0.6f);
        EXPECT_LE(mask->height, size + 2);
        EXPECT_GE(mask->top, 0);
    }
    // Half a pixel, the least the command line takes, once failed as "too
    // large": the font's em rounded to no pixel, which FreeType refuses.
    for (float size : {0.5f, 0.55f, 1.0f}) {
        auto mask = rasterize_text("Hg", bytes, size);
        ASSERT_TRUE(mask) << size << ": " << mask.error().message();
        EXPECT_LE(mask->height, 3u) << size;
        EXPECT_TRUE(std::any_of(mask->coverage.begin(), mask->coverage.end(), [](uint8_t c) {
            return c > 0;
        })) << size;
    }
}

// Eight threads each run five watermarks with the same locator and mark, tiled and turned 45
// degrees. Every result must equal the single-threaded reference byte for byte, so shared font
// state may not leak between calls.
TEST(Watermark, ConcurrentCallsAgree) {
    if (!fs::exists(kDejaVu)) GTEST_SKIP() << "DejaVu fonts not installed";
    FontLocator fonts({"/usr/share/fonts"}, {kDejaVu});
    auto mark = text_mark("Zintavel");
    mark.font_family = "DejaVuSans";
    mark.tiled = true;
    mark.rotation = WatermarkRotation::Degrees45{};
    auto reference = apply_watermark(solid(300, 200, PixelLayout::Rgb8, 90), mark, fonts);
    ASSERT_TRUE(reference);
    std::vector<std::thread> threads;
    std::atomic<int> mismatches{0};
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 5; ++i) {
                auto out = apply_watermark(solid(300, 200, PixelLayout::Rgb8, 90), mark, fonts);
                // Same input size and config as the reference, so both buffers have the same
                // length and out's size bounds the comparison.
                if (!out || std::memcmp(out->data(), reference->data(), out->size_bytes()) != 0)
                    ++mismatches;
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(mismatches, 0);
}

}  // namespace
}  // namespace zintavel::operations

namespace zintavel::operations {
namespace {

// Writes a w x h opaque red PNG and returns its path.
fs::path red_png(const fs::path& dir, uint32_t w, uint32_t h) {
    auto img = Image::allocate(w, h, PixelLayout::Rgba8);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            uint8_t* p = img->row(y) + x * 4;
            p[0] = 255, p[1] = 0, p[2] = 0, p[3] = 255;
        }
    fs::create_directories(dir);
    const fs::path path = dir / "mark.png";
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
    // A failed write still flags the test and leaves later loads to fail.
    EXPECT_TRUE(OutputEncoder().encode_to_file(*img, path, ImageFormat::Png, std::nullopt));
    return path;
}

// Positions of red pixels (rows of x spans) in an 8-bit RGBA picture.
std::vector<std::pair<uint32_t, uint32_t>> red_pixels(const Image& img) {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (uint32_t y = 0; y < img.height(); ++y)
        for (uint32_t x = 0; x < img.width(); ++x) {
            const uint8_t* p = img.row(y) + x * 4;
            // Only strong red counts. A pixel blended at half opacity over white keeps green at
            // about 127 and is not counted. Scanning row by row makes front() the topmost, then
            // leftmost, red pixel.
            if (p[0] > 200 && p[1] < 60) out.emplace_back(x, y);
        }
    return out;
}

// A 4 x 2 red mark on a 20 x 20 white picture. Traces: half scale gives 2 x 1 at (0, 0). Zero
// scale keeps 4 x 2, and BottomRight with margin 1 starts at (20 - 4 - 1, 20 - 2 - 1) = (15, 17).
// NaN scale centres it at ((20 - 4) / 2, (20 - 2) / 2) = (8, 9). A tiny scale keeps one pixel, and
// TopRight with margin 2 puts it at (20 - 1 - 2, 2) = (17, 2).
TEST(ImageWatermark, ScalePlacementAndTiling) {
    const fs::path dir = testing::fresh_dir("image-mark");
    const fs::path mark_path = red_png(dir, 4, 2);
    struct Case {
        const char* name;
        float scale;
        WatermarkPosition pos;
        bool tiled;
        uint32_t margin;
        size_t want_red;
        std::pair<uint32_t, uint32_t> first;
    };
    const Case cases[] = {
        {"half size top left", 0.5f, WatermarkPosition::TopLeft, false, 0, 2, {0, 0}},
        {"zero scale is own size", 0.0f, WatermarkPosition::BottomRight, false, 1, 8, {15, 17}},
        {"nan scale is own size", std::nanf(""), WatermarkPosition::Center, false, 0, 8, {8, 9}},
        {"tiny scale is one pixel", 0.0001f, WatermarkPosition::TopRight, false, 2, 1, {17, 2}},
        // Tiles 10 pixels apart at least: x = 0 and 14, y = 0 and 12.
        {"tiled", 1.0f, WatermarkPosition::Center, true, 0, 4 * 8, {0, 0}},
    };
    for (const auto& c : cases) {
        WatermarkConfig::Image cfg;
        cfg.path = mark_path;
        cfg.position = c.pos;
        cfg.opacity = 1.0f;
        cfg.scale = c.scale;
        cfg.tiled = c.tiled;
        cfg.margin = c.margin;
        // Picture marks need no font locator, so this overload takes only the picture and the
        // config.
        auto out = apply_watermark(solid(20, 20, PixelLayout::Rgb8, 255), cfg);
        ASSERT_TRUE(out) << out.error().message();
        auto red = red_pixels(*out);
        EXPECT_EQ(red.size(), c.want_red) << c.name;
        if (!red.empty()) {
            EXPECT_EQ(red.front(), c.first) << c.name;
        }
    }
    fs::remove_all(dir);
}

// Box and count of the reddened pixels of an 8-bit RGBA picture.
struct Marked {
    // The box starts inverted, so the first marked pixel sets it. x1 and y1 are one past the last
    // marked pixel. With no marked pixel the box stays inverted and count stays 0.
    uint32_t x0 = UINT32_MAX, y0 = UINT32_MAX, x1 = 0, y1 = 0;
    size_t count = 0;
};
Marked marked(const Image& img) {
    Marked m;
    for (uint32_t y = 0; y < img.height(); ++y)
        for (uint32_t x = 0; x < img.width(); ++x) {
            const uint8_t* p = img.row(y) + x * 4;
            // Reddened means red exceeds green by at least 80. The grey 90 background has equal
            // channels and is skipped, and the sum is computed in int, so it cannot wrap.
            if (p[0] < p[1] + 80) continue;
            m.x0 = std::min(m.x0, x), m.y0 = std::min(m.y0, y);
            m.x1 = std::max(m.x1, x + 1), m.y1 = std::max(m.y1, y + 1);
            ++m.count;
        }
    return m;
}

// A preview draws the watermark on a scaled-down copy as the batch lays it
// out on the full image: scaled back up, the marked region is the batch's
// within a few output pixels, and a tiled mark covers as much of the picture.
TEST(Watermark, ScaledDrawingMatchesTheFullSizeLayout) {
    if (!fs::exists(kDejaVu)) GTEST_SKIP() << "DejaVu fonts not installed";
    FontLocator fonts({}, {kDejaVu});
    const fs::path dir = testing::fresh_dir("scaled-mark");
    // At scale 0.2 this logo becomes 280 x 140 on the full image, large enough that rounding in
    // the preview stays within the tolerance.
    const fs::path logo = red_png(dir, 1400, 700);
    const auto text = [](WatermarkPosition pos, uint32_t margin, std::optional<WatermarkRotation> r,
                         bool tiled) {
        auto t = text_mark("QA MARK");
        t.font_size = 120.0f;
        t.position = pos;
        t.margin = margin;
        t.rotation = r;
        t.tiled = tiled;
        return WatermarkConfig(t);
    };
    const auto image = [&](WatermarkPosition pos, uint32_t margin,
                           std::optional<WatermarkRotation> r, bool tiled) {
        WatermarkConfig::Image i;
        i.path = logo;
        i.position = pos;
        i.opacity = 1.0f;
        i.scale = 0.2f;
        i.margin = margin;
        i.rotation = r;
        i.tiled = tiled;
        return WatermarkConfig(i);
    };
    using P = WatermarkPosition;
    const WatermarkRotation turned = WatermarkRotation::Custom{-30.0f};
    struct Case {
        const char* name;
        WatermarkConfig config;
        Dimensions full, preview;
    };
    const Case cases[] = {
        {"text bottom right", text(P::BottomRight, 10, {}, false), {4000, 3000}, {1024, 768}},
        {"text centre, default margin", text(P::TopLeft, 0, {}, false), {4000, 3000}, {1024, 768}},
        {"text turned", text(P::BottomCenter, 40, turned, false), {3000, 4000}, {768, 1024}},
        {"text tiled", text(P::Center, 30, {}, true), {4000, 3000}, {1024, 768}},
        {"logo bottom right", image(P::BottomRight, 10, {}, false), {4000, 3000}, {1024, 768}},
        {"logo quarter turn",
         image(P::MiddleLeft, 50, WatermarkRotation::Degrees90{}, false),
         {4000, 3000},
         {1024, 768}},
        {"logo tiled", image(P::Center, 10, {}, true), {4000, 3000}, {1024, 768}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh cache per row, so each full-size run makes its own mark picture for that row's
        // config.
        MarkCache marks;
        auto full = apply_watermark(solid(c.full.width, c.full.height, PixelLayout::Rgb8, 90),
                                    c.config, fonts, marks);
        // The preview is drawn on the small picture but is told the full size, so it must scale
        // the full-size layout down rather than lay the mark out again for 1024 x 768.
        auto small =
            apply_watermark_scaled(solid(c.preview.width, c.preview.height, PixelLayout::Rgb8, 90),
                                   c.config, c.full, fonts);
        ASSERT_TRUE(full && small);
        const Marked f = marked(*full), p = marked(*small);
        ASSERT_GT(p.count, 0u);
        // For 4000 x 3000 to 1024 x 768 both factors are about 3.906, so the tolerance of 2.5
        // preview pixels is about 9.8 output pixels. The same tolerance is used for y.
        const double kx = double(c.full.width) / c.preview.width;
        const double ky = double(c.full.height) / c.preview.height;
        // One preview pixel is about four output pixels.
        const double tolerance = 2.5 * kx;
        EXPECT_NEAR(p.x0 * kx, f.x0, tolerance);
        EXPECT_NEAR(p.x1 * kx, f.x1, tolerance);
        EXPECT_NEAR(p.y0 * ky, f.y0, tolerance);
        EXPECT_NEAR(p.y1 * ky, f.y1, tolerance);
        // The share of marked pixels, rather than the count, compares pictures of different sizes,
        // which matters for tiled marks.
        const double full_share = double(f.count) / (double(c.full.width) * c.full.height);
        const double preview_share = double(p.count) / (double(c.preview.width) * c.preview.height);
        EXPECT_NEAR(preview_share, full_share, full_share * 0.25);  // thin strokes blur
    }
    fs::remove_all(dir);
}

TEST(ImageWatermark, OpacityBlendAndErrors) {
    const fs::path dir = testing::fresh_dir("image-mark-2");
    WatermarkConfig::Image cfg;
    cfg.path = red_png(dir, 2, 2);
    cfg.position = WatermarkPosition::TopLeft;
    cfg.scale = 1.0f;
    // Half opacity over opaque white: (255 * 0.5 + 0) / 1 truncated.
    cfg.opacity = 0.5f;
    auto out = apply_watermark(solid(4, 4, PixelLayout::Rgb8, 255), cfg);
    ASSERT_TRUE(out);
    const uint8_t* p = out->row(0);
    EXPECT_EQ((std::array<int, 4>{p[0], p[1], p[2], p[3]}),
              (std::array<int, 4>{255, 127, 127, 255}));
    // A negative opacity changes nothing but still yields 8-bit RGBA.
    cfg.opacity = -1.0f;
    out = apply_watermark(solid(4, 4, PixelLayout::Rgb8, 255), cfg);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->layout(), PixelLayout::Rgba8);
    EXPECT_TRUE(red_pixels(*out).empty());

    // A missing picture fails the whole call. Only the message prefix is checked, because the rest
    // carries the system's reason.
    cfg.path = dir / "missing.png";
    out = apply_watermark(solid(4, 4, PixelLayout::Rgb8, 255), cfg);
    ASSERT_FALSE(out);
    EXPECT_TRUE(out.error().message().starts_with(
        "Processing error in 'watermark': Failed to load watermark image: "))
        << out.error().message();
    fs::remove_all(dir);
}

// Every worker once decoded and scaled the watermark picture again (a large
// one took gigabytes across workers): the batch makes it once and shares it.
TEST(ImageWatermark, PictureMadeOncePerBatchAndShared) {
    const fs::path dir = testing::fresh_dir("mark-shared");
    WatermarkConfig::Image cfg;
    cfg.path = red_png(dir, 40, 30);
    cfg.scale = 0.5f;
    cfg.opacity = 1.0f;
    // Eight threads ask one cache for the same config at once. Equal pointers show a single
    // picture was decoded, scaled and shared.
    MarkCache marks;
    std::vector<const Image*> seen(8, nullptr);
    std::vector<std::thread> workers;
    for (size_t i = 0; i < seen.size(); ++i)
        workers.emplace_back([&, i] {
            auto mark = marks.get(cfg);
            if (mark) seen[i] = mark->get();
        });
    for (auto& w : workers)
        w.join();
    ASSERT_NE(seen[0], nullptr);
    for (const Image* p : seen)
        EXPECT_EQ(p, seen[0]);
    // 40 × 0.5 = 20: the cached picture is already scaled and converted to 8-bit RGBA.
    EXPECT_EQ(seen[0]->width(), 20u);
    EXPECT_EQ(seen[0]->layout(), PixelLayout::Rgba8);
    // Shared, not re-read: the file going away changes nothing for the batch.
    fs::remove(cfg.path);
    auto again = marks.get(cfg);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->get(), seen[0]);
    // Other settings make another picture.
    cfg.scale = 1.0f;
    // A new scale is a new key, and with the file removed that picture cannot be built.
    EXPECT_FALSE(marks.get(cfg));
    fs::remove_all(dir);
}

// A FIFO as the watermark picture or font once blocked every worker for
// ever: such files fail the image at once. Should the open block anyway, a
// writer appears after two seconds and the elapsed time gives it away.
TEST(ImageWatermark, FifosFailAtOnce) {
    const fs::path dir = testing::fresh_dir("mark-fifo");
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path picture = dir / "mark.png", font = dir / "Fifo-Regular.ttf";
    // A FIFO with no writer would block a plain read-only open.
    for (const fs::path& p : {picture, font})
        ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0);
    WatermarkConfig::Image image_cfg;
    image_cfg.path = picture;
    image_cfg.scale = 1.0f;
    image_cfg.opacity = 1.0f;
    // A font file that cannot be read is passed over like a missing one.
    auto text_cfg = text_mark("Hi");
    text_cfg.font_family = "fifo";
    struct Case {
        const char* name;
        fs::path fifo;
        std::function<Result<Image>()> run;
        std::string want;
    };
    // Family "fifo" matches Fifo-Regular.ttf in the folder, and the same FIFO is the default, so
    // every font candidate is a FIFO.
    FontLocator fonts({dir}, {font});
    const Case cases[] = {
        {"picture", picture,
         [&] { return apply_watermark(solid(4, 4, PixelLayout::Rgb8, 0), image_cfg); },
         "Processing error in 'watermark': Failed to load watermark image: not a regular file"},
        {"font", font,
         [&] { return apply_watermark(solid(4, 4, PixelLayout::Rgb8, 0), text_cfg, fonts); },
         "Processing error in 'watermark': No system font found for text watermark"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::promise<void> returned;
        // Watchdog: if the call returns within two seconds it exits without touching the FIFO.
        // Otherwise it opens the FIFO read-write without blocking, which releases an open blocked
        // on it.
        std::thread unblock([&c, done = returned.get_future()] {
            if (done.wait_for(std::chrono::seconds(2)) == std::future_status::ready) return;
            const int fd = ::open(c.fifo.c_str(), O_RDWR | O_NONBLOCK);
            if (fd >= 0) ::close(fd);
        });
        const auto start = std::chrono::steady_clock::now();
        auto out = c.run();
        const auto elapsed = std::chrono::steady_clock::now() - start;
        // Set before the join, so the watchdog stops waiting as soon as the call has returned.
        returned.set_value();
        unblock.join();
        ASSERT_FALSE(out);
        EXPECT_EQ(out.error().message(), c.want);
        // Under one second shows the call refused the FIFO itself rather than being released by
        // the watchdog at two seconds.
        EXPECT_LT(elapsed, std::chrono::seconds(1));
    }
    fs::remove_all(dir);
}

}  // namespace
}  // namespace zintavel::operations
