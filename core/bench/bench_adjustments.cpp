// Each adjustment step on a 12-megapixel photo-sized image (8-bit RGBA and
// 16-bit RGB), reported per megapixel.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <functional>

#include "image/image.hpp"
#include "operations/adjust_steps.hpp"

namespace zintavel {
namespace {

// 4000 × 3000 is 12,000,000 pixels, so one iteration processes 12 megapixels.
constexpr uint32_t kW = 4000, kH = 3000;

// Both images are function-local statics, built on the first call only, so filling and converting
// them never lands inside a timed loop; any layout other than Rgba8 gets the 16-bit image.
const Image& source(PixelLayout layout) {
    static const Image rgba = [] {
        Image img = *Image::allocate(kW, kH, PixelLayout::Rgba8);
        for (uint32_t y = 0; y < kH; ++y) {
            uint8_t* p = img.row(y);
            for (uint32_t x = 0; x < kW; ++x, p += 4) {
                p[0] = static_cast<uint8_t>(x * 255 / kW);
                p[1] = static_cast<uint8_t>(y * 255 / kH);
                // The product is truncated to 8 bits by the cast, which makes blue change sharply
                // between neighbouring pixels.
                p[2] = static_cast<uint8_t>((x ^ y) * 37);
                // (x + y) % 56 lies in 0..55, so alpha stays between 200 and 255.
                p[3] = static_cast<uint8_t>(200 + (x + y) % 56);
            }
        }
        return img;
    }();
    // The 16-bit image is converted from the RGBA one, so both layouts carry the same picture. It
    // is initialised after rgba because the statics are reached in order.
    static const Image rgb16 = *rgba.convert(PixelLayout::Rgb16);
    return layout == PixelLayout::Rgba8 ? rgba : rgb16;
}

using Step = std::function<Result<Image>(Image)>;

// Each iteration times only the step itself. Making the input copy and destroying the result are
// both done with the clock paused.
void run(benchmark::State& state, PixelLayout layout, const Step& step) {
    const Image& src = source(layout);
    // Steps take their image over; a fresh copy per run is made off the clock.
    for (auto _ : state) {
        // The step takes its Image by value and may reuse its buffer, so every iteration needs its
        // own clone of the shared source.
        state.PauseTiming();
        Image img = *src.clone();
        state.ResumeTiming();
        auto out = step(std::move(img));
        benchmark::DoNotOptimize(out);
        // Freeing the output is paused too, so releasing 12 MP of pixels is not charged to the
        // step.
        state.PauseTiming();
        out = Image();
        state.ResumeTiming();
    }
    // The value is the megapixels processed over all iterations (12 per iteration), scaled by 1e3.
    // kIsRate divides it by the elapsed time and kInvert takes the reciprocal, giving time per
    // unit of that count.
    state.counters["ms_per_MP"] =
        benchmark::Counter(static_cast<double>(state.iterations()) / (kW * kH / 1e6) * 1e3,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Registration happens at run time because the benchmarks are made from a table: 9 steps × 2
// layouts gives 18 benchmarks, named like "sepia/rgb16".
void register_all() {
    struct Named {
        const char* name;
        Step step;
    };
    // Steps that need a parameter are wrapped in lambdas that fix it, such as crop to 16:9 or pad
    // by 40. Steps without one are stored as plain function names.
    const Named steps[] = {
        {"crop_16_9", [](Image i) { return adjust::crop_to_aspect_ratio(std::move(i), 16, 9); }},
        {"trim", adjust::trim_border},
        {"brightness", [](Image i) { return adjust::brighten(std::move(i), 20); }},
        {"contrast", [](Image i) { return adjust::adjust_contrast(std::move(i), 30); }},
        {"saturation", [](Image i) { return adjust::saturate(std::move(i), 40); }},
        {"grayscale", adjust::grayscale},
        {"sepia", adjust::sepia},
        {"sharpen", adjust::sharpen},
        {"padding_40", [](Image i) { return adjust::pad(std::move(i), 40); }},
    };
    for (PixelLayout layout : {PixelLayout::Rgba8, PixelLayout::Rgb16})
        for (const auto& s : steps) {
            const std::string name =
                std::string(s.name) + (layout == PixelLayout::Rgba8 ? "/rgba8" : "/rgb16");
            // The lambda captures a copy of the std::function, so the registered benchmark does
            // not depend on the local steps array, which ends with this function.
            benchmark::RegisterBenchmark(
                name.c_str(),
                [layout, step = s.step](benchmark::State& st) { run(st, layout, step); })
                ->Unit(benchmark::kMillisecond)
                ->Iterations(8)
                ->UseRealTime();
        }
}

}  // namespace
}  // namespace zintavel

int main(int argc, char** argv) {
    // Flags such as filters are parsed first. The benchmarks registered at run time must exist
    // before RunSpecifiedBenchmarks selects among them.
    benchmark::Initialize(&argc, argv);
    zintavel::register_all();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
