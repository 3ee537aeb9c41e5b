// Resampling speed against libvips doing the same premultiplied resize with
// the same kernel, both on one thread (the batch runs one image per core).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>

#include "image/image.hpp"
#include "operations/resample.hpp"

#ifdef ZINTAVEL_HAVE_VIPS
#include <vips/vips.h>
#endif

namespace zintavel {
namespace {

// A photo-like RGBA test card: smooth gradients, fine detail and a band of
// partial and zero alpha.
Image make_card(uint32_t w, uint32_t h) {
    Image img = *Image::allocate(w, h, PixelLayout::Rgba8);
    for (uint32_t y = 0; y < h; ++y) {
        uint8_t* p = img.row(y);
        for (uint32_t x = 0; x < w; ++x, p += 4) {
            p[0] = static_cast<uint8_t>(x * 255 / w);
            p[1] = static_cast<uint8_t>(y * 255 / h);
            p[2] = static_cast<uint8_t>((x ^ y) * 37);
            // The top third is opaque. Below it, (x/7 + y/5) × 13 wraps modulo 256, producing
            // partial alpha and some fully transparent pixels.
            p[3] = y < h / 3 ? 255 : static_cast<uint8_t>((x / 7 + y / 5) * 13);
        }
    }
    return img;
}

const Image& large() {
    static const Image img = make_card(4000, 3000);
    return img;
}
const Image& medium() {
    static const Image img = make_card(1200, 900);
    return img;
}

struct Case {
    // The source is reached through a function, so each image is built only when a case that needs
    // it first runs.
    const Image& (*src)();
    uint32_t w, h;
};
// Case 0 reduces 4000 × 3000 to 1200 × 900 (about 3.33×). Case 1 enlarges 1200 × 900 to 2400 ×
// 1800 (2×).
const Case kCases[] = {{large, 1200, 900}, {medium, 2400, 1800}};

void BM_Zintavel(benchmark::State& state) {
    const Case& c = kCases[state.range(0)];
    // range(1) is cast straight to resample::Kernel. vips_kernel maps the same 0, 1 and 2, so both
    // sides use matching kernels only if the enum follows that order.
    const auto kernel = static_cast<resample::Kernel>(state.range(1));
    const Image& src = c.src();
    for (auto _ : state) {
        auto out = resample::convolve(src, c.w, c.h, kernel);
        if (!out) state.SkipWithError(out.error().message().c_str());
        benchmark::DoNotOptimize(out);
    }
    // Items are source pixels, so downscale and enlarge cases report different pixel counts.
    state.SetItemsProcessed(state.iterations() * src.width() * src.height());
}

void BM_ZintavelNearest(benchmark::State& state) {
    const Case& c = kCases[state.range(0)];
    const Image& src = c.src();
    for (auto _ : state) {
        auto out = resample::nearest(src, c.w, c.h);
        benchmark::DoNotOptimize(out);
    }
}

// 2 cases × 3 kernels gives 6 argument pairs. The same function configures both BM_Zintavel and
// BM_Vips, so their runs line up.
void kernel_args(benchmark::internal::Benchmark* b) {
    b->ArgNames({"case", "kernel"});
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < 3; ++k)
            b->Args({c, k});
    b->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.3)->UseRealTime();
}

BENCHMARK(BM_Zintavel)->Apply(kernel_args);
BENCHMARK(BM_ZintavelNearest)
    ->ArgName("case")
    ->DenseRange(0, 1)
    ->Unit(benchmark::kMillisecond)
    ->MinWarmUpTime(0.3);

#ifdef ZINTAVEL_HAVE_VIPS
VipsKernel vips_kernel(int k) {
    switch (k) {
        case 0:
            return VIPS_KERNEL_LANCZOS3;
        case 1:
            return VIPS_KERNEL_CUBIC;  // Catmull-Rom in libvips
        default:
            return VIPS_KERNEL_LINEAR;
    }
}

// premultiply -> reduce (or enlarge) -> unpremultiply -> 8 bits, to memory.
bool vips_run(const Image& src, const Case& c, int k) {
    VipsImage* in = vips_image_new_from_memory(src.data(), src.size_bytes(), src.width(),
                                               src.height(), 4, VIPS_FORMAT_UCHAR);
    VipsImage *pre = nullptr, *sized = nullptr, *un = nullptr, *out = nullptr;
    // vips functions return 0 on success, hence the negations throughout.
    bool ok = in && !vips_premultiply(in, &pre, nullptr);
    // Case 0 gives hs = vs ≈ 3.33, which takes the reduce branch. Case 1 gives 0.5, which enlarges
    // by a scale of 2. Only hs selects the branch.
    const double hs = double(src.width()) / c.w, vs = double(src.height()) / c.h;
    if (ok && hs >= 1.0)
        ok = !vips_reduce(pre, &sized, hs, vs, "kernel", vips_kernel(k), nullptr);
    else if (ok)
        // libvips cannot enlarge with a kernel; vips_resize enlarges with its
        // interpolator (bilinear for linear, bicubic otherwise).
        ok = !vips_resize(pre, &sized, 1.0 / hs, "vscale", 1.0 / vs, "kernel", vips_kernel(k),
                          nullptr);
    // Short-circuiting runs each stage only if every earlier one succeeded, leaving later images
    // null otherwise.
    ok = ok && !vips_unpremultiply(sized, &un, nullptr) && !vips_cast_uchar(un, &out, nullptr);
    size_t size = 0;
    void* mem = ok ? vips_image_write_to_memory(out, &size) : nullptr;
    // The written image must be exactly w × h × 4 bytes, for example 1200 × 900 × 4 = 4,320,000.
    ok = mem && size == size_t{c.w} * c.h * 4;
    g_free(mem);
    // Every image that was created is unreferenced, whether or not the chain succeeded.
    for (VipsImage* i : {in, pre, sized, un, out})
        if (i) g_object_unref(i);
    return ok;
}

void BM_Vips(benchmark::State& state) {
    // Start-up runs once per process. Caching is turned off so each iteration really recomputes,
    // and concurrency is set to 1 to match the single-threaded resampler.
    static const bool started = [] {
        if (VIPS_INIT("bench_resize")) return false;
        vips_cache_set_max(0);
        vips_concurrency_set(1);
        return true;
    }();
    if (!started) {
        state.SkipWithError("libvips did not start");
        return;
    }
    const Case& c = kCases[state.range(0)];
    const Image& src = c.src();
    for (auto _ : state)
        if (!vips_run(src, c, static_cast<int>(state.range(1))))
            state.SkipWithError(vips_error_buffer());
    state.SetItemsProcessed(state.iterations() * src.width() * src.height());
}
BENCHMARK(BM_Vips)->Apply(kernel_args);
#endif

}  // namespace
}  // namespace zintavel

BENCHMARK_MAIN();
