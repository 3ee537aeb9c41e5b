// Encoding a 12-megapixel photo-like RGB image to the main output formats,
// the GIF quantiser on 1200x900, and AVIF at the size a batch resizes to,
// of a photograph and of an artwork of smooth gradients (which AV1 encoders
// take for screen content).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>

#include "image/encoder.hpp"

namespace {

using zintavel::Image;
using zintavel::ImageFormat;
using zintavel::OutputEncoder;
using zintavel::PixelLayout;

// Smooth shading, texture, hard edges and mild sensor-like noise.
Image photo(uint32_t w, uint32_t h) {
    // Rgb8 is 3 bytes per pixel, hence the 3 × x indexing below.
    auto img = *Image::allocate(w, h, PixelLayout::Rgb8);
    uint32_t seed = 7;
    for (uint32_t y = 0; y < h; ++y) {
        uint8_t* row = img.row(y);
        for (uint32_t x = 0; x < w; ++x) {
            // Coordinates are normalised to 0..1, so the broad shading has the same shape at every
            // image size.
            const double fx = static_cast<double>(x) / w, fy = static_cast<double>(y) / h;
            // A low-frequency wave sets the overall tone. A finer product of sin and cos in pixel
            // units adds texture that does not scale with size.
            double r =
                120 + 80 * std::sin(fx * 7 + fy * 3) + 25 * std::sin(x * 0.05) * std::cos(y * 0.07);
            double g = 110 + 70 * std::sin(fy * 5 - fx * 2) + 20 * std::sin(fx * 170);
            double b = 100 + 60 * std::cos(fx * 4 + fy * 6);
            // Blocks 300 wide and 200 tall are darkened where (x/300 + y/200) % 4 == 0, giving
            // diagonal bands of hard edges.
            if ((x / 300 + y / 200) % 4 == 0) r *= 0.6, g *= 0.8;
            seed = seed * 1664525u + 1013904223u;
            // (seed >> 24) % 5 is 0..4, so the noise is −2..2, added equally to all three
            // channels.
            const double n = static_cast<double>((seed >> 24) % 5) - 2;
            row[3 * x] = static_cast<uint8_t>(std::clamp(r + n, 0.0, 255.0));
            row[3 * x + 1] = static_cast<uint8_t>(std::clamp(g + n, 0.0, 255.0));
            row[3 * x + 2] = static_cast<uint8_t>(std::clamp(b + n, 0.0, 255.0));
        }
    }
    return img;
}

// Soft gradients as in drawn wallpapers: every 16x16 block holds a few
// shades, which an AV1 encoder takes for screen content.
Image gradient(uint32_t w, uint32_t h) {
    auto img = *Image::allocate(w, h, PixelLayout::Rgb8);
    for (uint32_t y = 0; y < h; ++y) {
        uint8_t* row = img.row(y);
        for (uint32_t x = 0; x < w; ++x) {
            // These channels stay within 30..210, 20..180 and 80..200, so no clamping is needed.
            // Without noise, neighbouring pixels repeat a few shades.
            row[3 * x] = static_cast<uint8_t>(120 + 90 * std::sin(x / 180.0 + y / 240.0));
            row[3 * x + 1] = static_cast<uint8_t>(100 + 80 * std::cos(x / 300.0));
            row[3 * x + 2] = static_cast<uint8_t>(140 + 60 * std::sin(y / 150.0));
        }
    }
    return img;
}

const Image& large() {
    static const Image img = photo(4000, 3000);
    return img;
}

const Image& medium() {
    static const Image img = photo(1200, 900);
    return img;
}

const Image& batch_photo() {
    // 1200 × 675 is a 16:9 frame, the same for the photo and the artwork, so the two AVIF results
    // compare directly.
    static const Image img = photo(1200, 675);
    return img;
}

const Image& batch_artwork() {
    static const Image img = gradient(1200, 675);
    return img;
}

void run(benchmark::State& state, const Image& img, ImageFormat format,
         std::optional<uint8_t> quality) {
    // One encoder is reused for warm-up and every iteration. Progressive JPEG is switched on
    // before any encode.
    OutputEncoder enc;
    enc.progressive_jpeg = true;
    // The untimed warm-up also seeds the byte count, in case the loop body never runs.
    size_t bytes = enc.encode(img, format, quality)->size();  // warm-up
    for (auto _ : state) {
        // std::nullopt as quality leaves the choice of setting to the encoder.
        auto out = enc.encode(img, format, quality);
        benchmark::DoNotOptimize(out);
        bytes = out->size();
    }
    // Reports the compressed size of the last output, so speed can be weighed against file size.
    state.counters["bytes"] = static_cast<double>(bytes);
    // Bytes processed counts raw input (w × h × 3), for example 36,000,000 per 12 MP iteration.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * img.size_bytes()));
}

void BM_Jpeg12MP(benchmark::State& s) {
    run(s, large(), ImageFormat::Jpeg, 85);
}
void BM_PngDefault12MP(benchmark::State& s) {
    run(s, large(), ImageFormat::Png, std::nullopt);
}
void BM_WebP12MP(benchmark::State& s) {
    run(s, large(), ImageFormat::WebP, 85);
}
void BM_PngLevel12Medium(benchmark::State& s) {
    run(s, medium(), ImageFormat::Png, 12);
}
void BM_GifMedium(benchmark::State& s) {
    run(s, medium(), ImageFormat::Gif, std::nullopt);
}
void BM_AvifBatchPhoto(benchmark::State& s) {
    run(s, batch_photo(), ImageFormat::Avif, 63);
}
void BM_AvifBatchArtwork(benchmark::State& s) {
    run(s, batch_artwork(), ImageFormat::Avif, 63);
}

// MinTime(2) keeps each 12 MP encoder running for at least two seconds of measurement.
BENCHMARK(BM_Jpeg12MP)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_PngDefault12MP)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_WebP12MP)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_PngLevel12Medium)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GifMedium)->Unit(benchmark::kMillisecond);
// Process CPU time counts every thread, while UseRealTime bases iteration time on the wall clock.
// Comparing the two shows how many cores the encoder keeps busy.
BENCHMARK(BM_AvifBatchPhoto)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_AvifBatchArtwork)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
