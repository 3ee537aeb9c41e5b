// Decoding speed of a 12-megapixel photograph-like image as JPEG and PNG,
// through the loader (from memory) and, for reference, through the codec
// library alone into a buffer that is already allocated.
#include <benchmark/benchmark.h>
#include <spng.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "image/image.hpp"
#include "image/loader.hpp"

namespace zintavel {
namespace {

// 4000 × 3000 gives 12 megapixels, and every benchmark reports kW × kH pixels per iteration.
constexpr uint32_t kW = 4000, kH = 3000;

// Smooth shading, a few hard edges and fine grain, like a photograph.
Image make_photo() {
    Image img = *Image::allocate(kW, kH, PixelLayout::Rgb8);
    // A fixed seed makes the same image, and so the same JPEG and PNG sizes, on every run.
    uint32_t seed = 12345;
    for (uint32_t y = 0; y < kH; ++y) {
        uint8_t* p = img.row(y);
        for (uint32_t x = 0; x < kW; ++x, p += 3) {
            // A linear congruential step; seed >> 28 keeps the top 4 bits (0..15), and subtracting
            // 8 gives grain in −8..7.
            seed = seed * 1664525u + 1013904223u;
            const int grain = static_cast<int>(seed >> 28) - 8;
            // The horizon sits at kH/3 plus a sawtooth (x/40) % 50. It steps every 40 columns by
            // up to 49 rows, which gives hard, jagged edges between the two regions.
            const bool sky = y < kH / 3 + (x / 40) % 50;
            const int r =
                sky ? 90 + static_cast<int>(y * 60 / kH) : 60 + static_cast<int>(x * 120 / kW);
            const int g = sky ? 140 + static_cast<int>(y * 50 / kH)
                              : 90 + static_cast<int>((x + y) % 400) / 8;
            const int b = sky ? 210 : 40 + static_cast<int>(y * 40 / kH);
            // Clamping stops the grain from wrapping a channel near 0 or 255.
            p[0] = static_cast<uint8_t>(std::clamp(r + grain, 0, 255));
            p[1] = static_cast<uint8_t>(std::clamp(g + grain, 0, 255));
            p[2] = static_cast<uint8_t>(std::clamp(b + grain, 0, 255));
        }
    }
    return img;
}

const Image& photo() {
    // The photo is built once and shared by both encoders.
    static const Image img = make_photo();
    return img;
}

const std::vector<uint8_t>& jpeg_file() {
    static const std::vector<uint8_t> bytes = [] {
        tjhandle tj = tjInitCompress();
        unsigned char* out = nullptr;
        unsigned long size = 0;
        // Pitch 0 means tightly packed rows of kW × 3 bytes. It is encoded at quality 90 with
        // 4:2:0 chroma subsampling, once per process.
        tjCompress2(tj, photo().data(), kW, 0, kH, TJPF_RGB, &out, &size, TJSAMP_420, 90, 0);
        // The vector takes a copy, so the turbojpeg-allocated buffer can be released with tjFree
        // before the handle is destroyed.
        std::vector<uint8_t> v(out, out + size);
        tjFree(out);
        tjDestroy(tj);
        return v;
    }();
    return bytes;
}

const std::vector<uint8_t>& png_file() {
    static const std::vector<uint8_t> bytes = [] {
        // The encoder writes into an in-memory buffer rather than a file, as set by
        // SPNG_ENCODE_TO_BUFFER.
        spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
        spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
        spng_ihdr ihdr{};
        ihdr.width = kW;
        ihdr.height = kH;
        // Truecolor at 8 bits matches the Rgb8 layout of the photo, 3 bytes per pixel.
        ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
        ihdr.bit_depth = 8;
        spng_set_ihdr(ctx, &ihdr);
        spng_encode_image(ctx, photo().data(), photo().size_bytes(), SPNG_FMT_PNG,
                          SPNG_ENCODE_FINALIZE);
        size_t size = 0;
        int err = 0;
        auto* out = static_cast<uint8_t*>(spng_get_png_buffer(ctx, &size, &err));
        std::vector<uint8_t> v(out, out + size);
        // The buffer returned by spng_get_png_buffer is released with std::free after being copied
        // into the vector.
        std::free(out);
        spng_ctx_free(ctx);
        return v;
    }();
    return bytes;
}

void decode_loop(benchmark::State& state, const std::vector<uint8_t>& file, ImageFormat format) {
    const ImageLoader loader;
    // Two untimed decodes warm caches and the allocator before measuring.
    for (int i = 0; i < 2; ++i)
        (void)loader.decode(file, format, "warm-up");
    for (auto _ : state) {
        auto img = loader.decode(file, format, "bench");
        // A failed decode marks the run with the loader's error message instead of reporting a
        // time.
        if (!img) state.SkipWithError(img.error().message().c_str());
        benchmark::DoNotOptimize(img);
    }
    // Items are pixels, so the items-per-second figure reads as pixels decoded per second.
    state.SetItemsProcessed(state.iterations() * kW * kH);
    // Shows the compressed input size in megabytes (1e6 bytes), to put the speed in context of the
    // file.
    state.counters["file_MB"] = static_cast<double>(file.size()) / 1e6;
}

void BM_LoaderJpeg(benchmark::State& state) {
    decode_loop(state, jpeg_file(), ImageFormat::Jpeg);
}
void BM_LoaderPng(benchmark::State& state) {
    decode_loop(state, png_file(), ImageFormat::Png);
}

// The library alone, decoding into one reused buffer: the floor.
void BM_TurboJpegIntoBuffer(benchmark::State& state) {
    const auto& file = jpeg_file();
    // kW is cast to size_t before multiplying, and the buffer is allocated once outside the loop,
    // so only decoding is timed.
    std::vector<uint8_t> out(static_cast<size_t>(kW) * kH * 3, 0);
    // One decompressor handle is reused across all iterations and destroyed after the loop.
    tjhandle tj = tjInitDecompress();
    for (auto _ : state) {
        if (tjDecompress2(tj, file.data(), file.size(), out.data(), kW, 0, kH, TJPF_RGB, 0) != 0)
            state.SkipWithError(tjGetErrorStr2(tj));
        benchmark::DoNotOptimize(out.data());
    }
    tjDestroy(tj);
    state.SetItemsProcessed(state.iterations() * kW * kH);
}

void BM_SpngIntoBuffer(benchmark::State& state) {
    const auto& file = png_file();
    std::vector<uint8_t> out(static_cast<size_t>(kW) * kH * 3, 0);
    for (auto _ : state) {
        // A context is created and freed inside the timed loop, so its setup is part of each
        // measured decode.
        spng_ctx* ctx = spng_ctx_new(0);
        spng_set_png_buffer(ctx, file.data(), file.size());
        // SPNG_FMT_RGB8 asks for 8-bit RGB, matching the 3-byte-per-pixel buffer sized above.
        if (spng_decode_image(ctx, out.data(), out.size(), SPNG_FMT_RGB8, 0) != 0)
            state.SkipWithError("spng");
        spng_ctx_free(ctx);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kW * kH);
}

// Each loader benchmark is registered next to its library-only counterpart, so the gap between
// them is easy to read.
BENCHMARK(BM_LoaderJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TurboJpegIntoBuffer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoaderPng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpngIntoBuffer)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zintavel

BENCHMARK_MAIN();
