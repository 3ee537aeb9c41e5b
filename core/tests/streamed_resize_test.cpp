// Resizing rows as the JPEG decoder produces them must give exactly what
// decoding the whole (scaled) image and resizing it gives.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

#include "codec_fixtures.hpp"
#include "loader.hpp"
#include "operations/resize.hpp"

namespace zintavel {
namespace {

namespace fs = std::filesystem;

// Each test gets a fresh directory from mkdtemp and loses it, with every file written there, at
// teardown. The loader opens sources by path, so the encoded bytes are written to files first.
class StreamedResize : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the trailing XXXXXX in the buffer it is given, so the template must be
        // a mutable std::string whose data() is passed, not a literal.
        std::string tmpl = (fs::temp_directory_path() / "zintavel-rows-XXXXXX").string();
        dir_ = ::mkdtemp(tmpl.data());
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path write(const std::string& name, const fixtures::Bytes& bytes) {
        const fs::path p = dir_ / name;
        // The stream is a temporary, so it is closed and flushed at the end of this statement,
        // before the path is returned and the loader opens it.
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return p;
    }

    fs::path dir_;
};

// Asks for at least twice the target, as the pipeline does, so that the
// decoder scales by 1/2 or 1/4 where it can.
ImageLoader::MinSize twice(Dimensions target) {
    // For example, a 60x40 target on the 413x290 source asks for min(413, 120) by min(290, 80),
    // that is 120x80. A side that is already small keeps the full size.
    return [target](Dimensions full) {
        return Dimensions{std::min(full.width, target.width * 2),
                          std::min(full.height, target.height * 2)};
    };
}

// For every source and case, the row-streamed resize is compared byte for byte with a whole scaled
// decode resized to the same target. The two results must also agree in size, layout and profile
// length.
TEST_F(StreamedResize, SamePixelsAndProfileAsTheWholeImage) {
    const fixtures::Bytes rgb_icc = fixtures::fake_icc("RGB ");
    struct Source {
        const char* name;
        fixtures::Bytes bytes;
        bool tiny = false;  // which path a case takes depends on the size; pixels must agree
    };
    // Together the sources cover an ICC-tagged RGB file, a progressive file, grayscale, CMYK with
    // its own profile, and a 1x1 image.
    const Source sources[] = {
        {"rgb_icc.jpg", fixtures::encode_jpeg(fixtures::pattern(413, 290, PixelLayout::Rgb8),
                                              {.icc = rgb_icc})},
        {"progressive.jpg",
         fixtures::encode_jpeg(fixtures::pattern(300, 517, PixelLayout::Rgb8), {.progressive = true})},
        {"gray.jpg", fixtures::encode_jpeg(fixtures::pattern(401, 203, PixelLayout::Gray8),
                                           {.icc = fixtures::fake_icc("GRAY")})},
        {"cmyk.jpg", fixtures::encode_jpeg(fixtures::pattern(250, 170, PixelLayout::Rgba8),
                                           {.cmyk = true, .icc = fixtures::fake_icc("CMYK")})},
        {"dot.jpg", fixtures::encode_jpeg(fixtures::pattern(1, 1, PixelLayout::Rgb8)), true},
    };
    struct Case {
        ResizeConfig resize;
        ResizeAlgorithm algorithm;
        std::optional<bool> streams;  // false: the whole-image path must take it
    };
    // Each case pairs a resize rule with an algorithm and says whether the row path is expected to
    // take it. Cases with nullopt accept either outcome.
    const Case cases[] = {
        {ResizeConfig::ByWidth{60}, ResizeAlgorithm::Lanczos3, true},  // scaled decode
        {ResizeConfig::ByHeight{97}, ResizeAlgorithm::CatmullRom, true},
        {ResizeConfig::FitInBox{{150, 150}, false}, ResizeAlgorithm::Bilinear, true},
        {ResizeConfig::Exact{{640, 33}}, ResizeAlgorithm::Lanczos3, true},  // one side enlarged
        {ResizeConfig::Exact{{1, 1}}, ResizeAlgorithm::Lanczos3, std::nullopt},
        {ResizeConfig::ByWidth{60}, ResizeAlgorithm::Nearest, false},
        {ResizeConfig::FitInBox{{4000, 4000}, false}, ResizeAlgorithm::Lanczos3, false},  // same size
    };
    const ImageLoader loader;
    for (const Source& s : sources) {
        const fs::path path = write(s.name, s.bytes);
        for (const Case& c : cases) {
            // &c - cases is the index of the case in the array, so a failure is labelled, for
            // example, "gray.jpg to 3".
            SCOPED_TRACE(std::string(s.name) + " to " + std::to_string(&c - cases));
            // The full decode is only a probe: it supplies the full width and height for
            // target_for and for the full() check below.
            auto probe = loader.load_pixels(path);
            ASSERT_TRUE(probe);
            const Dimensions target = c.resize.target_for(probe->width(), probe->height());

            // Success here takes two checks: the outer result must hold a value, and the row
            // source inside it must not be null.
            auto rows = loader.open_scaled_rows(path, twice(target));
            ASSERT_TRUE(rows && *rows);
            EXPECT_EQ((*rows)->full(), (Dimensions{probe->width(), probe->height()}));
            // An empty optional means the row path declined the job. Otherwise the value holds the
            // image or the error.
            auto streamed = resize_rows_with_algorithm(**rows, target, c.algorithm);
            // The expectation is enforced only when the case states one and the source is not the
            // 1x1 image.
            if (c.streams && !s.tiny) {
                ASSERT_EQ(streamed.has_value(), *c.streams);
            }
            // A declined job has nothing to compare, so the case ends here.
            if (!streamed) continue;
            ASSERT_TRUE(*streamed) << streamed->error().message();
            Image got = std::move(**streamed);
            // Only Rgb8 rows get their profile attached, so the profile-size check at the end
            // compares like with like.
            if ((*rows)->layout() == PixelLayout::Rgb8) (*rows)->attach_icc_profile(got);

            // The reference uses the same minimum-size function, so both paths decode at the same
            // scale. Exact{target} resizes to the same dimensions instead of applying the rule
            // again.
            auto scaled = loader.load_scaled(path, twice(target));
            ASSERT_TRUE(scaled);
            auto want = resize_image_with_algorithm(std::move(scaled->image),
                                                    ResizeConfig::Exact{target}, c.algorithm);
            ASSERT_TRUE(want);
            ASSERT_EQ(got.width(), want->width());
            ASSERT_EQ(got.height(), want->height());
            ASSERT_EQ(got.layout(), want->layout());
            // memcmp over size_bytes is only meaningful because the width, height and layout were
            // asserted equal just above.
            EXPECT_EQ(std::memcmp(got.data(), want->data(), got.size_bytes()), 0);
            EXPECT_EQ(got.icc_profile().size(), want->icc_profile().size());
        }
    }
}

// The JPEG is cut to 60% of its bytes. Streaming must then fail with the same message as the whole
// decode.
TEST_F(StreamedResize, BrokenDataFailsAsTheWholeDecodeDoes) {
    fixtures::Bytes bytes = fixtures::encode_jpeg(fixtures::pattern(320, 240, PixelLayout::Rgb8));
    bytes.resize(bytes.size() * 6 / 10);
    const fs::path cut = write("cut.jpg", bytes);
    const ImageLoader loader;
    const Dimensions target{100, 75};

    auto rows = loader.open_scaled_rows(cut, twice(target));
    ASSERT_TRUE(rows && *rows);
    auto streamed = resize_rows_with_algorithm(**rows, target, ResizeAlgorithm::Lanczos3);
    ASSERT_TRUE(streamed);
    // The row path accepted the job, so the optional holds a value, but that value is an error
    // rather than an image.
    ASSERT_FALSE(*streamed);
    ASSERT_TRUE((*rows)->failed());
    auto whole = loader.load_scaled(cut, twice(target));
    ASSERT_FALSE(whole);
    EXPECT_EQ((*rows)->error().message(), whole.error().message());

    // A header that cannot be read fails at once; other formats do not stream.
    const fs::path junk = write("junk.jpg", fixtures::Bytes{0xFF, 0xD8, 0x00});
    // This failure comes from open itself, as an image-load error, before any row is produced.
    auto refused = loader.open_scaled_rows(junk, twice(target));
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().message().starts_with("Failed to load image '"));
    const fs::path png =
        write("p.png", fixtures::encode_png(fixtures::pattern(8, 8, PixelLayout::Rgb8)));
    auto none = loader.open_scaled_rows(png, twice(target));
    // A PNG is not a failure: open succeeds and returns a null row source, which means there is no
    // streaming path for it.
    ASSERT_TRUE(none);
    EXPECT_EQ(*none, nullptr);
}

}  // namespace
}  // namespace zintavel
