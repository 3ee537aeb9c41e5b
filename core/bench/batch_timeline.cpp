// Per-image step times of a resize-and-encode batch, for studying how the
// pool lays images over cores: each JPEG of a folder is decoded (scaled on
// load as the batch does), resampled to a width and encoded, one thread,
// and each step's CPU time (and the encode's wall time) is printed with what the batch predicts from
// the header, as tab-separated lines. CPU time rather than wall time, so
// figures hold on a loaded machine; THREADS sets the AV1 encoder's threads.
//
//   batch_timeline FOLDER [WIDTH] [avif|webp] [QUALITY] [SPEED] [THREADS]
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/batch_schedule.hpp"
#include "image/codecs/codecs.hpp"
#include "image/loader.hpp"
#include "operations/resize.hpp"

namespace {

using namespace zintavel;

// The process's CPU time: an encoder's own threads count too.
double cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FOLDER [WIDTH] [avif|webp] [QUALITY] [SPEED] [THREADS]\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    const uint32_t width = argc > 2 ? static_cast<uint32_t>(std::stoul(argv[2])) : 1200;
    const bool avif = argc <= 3 || std::string(argv[3]) == "avif";
    const int quality = argc > 4 ? std::stoi(argv[4]) : (avif ? 63 : 85);
    const int speed = argc > 5 ? std::stoi(argv[5]) : 6;
    const int threads = argc > 6 ? std::stoi(argv[6]) : 1;
    const ImageFormat format = avif ? ImageFormat::Avif : ImageFormat::WebP;

    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".jpg") files.push_back(entry.path());
    std::ranges::sort(files);

    ProcessingJob job;
    job.resize = ResizeConfig::ByWidth{width};
    job.resize_algorithm = ResizeAlgorithm::Lanczos3;
    const ImageLoader loader;
    std::printf(
        "name\tfile_bytes\tfull_w\tfull_h\tdec_w\tdec_h\tout_w\tout_h\tpredicted\tdecode_ms\t"
        "resize_ms\tencode_ms\tencode_wall_ms\tout_bytes\n");
    for (const auto& path : files) {
        const uint64_t file_bytes = std::filesystem::file_size(path);
        const double t0 = cpu_ms();
        auto decoded = loader.load_scaled(path, shrink_limit(job, false));
        if (!decoded) {
            std::fprintf(stderr, "%s: %s\n", path.c_str(), decoded.error().message().c_str());
            continue;
        }
        const double t1 = cpu_ms();
        const Dimensions full = decoded->full;
        const Dimensions dec{decoded->image.width(), decoded->image.height()};
        const Dimensions target = job.resize->target_for(full.width, full.height);
        auto resized = resize_image_with_algorithm(std::move(decoded->image),
                                                   ResizeConfig::Exact{target}, job.resize_algorithm);
        if (!resized) return 1;
        const double t2 = cpu_ms();
        const auto wall = std::chrono::steady_clock::now();
        Result<std::string> bytes = avif ? codecs::encode_avif(*resized, {quality, speed, threads, {}, {}, {}})
                                         : codecs::encode_webp(*resized, {static_cast<float>(quality), {}});
        if (!bytes) return 1;
        const double t3 = cpu_ms();
        const double encode_wall =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall)
                .count();
        std::printf("%s\t%llu\t%u\t%u\t%u\t%u\t%u\t%u\t%llu\t%.1f\t%.1f\t%.1f\t%.1f\t%zu\n",
                    path.filename().c_str(), static_cast<unsigned long long>(file_bytes),
                    full.width, full.height, dec.width, dec.height, target.width, target.height,
                    static_cast<unsigned long long>(
                        predicted_work(job, ImageFormat::Jpeg, full, file_bytes, format)),
                    t1 - t0, t2 - t1, t3 - t2, encode_wall, bytes->size());
        std::fflush(stdout);
    }
    return 0;
}
