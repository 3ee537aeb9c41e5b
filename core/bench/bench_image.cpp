// Layout conversions, quarter turns and mirrors of a 12-megapixel image: the
// pipeline runs one or more of these on every image.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "image/image.hpp"

namespace zintavel {
namespace {

Image make(PixelLayout layout) {
    // The product is written in Rgb8, Rgba8 and Rgb16 alike, since the fill works on raw bytes
    // regardless of layout.
    Image img = *Image::allocate(4000, 3000, layout);
    for (size_t i = 0; i < img.size_bytes(); ++i)
        img.data()[i] = static_cast<uint8_t>(i * 31 + (i >> 12));
    return img;
}

// All three images are built on the first call, whatever layout is asked for. Any layout other
// than Rgba8 or Rgb16 gets the Rgb8 image.
const Image& source(PixelLayout layout) {
    static const Image rgb = make(PixelLayout::Rgb8);
    static const Image rgba = make(PixelLayout::Rgba8);
    static const Image rgb16 = make(PixelLayout::Rgb16);
    switch (layout) {
        case PixelLayout::Rgba8:
            return rgba;
        case PixelLayout::Rgb16:
            return rgb16;
        default:
            return rgb;
    }
}

// op returns something testable as a bool. It allocates a fresh output each call, so allocation is
// part of every timing.
template <typename Op>
void run(benchmark::State& state, PixelLayout from, Op op) {
    const Image& src = source(from);
    // Two untimed calls touch the output pages and caches before measuring.
    for (int i = 0; i < 2; ++i)
        (void)op(src);  // warm up the pages
    for (auto _ : state) {
        auto out = op(src);
        if (!out) state.SkipWithError("out of memory");
        benchmark::DoNotOptimize(out);
    }
    // Items are source pixels, 12,000,000 per iteration.
    state.SetItemsProcessed(state.iterations() * src.width() * src.height());
}

void BM_Rgb8ToRgba8(benchmark::State& s) {
    run(s, PixelLayout::Rgb8, [](const Image& i) { return i.to_rgba8(); });
}
void BM_Rgba8ToRgb8(benchmark::State& s) {
    run(s, PixelLayout::Rgba8, [](const Image& i) { return i.to_rgb8(); });
}
void BM_Rgb8ToGray8(benchmark::State& s) {
    // Going to Gray8 goes through the general convert path, as there is no dedicated helper for
    // it.
    run(s, PixelLayout::Rgb8, [](const Image& i) { return i.convert(PixelLayout::Gray8); });
}
void BM_Rgb16ToRgba8(benchmark::State& s) {
    run(s, PixelLayout::Rgb16, [](const Image& i) { return i.to_rgba8(); });
}
void BM_Rotate90Rgb8(benchmark::State& s) {
    run(s, PixelLayout::Rgb8, [](const Image& i) { return i.rotate90(); });
}
void BM_Rotate90Rgba8(benchmark::State& s) {
    run(s, PixelLayout::Rgba8, [](const Image& i) { return i.rotate90(); });
}
void BM_Rotate180Rgb8(benchmark::State& s) {
    run(s, PixelLayout::Rgb8, [](const Image& i) { return i.rotate180(); });
}
void BM_FlipHorizontalRgba8(benchmark::State& s) {
    run(s, PixelLayout::Rgba8, [](const Image& i) { return i.flip_horizontal(); });
}
void BM_CloneRgba8(benchmark::State& s) {
    // A plain copy of the same image, giving a baseline for the operations above.
    run(s, PixelLayout::Rgba8, [](const Image& i) { return i.clone(); });
}

BENCHMARK(BM_Rgb8ToRgba8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rgba8ToRgb8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rgb8ToGray8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rgb16ToRgba8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rotate90Rgb8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rotate90Rgba8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rotate180Rgb8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlipHorizontalRgba8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CloneRgba8)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zintavel

BENCHMARK_MAIN();
