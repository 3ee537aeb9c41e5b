// Text watermark cost against decoding the same 12 MP JPEG.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>

#include "image/encoder.hpp"
#include "image/loader.hpp"
#include "operations/watermark.hpp"

namespace {

using namespace zintavel;

Image photo_like(uint32_t w, uint32_t h, PixelLayout layout) {
    auto img = Image::allocate(w, h, layout);
    // Writing row[x × n + c] assumes one byte per channel, so callers pass 8-bit layouts.
    const int n = channel_count(layout);
    for (uint32_t y = 0; y < h; ++y) {
        uint8_t* row = img->row(y);
        for (uint32_t x = 0; x < w; ++x)
            for (int c = 0; c < n; ++c)
                row[x * n + c] = static_cast<uint8_t>(128 + 100 * std::sin(x * 0.01 * (c + 1)) *
                                                                std::cos(y * 0.013));
    }
    return std::move(*img);
}

const std::string& jpeg_12mp() {
    // The JPEG is encoded once at quality 85 from the same kind of 12 MP image, and reused by
    // every decode iteration.
    static const std::string bytes =
        OutputEncoder()
            .encode(photo_like(4000, 3000, PixelLayout::Rgb8), ImageFormat::Jpeg, 85)
            .value();
    return bytes;
}

WatermarkConfig::Text text_mark() {
    WatermarkConfig::Text t;
    t.text = "(c) Zintavel 2026";
    t.position = WatermarkPosition::BottomRight;
    t.font_size = 48.0f;
    t.opacity = 0.6f;
    // White text at 48 size and 0.6 opacity in the bottom-right corner, shared by both watermark
    // benchmarks.
    t.color = {255, 255, 255, 255};
    return t;
}

void BM_DecodeJpeg12MP(benchmark::State& state) {
    const std::string& bytes = jpeg_12mp();
    // The span views the string's bytes as uint8_t without copying them.
    const std::span<const uint8_t> data(reinterpret_cast<const uint8_t*>(bytes.data()),
                                        bytes.size());
    for (auto _ : state) {
        // A new loader is constructed inside the timed loop, so its setup is counted with each
        // decode.
        auto img = ImageLoader().decode(data, ImageFormat::Jpeg, "bench.jpg");
        benchmark::DoNotOptimize(img);
    }
}

// The pipeline hands the watermark an 8-bit RGBA image (resize output), so
// the copy to a fresh buffer is the benchmark's own setup, not timed.
void BM_TextWatermark12MP(benchmark::State& state) {
    // The base image is built once. Each iteration clones it while timing is paused, because
    // apply_watermark takes its image over.
    const Image base = photo_like(4000, 3000, PixelLayout::Rgba8);
    const WatermarkConfig cfg = text_mark();
    for (auto _ : state) {
        state.PauseTiming();
        Image img = std::move(*base.clone());
        state.ResumeTiming();
        auto out = operations::apply_watermark(std::move(img), cfg);
        benchmark::DoNotOptimize(out);
    }
}

void BM_TiledRotatedText1200x900(benchmark::State& state) {
    const Image base = photo_like(1200, 900, PixelLayout::Rgba8);
    auto t = text_mark();
    t.tiled = true;
    // The tiled 45° variant repeats the text across a smaller 1200 × 900 image.
    t.rotation = WatermarkRotation::Degrees45{};
    const WatermarkConfig cfg = t;
    for (auto _ : state) {
        state.PauseTiming();
        Image img = std::move(*base.clone());
        state.ResumeTiming();
        auto out = operations::apply_watermark(std::move(img), cfg);
        benchmark::DoNotOptimize(out);
    }
}

// MinWarmUpTime(0.5) runs each benchmark untimed for half a second before measuring.
BENCHMARK(BM_DecodeJpeg12MP)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.5);
BENCHMARK(BM_TextWatermark12MP)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.5);
BENCHMARK(BM_TiledRotatedText1200x900)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.5);

}  // namespace

BENCHMARK_MAIN();
