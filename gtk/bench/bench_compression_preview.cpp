// The compression preview of a 24-megapixel JPEG: the first preview of an
// image (decode with shrink-on-load, reduce, lossless reference, encode), a
// new quality on the kept source (encode and decode for display only), and
// one redraw of the split view while the divider is dragged.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "image/codecs/codecs.hpp"
#include "preview/compression_render.hpp"
#include "preview/compression_view.hpp"

namespace {

namespace fs = std::filesystem;
using namespace zintavel;
using namespace zintavel::gtk;
using namespace zintavel::gtk::preview;

// Smooth shading, texture, hard edges and mild sensor-like noise.
Image photo(uint32_t w, uint32_t h) {
    auto img = *Image::allocate(w, h, PixelLayout::Rgb8);
    uint32_t seed = 7;
    for (uint32_t y = 0; y < h; ++y) {
        uint8_t* row = img.row(y);
        for (uint32_t x = 0; x < w; ++x) {
            const double fx = double(x) / w, fy = double(y) / h;
            double r =
                120 + 80 * std::sin(fx * 7 + fy * 3) + 25 * std::sin(x * 0.05) * std::cos(y * 0.07);
            double g = 110 + 70 * std::sin(fy * 5 - fx * 2) + 20 * std::sin(fx * 170);
            double b = 100 + 60 * std::cos(fx * 4 + fy * 6);
            if ((x / 300 + y / 200) % 4 == 0) r *= 0.6, g *= 0.8;
            seed = seed * 1664525u + 1013904223u;
            const double n = double((seed >> 24) % 5) - 2;
            row[3 * x] = uint8_t(std::clamp(r + n, 0.0, 255.0));
            row[3 * x + 1] = uint8_t(std::clamp(g + n, 0.0, 255.0));
            row[3 * x + 2] = uint8_t(std::clamp(b + n, 0.0, 255.0));
        }
    }
    return img;
}

// A 6000 x 4000 baseline JPEG, as cameras write them, made once per run.
const fs::path& photo_24mp() {
    static const fs::path path = [] {
        fs::path p = fs::temp_directory_path() /
                     ("zintavel-bench-24mp-" + std::to_string(::getpid()) + ".jpg");
        codecs::JpegSettings settings;
        settings.quality = 92;
        settings.progressive = false;
        auto bytes = codecs::encode_jpeg(photo(6000, 4000), settings);
        if (bytes) std::ofstream(p, std::ios::binary) << *bytes;
        return p;
    }();
    return path;
}

void BM_FirstPreview24MP(benchmark::State& state) {
    const fs::path& path = photo_24mp();
    for (auto _ : state) {
        CompressionSourceCache cache;  // cold: the image is read anew
        auto result = generate_preview({path, ImageFormat::Jpeg, 85}, cache);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_FirstPreview24MP)->Unit(benchmark::kMillisecond)->UseRealTime();

// Only the encode reruns: the preview-sized source is kept per image.
void BM_NewQuality24MP(benchmark::State& state) {
    const auto format = ImageFormat(static_cast<ImageFormat::Value>(state.range(0)));
    CompressionSourceCache cache;
    (void)cache.get(photo_24mp());
    uint8_t quality = format == ImageFormat::Png ? 3 : 60;
    for (auto _ : state) {
        PreviewRequest request{photo_24mp(), format, quality};
        auto result = generate_preview(request, cache);
        benchmark::DoNotOptimize(result);
        quality = format == ImageFormat::Png ? uint8_t(quality % 6 + 1) : uint8_t(quality % 90 + 5);
    }
    state.SetLabel(preview_label(format, quality));
}
BENCHMARK(BM_NewQuality24MP)
    ->Arg(int(ImageFormat::Jpeg))
    ->Arg(int(ImageFormat::Png))
    ->Arg(int(ImageFormat::WebP))
    ->Arg(int(ImageFormat::Avif))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// One frame of a divider drag on a 900 x 400 view, the 800 x 533 renderings kept.
void BM_DividerRedraw(benchmark::State& state) {
    CompressionSourceCache cache;
    auto result = generate_preview({photo_24mp(), ImageFormat::Jpeg, 60}, cache);
    const auto& ok = std::get<PreviewSuccess>(result);
    SplitViewState view;
    view.before = ok.before;
    view.after = ok.after;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 900, 400);
    cairo_t* cr = cairo_create(surface);
    double position = 0.05;
    for (auto _ : state) {
        view.divider_position = position;
        draw_split_view(cr, 900, 400, view);
        cairo_surface_flush(surface);
        position = position >= 0.95 ? 0.05 : position + 0.01;
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}
BENCHMARK(BM_DividerRedraw)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::error_code ec;
    fs::remove(photo_24mp(), ec);
    return 0;
}
