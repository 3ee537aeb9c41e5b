// AVIF outputs: bytes that depend on the input and options only, and a
// lossless top quality.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "encoder_test_util.hpp"
#include "image/codecs/codecs.hpp"
#include "image/encoder.hpp"

namespace zintavel {
namespace {

// The same batch run on one core and on all cores once wrote different files:
// tiles followed the encoder's thread count. Sizes on both sides of the tile
// split, chroma halved and full, with and without alpha.
TEST(AvifEncode, BytesDoNotFollowTheThreadCount) {
    const uint32_t split = codecs::kAvifTileSplit;
    struct Case {
        uint32_t width, height;
        int quality;
        bool alpha;
    };
    const Case cases[] = {
        {200, 120, 63, false},      {split + 40, 96, 63, false}, {96, split + 40, 50, true},
        {split + 8, 80, 95, false}, {split, 72, 100, false},     {160, 96, 100, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " quality " +
                     std::to_string(c.quality) + (c.alpha ? " alpha" : ""));
        Image input = testing::photo_like(c.width, c.height);
        if (c.alpha) {
            input = *input.to_rgba8();
            testing::punch_alpha(input);
        }
        for (uint8_t speed : {6, 9}) {
            std::string first;
            for (uint32_t threads : {1u, 2u, 5u, 16u}) {
                OutputEncoder enc;
                enc.avif_speed = speed;
                enc.avif_threads = threads;
                auto bytes = enc.encode(input, ImageFormat::Avif, static_cast<uint8_t>(c.quality));
                ASSERT_TRUE(bytes) << bytes.error().message();
                if (first.empty()) {
                    first = std::move(*bytes);
                } else {
                    EXPECT_TRUE(*bytes == first)
                        << threads << " threads at speed " << int{speed} << " wrote other bytes";
                }
            }
        }
    }
}

// Quality 100 promised lossless but kept only a third of the samples exact.
TEST(AvifEncode, QualityHundredIsLossless) {
    for (PixelLayout layout : {PixelLayout::Rgb8, PixelLayout::Rgba8}) {
        SCOPED_TRACE(static_cast<int>(layout));
        Image input = testing::photo_like(96, 70, layout);
        if (layout == PixelLayout::Rgba8) testing::punch_alpha(input);
        OutputEncoder enc;
        auto bytes = enc.encode(input, ImageFormat::Avif, 100);
        ASSERT_TRUE(bytes) << bytes.error().message();
        EXPECT_EQ(testing::avif_chroma(*bytes), AVIF_PIXEL_FORMAT_YUV444);
        auto got = testing::decode_avif(*bytes);
        ASSERT_TRUE(got);
        const Image want = *input.to_rgba8();
        ASSERT_EQ(got->width, want.width());
        ASSERT_EQ(got->height, want.height());
        size_t exact = 0;
        for (uint32_t y = 0; y < want.height(); ++y)
            exact += std::memcmp(want.row(y), got->rgba.data() + y * want.width() * 4u,
                                 want.width() * 4u) == 0;
        EXPECT_EQ(exact, want.height()) << "rows decoded exactly";
    }
}

}  // namespace
}  // namespace zintavel
