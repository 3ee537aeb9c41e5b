// Scores lossy outputs against lossless references for the batch benchmark:
//   compare_quality REFERENCE_FOLDER TEST_FOLDER [THREADS]
// Files are paired by name without extension; both folders must hold the
// same names and each pair the same size. Prints one line:
//   pairs=N ssim=MEAN psnr=MEAN_DB bytes=TOTAL_TEST_BYTES ssim_r=MEAN ssim_g=MEAN ssim_b=MEAN
// ssim and psnr are computed on BT.601 luma of 8-bit RGB (alpha ignored),
// ssim_r/g/b on each channel alone: chroma loss shows only there.
// SSIM: Wang et al.'s 11x11 Gaussian window (sigma 1.5), K1 0.01, K2 0.03,
// L 255, over the window positions inside the image, no downscaling. PSNR is
// per image, capped at 100 dB (identical images), then averaged.
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "image/loader.hpp"

namespace {

namespace fs = std::filesystem;
using namespace zintavel;

// One plane of samples: luma or a single colour channel.
struct Plane {
    int w = 0, h = 0;
    std::vector<float> y;
};

// Luma, red, green, blue.
using Planes = std::array<Plane, 4>;

Planes planes_of(const uint8_t* rgb, int w, int h, size_t stride) {
    Planes out;
    for (Plane& p : out)
        p = Plane{w, h, std::vector<float>(static_cast<size_t>(w) * h)};
    for (int r = 0; r < h; ++r) {
        const uint8_t* p = rgb + r * stride;
        for (int x = 0; x < w; ++x, p += 3) {
            const size_t i = static_cast<size_t>(r) * w + x;
            out[0].y[i] = 0.299f * p[0] + 0.587f * p[1] + 0.114f * p[2];
            for (int c = 0; c < 3; ++c)
                out[1 + c].y[i] = p[c];
        }
    }
    return out;
}

bool load_planes(const fs::path& path, Planes& out, std::string& error) {
    auto img = ImageLoader().load_pixels(path);
    if (!img) {
        error = img.error().message();
        return false;
    }
    auto rgb = img->to_rgb8();
    if (!rgb) {
        error = path.string() + ": out of memory";
        return false;
    }
    out = planes_of(rgb->data(), static_cast<int>(rgb->width()), static_cast<int>(rgb->height()),
                    rgb->stride());
    return true;
}

constexpr int kWin = 11;

// Mean SSIM: the five local moments (x, y, x^2, y^2, xy) filtered
// horizontally into planes, then vertically one output row at a time; the
// loops run along rows so they vectorise.
double ssim(const Plane& a, const Plane& b) {
    double g[kWin];
    double gsum = 0;
    for (int i = 0; i < kWin; ++i)
        gsum += g[i] = std::exp(-(i - 5) * (i - 5) / (2 * 1.5 * 1.5));
    for (double& v : g)
        v /= gsum;
    const size_t w = a.w, ow = a.w - kWin + 1;
    if (a.w < kWin || a.h < kWin) return 1.0;  // no full window fits
    const size_t plane = ow * a.h;
    // Reused between images: touching fresh memory costs more than the filter.
    thread_local std::vector<double> m;
    m.assign(5 * plane, 0.0);
    std::vector<double> in(5 * w);
    for (size_t r = 0; r < static_cast<size_t>(a.h); ++r) {
        const float* x = &a.y[r * w];
        const float* y = &b.y[r * w];
        for (size_t c = 0; c < w; ++c) {
            in[c] = x[c];
            in[w + c] = y[c];
            in[2 * w + c] = x[c] * x[c];
            in[3 * w + c] = y[c] * y[c];
            in[4 * w + c] = x[c] * y[c];
        }
        for (size_t q = 0; q < 5; ++q) {
            double* out = &m[q * plane + r * ow];
            for (int k = 0; k < kWin; ++k)
                for (size_t c = 0; c < ow; ++c)
                    out[c] += g[k] * in[q * w + c + k];
        }
    }
    const double c1 = (0.01 * 255) * (0.01 * 255), c2 = (0.03 * 255) * (0.03 * 255);
    const size_t oh = a.h - kWin + 1;
    std::vector<double> s(5 * ow);
    double total = 0;
    for (size_t r = 0; r < oh; ++r) {
        std::fill(s.begin(), s.end(), 0.0);
        for (int k = 0; k < kWin; ++k)
            for (size_t q = 0; q < 5; ++q) {
                const double* src = &m[q * plane + (r + k) * ow];
                double* dst = &s[q * ow];
                for (size_t c = 0; c < ow; ++c)
                    dst[c] += g[k] * src[c];
            }
        double row_total = 0;
        for (size_t c = 0; c < ow; ++c) {
            const double mx = s[c], my = s[ow + c];
            const double vx = s[2 * ow + c] - mx * mx, vy = s[3 * ow + c] - my * my;
            const double cov = s[4 * ow + c] - mx * my;
            row_total +=
                (2 * mx * my + c1) * (2 * cov + c2) / ((mx * mx + my * my + c1) * (vx + vy + c2));
        }
        total += row_total;
    }
    return total / (static_cast<double>(ow) * oh);
}

double psnr(const Plane& a, const Plane& b) {
    double se = 0;
    for (size_t i = 0; i < a.y.size(); ++i)
        se += (a.y[i] - b.y[i]) * (a.y[i] - b.y[i]);
    const double mse = se / a.y.size();
    return mse > 0 ? std::min(100.0, 10 * std::log10(255.0 * 255.0 / mse)) : 100.0;
}

std::map<std::string, fs::path> files_by_stem(const fs::path& folder) {
    std::map<std::string, fs::path> out;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.is_regular_file() && e.path().filename().string()[0] != '.')
            out[e.path().stem().string()] = e.path();
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: compare_quality REFERENCE_FOLDER TEST_FOLDER [THREADS]\n");
        return 2;
    }
    std::map<std::string, fs::path> refs, tests;
    try {
        refs = files_by_stem(argv[1]);
        tests = files_by_stem(argv[2]);
    } catch (const fs::filesystem_error& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    std::vector<std::pair<fs::path, fs::path>> pairs;
    for (const auto& [stem, test] : tests) {
        auto ref = refs.find(stem);
        if (ref == refs.end()) {
            std::fprintf(stderr, "%s: no reference\n", test.c_str());
            return 1;
        }
        pairs.emplace_back(ref->second, test);
    }
    if (pairs.empty() || pairs.size() != refs.size()) {
        std::fprintf(stderr, "%zu references but %zu test images\n", refs.size(), tests.size());
        return 1;
    }

    struct Score {
        std::array<double, 4> ssim{};  // luma, red, green, blue
        double psnr = 0;
        std::string error;
    };
    std::vector<Score> scores(pairs.size());
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t i; (i = next++) < pairs.size();) {
            Planes ref, test;
            Score& s = scores[i];
            if (!load_planes(pairs[i].first, ref, s.error) ||
                !load_planes(pairs[i].second, test, s.error))
                continue;
            if (ref[0].w != test[0].w || ref[0].h != test[0].h) {
                s.error = pairs[i].second.string() + ": " + std::to_string(test[0].w) + "x" +
                          std::to_string(test[0].h) + ", reference " + std::to_string(ref[0].w) +
                          "x" + std::to_string(ref[0].h);
                continue;
            }
            for (size_t p = 0; p < ref.size(); ++p)
                s.ssim[p] = ssim(ref[p], test[p]);
            s.psnr = psnr(ref[0], test[0]);
        }
    };
    const int threads = std::max(1, argc > 3 ? std::atoi(argv[3]) : 4);
    {
        std::vector<std::jthread> pool;
        for (int t = 0; t < threads; ++t)
            pool.emplace_back(work);
    }

    std::array<double, 4> ssim_sum{};
    double psnr_sum = 0;
    uintmax_t bytes = 0;
    for (size_t i = 0; i < pairs.size(); ++i) {
        if (!scores[i].error.empty()) {
            std::fprintf(stderr, "%s\n", scores[i].error.c_str());
            return 1;
        }
        for (size_t p = 0; p < ssim_sum.size(); ++p)
            ssim_sum[p] += scores[i].ssim[p];
        psnr_sum += scores[i].psnr;
        bytes += fs::file_size(pairs[i].second);
    }
    const double n = static_cast<double>(pairs.size());
    std::printf("pairs=%zu ssim=%.6f psnr=%.3f bytes=%ju ssim_r=%.6f ssim_g=%.6f ssim_b=%.6f\n",
                pairs.size(), ssim_sum[0] / n, psnr_sum / n, bytes, ssim_sum[1] / n,
                ssim_sum[2] / n, ssim_sum[3] / n);
    return 0;
}
