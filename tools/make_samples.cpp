// Writes photo-like sample images (smooth gradients, shapes and fine noise)
// for demonstrations and benchmarks: make_samples FOLDER [COUNT] [MEGAPIXELS]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "image/encoder.hpp"
#include "image/image.hpp"

namespace {

using namespace zintavel;

// The same seed gives the same image, because both the Mersenne Twister and the pixel noise start
// only from it; allocation failure ends the process with status 1.
Image photo_like(uint32_t w, uint32_t h, unsigned seed) {
    auto img = Image::allocate(w, h, PixelLayout::Rgb8);
    if (!img) std::exit(1);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    // The disc's radius is 0.2 to 0.5 of the shorter side; inside it red rises by 0.35 and green
    // and blue fall by 0.175.
    const float cx = u(rng) * w, cy = u(rng) * h, r = (0.2f + 0.3f * u(rng)) * std::min(w, h);
    const float hue = u(rng) * 6.28f;
    // This 32-bit linear congruential generator wraps modulo 2^32; its top byte gives grain within
    // ±0.03.
    uint32_t noise = seed * 2654435761u;
    for (uint32_t y = 0; y < h; ++y) {
        uint8_t* row = img->row(y);
        const float fy = static_cast<float>(y) / h;
        for (uint32_t x = 0; x < w; ++x) {
            const float fx = static_cast<float>(x) / w;
            const float d = std::hypot(x - cx, y - cy);
            const float disc = d < r ? 0.35f : 0.0f;
            noise = noise * 1664525u + 1013904223u;
            const float grain = ((noise >> 24) / 255.0f - 0.5f) * 0.06f;
            for (int c = 0; c < 3; ++c) {
                const float base =
                    0.5f + 0.35f * std::sin(hue + fx * 3.0f + c * 2.1f) * std::cos(fy * 2.0f + c);
                const float v =
                    std::clamp(base + disc * (c == 0 ? 1.0f : -0.5f) + grain, 0.0f, 1.0f);
                // The value is clamped to 0..1 before scaling, so it always fits in a byte.
                row[x * 3 + c] = static_cast<uint8_t>(v * 255.0f);
            }
        }
    }
    return std::move(*img);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: make_samples FOLDER [COUNT] [MEGAPIXELS]\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    const int count = argc > 2 ? std::atoi(argv[2]) : 8;
    const double mp = argc > 3 ? std::atof(argv[3]) : 2.0;
    std::filesystem::create_directories(folder);
    for (int i = 0; i < count; ++i) {
        // Landscape and portrait shapes around the requested size.
        const double area = mp * 1e6 * (0.75 + 0.5 * (i % 3) / 2.0);
        const double aspect = (i % 4 == 3) ? 2.0 / 3.0 : 3.0 / 2.0;
        // For example, an area of 2e6 at 3:2 gives w 1732 and h 1154.
        const auto w = static_cast<uint32_t>(std::sqrt(area * aspect));
        const auto h = static_cast<uint32_t>(area / w);
        // Every fifth image is a PNG, passed 1 instead of JPEG's 92.
        const bool png = i % 5 == 4;
        const auto format = png ? ImageFormat::Png : ImageFormat::Jpeg;
        char name[64];
        std::snprintf(name, sizeof name, "sample_%03d.%s", i + 1, png ? "png" : "jpg");
        auto written = OutputEncoder().encode_to_file(photo_like(w, h, 1000 + i), folder / name,
                                                      format, png ? 1 : 92);
        // The first failed write ends the run; files already written stay.
        if (!written) {
            std::fprintf(stderr, "%s\n", written.error().message().c_str());
            return 1;
        }
    }
    return 0;
}
