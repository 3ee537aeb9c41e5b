// Gray pictures with a gray profile that an operation turns into colour:
// the samples become sGray, as the profile shows them.
#include <gtest/gtest.h>
#include <spng.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>

#include "codec_fixtures.hpp"
#include "encoder_test_util.hpp"
#include "engine/image_task.hpp"
#include "icc_fixtures.hpp"
#include "image/encoder.hpp"
#include "image_fixtures.hpp"
#include "operations/adjustments.hpp"
#include "operations/watermark.hpp"

namespace zintavel {
namespace {

namespace fs = std::filesystem;

// A gray sample of the L* profile as sGray shows it.
double lstar_as_sgray(uint8_t v) {
    const double y = fixtures::lstar_to_y(v / 255.0);
    return 255 * (y <= 0.0031308 ? 12.92 * y : 1.055 * std::pow(y, 1 / 2.4) - 0.055);
}

// A ramp over every gray value in `layout` (Gray8, GrayAlpha8 or Gray16),
// alpha from opaque down to half; `sgray` stores each value as sGray shows
// it under the L* profile instead.
Image gray_ramp(PixelLayout layout, bool sgray) {
    auto img = *Image::allocate(64, 16, layout);
    for (uint32_t y = 0; y < img.height(); ++y)
        for (uint32_t x = 0; x < img.width(); ++x) {
            const auto v = static_cast<uint8_t>((y * 64 + x) % 256);
            const double shown = sgray ? lstar_as_sgray(v) : v;
            if (layout == PixelLayout::Gray16) {
                img.row_as<uint16_t>(y)[x] = static_cast<uint16_t>(std::lround(shown * 257));
            } else {
                const int n = img.channels();
                img.row(y)[x * n] = static_cast<uint8_t>(std::lround(shown));
                if (n == 2) img.row(y)[x * n + 1] = static_cast<uint8_t>(255 - x * 2);
            }
        }
    return img;
}

double mean_colour_off(const Image& got, const Image& want) {
    EXPECT_EQ(got.layout(), PixelLayout::Rgba8);
    EXPECT_EQ(want.layout(), PixelLayout::Rgba8);
    double sum = 0;
    for (uint32_t y = 0; y < got.height(); ++y)
        for (uint32_t x = 0; x < got.width() * 4; ++x)
            if (x % 4 != 3) sum += std::abs(got.row(y)[x] - want.row(y)[x]);
    return sum / (3.0 * got.width() * got.height());
}

// Padding, saturation, sepia and a watermark widen gray to colour and
// dropped the gray profile with the samples unconverted: an L* picture came
// out 3 to 6 levels off on average.
TEST(GrayProfileColour, StepsThatWidenGrayShowItAsTheProfileDid) {
    const auto lstar = fixtures::lstar_gray_profile();
    const fs::path dir = testing::fresh_dir("gray-widening");
    auto mark = *Image::allocate(6, 4, PixelLayout::Rgba8);
    for (uint32_t i = 0; i < 6 * 4; ++i) {
        const uint8_t px[4] = {220, 30, 40, 200};
        std::memcpy(mark.data() + i * 4, px, 4);
    }
    WatermarkConfig::Image wm;
    wm.path = dir / "mark.png";
    wm.position = WatermarkPosition::Center;
    wm.opacity = 0.5f;
    wm.scale = 1.0f;
    ASSERT_TRUE(OutputEncoder().encode_to_file(mark, wm.path, ImageFormat::Png, std::nullopt));
    // Adjustments with the fields `set` changes.
    const auto adjusted = [](const std::function<void(AdjustmentsConfig&)>& set) {
        AdjustmentsConfig cfg;
        set(cfg);
        return [cfg](Image i) { return apply_adjustments(std::move(i), cfg); };
    };
    struct Step {
        const char* name;
        std::function<Result<Image>(Image)> run;
    };
    const Step steps[] = {
        {"padding", adjusted([](auto& c) { c.canvas_padding = 3; })},
        {"saturation", adjusted([](auto& c) { c.saturation = 40; })},
        {"sepia", adjusted([](auto& c) { c.sepia = true; })},
        {"watermark",
         [&](Image i) { return operations::apply_watermark(std::move(i), WatermarkConfig(wm)); }},
    };
    for (PixelLayout layout : {PixelLayout::Gray8, PixelLayout::GrayAlpha8, PixelLayout::Gray16}) {
        Image source = gray_ramp(layout, false);
        source.set_icc_profile(lstar);
        for (const Step& step : steps) {
            SCOPED_TRACE(std::string(step.name) + " on layout " +
                         std::to_string(static_cast<int>(layout)));
            auto got = step.run(*source.clone());
            auto want = step.run(gray_ramp(layout, true));
            ASSERT_TRUE(got && want);
            EXPECT_TRUE(got->icc_profile().empty());
            EXPECT_LT(mean_colour_off(*got, *want), 0.6);
        }
    }
    fs::remove_all(dir);
}

// The gamma chunk of a PNG stream, if it has one.
std::optional<uint32_t> png_gamma(std::string_view bytes) {
    std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> ctx(spng_ctx_new(0), &spng_ctx_free);
    spng_set_png_buffer(ctx.get(), bytes.data(), bytes.size());
    uint32_t gamma = 0;
    if (spng_get_gama_int(ctx.get(), &gamma) != 0) return std::nullopt;
    return gamma;
}

// Through the whole road into every format: a gray PNG with an L* profile
// (and the gamma chunk writers put beside it), padded. The white border
// stays white, the picture shows sGray values, and no gamma chunk is left
// to tell of the old samples.
TEST(GrayProfileColour, PaddedGrayPngInEveryFormat) {
    const fs::path dir = testing::fresh_dir("gray-formats");
    const Image ramp = gray_ramp(PixelLayout::Gray8, false);
    PngColourChunks gamma;
    gamma.gamma = 45455;
    const auto source =
        fixtures::encode_png_with_colour(ramp, gamma, fixtures::lstar_gray_profile());
    fs::create_directories(dir / "in");
    std::ofstream(dir / "in" / "ramp.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(source.data()),
               static_cast<std::streamsize>(source.size()));
    struct Case {
        ImageFormat format;
        std::function<std::optional<testing::Decoded>(std::string_view)> read;
        double tolerance;
    };
    const Case cases[] = {
        {ImageFormat::Jpeg, testing::decode_jpeg, 1.5},
        {ImageFormat::Png, testing::decode_png, 0.5},
        {ImageFormat::WebP, testing::decode_webp, 2.5},
        {ImageFormat::Avif, testing::decode_avif, 1.5},
        {ImageFormat::Gif, testing::decode_gif, 1.0},
        {ImageFormat::Tiff, testing::decode_tiff, 0.5},
        {ImageFormat::Bmp, testing::decode_bmp, 0.5},
    };
    constexpr uint32_t pad = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format.name());
        ProcessingJob job;
        job.input_dir = dir / "in";
        job.output_dir = dir / c.format.name();
        job.adjustments = AdjustmentsConfig{};
        job.adjustments->canvas_padding = pad;
        job.convert = ConvertConfig::SingleFormat{c.format};
        job.compress = CompressConfig::Custom{100, std::nullopt, 100.0f, 100.0f};
        job.sources.push_back(ImageSource::from_path(job.input_dir / "ramp.png"));
        auto out =
            process_single_static(job, job.sources[0], ImageLoader(), encoder_for_job(job, 1), 0);
        ASSERT_TRUE(out) << out.error().message();
        std::ifstream file(out->output_path, std::ios::binary);
        const std::string bytes(std::istreambuf_iterator<char>(file), {});
        auto got = c.read(bytes);
        ASSERT_TRUE(got);
        ASSERT_EQ(got->width, ramp.width() + 2 * pad);
        EXPECT_TRUE(testing::read_icc(c.format.name(), bytes).empty());
        if (c.format == ImageFormat::Png) {
            EXPECT_FALSE(png_gamma(bytes));
        }
        double off = 0, border = 0;
        for (uint32_t y = 0; y < got->height; ++y)
            for (uint32_t x = 0; x < got->width; ++x) {
                const uint8_t* p = &got->rgba[(y * got->width + x) * 4];
                const bool inside =
                    x >= pad && y >= pad && x - pad < ramp.width() && y - pad < ramp.height();
                for (int ch = 0; ch < 3; ++ch) {
                    if (inside)
                        off += std::abs(p[ch] - lstar_as_sgray(ramp.row(y - pad)[x - pad]));
                    else
                        border = std::max(border, 255.0 - p[ch]);
                }
            }
        EXPECT_LT(off / (3.0 * ramp.width() * ramp.height()), c.tolerance);
        EXPECT_LE(border, c.format == ImageFormat::Png || c.format == ImageFormat::Tiff ? 0 : 12);
    }
    fs::remove_all(dir);
}

// 16-bit gray with a gray profile went through 8-bit RGBA into PNG, which
// the profile cannot describe, and lost the profile unconverted.
TEST(GrayProfileColour, DeepGrayPngKeepsItsProfile) {
    const auto lstar = fixtures::lstar_gray_profile();
    Image deep = gray_ramp(PixelLayout::Gray16, false);
    deep.set_icc_profile(lstar);
    auto bytes = OutputEncoder().encode(deep, ImageFormat::Png, std::nullopt);
    ASSERT_TRUE(bytes) << bytes.error().message();
    EXPECT_EQ(testing::read_icc("Png", *bytes), lstar);
    auto got = testing::decode_png(*bytes);
    ASSERT_TRUE(got);
    const Image ramp = gray_ramp(PixelLayout::Gray8, false);
    for (uint32_t i = 0; i < ramp.width() * ramp.height(); ++i)
        ASSERT_EQ(got->rgba[i * 4], ramp.data()[i]) << i;
}

}  // namespace
}  // namespace zintavel
