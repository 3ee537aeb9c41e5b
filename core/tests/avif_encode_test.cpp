// AVIF outputs: bytes that depend on the input and options only, a
// lossless top quality, and no picture that takes the encoder's slow path.
#include <gtest/gtest.h>
#include <sys/resource.h>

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

double process_cpu_seconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Such a picture went through intra block copy, which first hashes the
// whole picture on one thread: ten times a photograph's encode at the size a
// batch resizes to, so a batch's last image ran alone on one core. CPU
// times compared, not a clock, so a loaded machine changes nothing.
TEST(AvifEncode, SoftGradientsCostNoMoreThanAPhotograph) {
    const Image photo = testing::photo_like(1200, 675);
    const Image drawn = testing::soft_gradients(1200, 675);
    OutputEncoder enc;
    const auto cpu_of = [&](const Image& input) {
        const double start = process_cpu_seconds();
        auto bytes = enc.encode(input, ImageFormat::Avif, 63);
        EXPECT_TRUE(bytes) << bytes.error().message();
        return process_cpu_seconds() - start;
    };
    (void)cpu_of(photo);  // the encoder's first use sets up its tables
    const double photo_cpu = cpu_of(photo);
    const double drawn_cpu = cpu_of(drawn);
    EXPECT_LT(drawn_cpu, 2 * photo_cpu)
        << "photograph " << photo_cpu << " s, gradients " << drawn_cpu << " s";
}

}  // namespace
}  // namespace zintavel
