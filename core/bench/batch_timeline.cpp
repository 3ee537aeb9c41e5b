// Per-image step times of a resize-and-encode batch, for studying how the
// pool lays images over cores. Each JPEG of a folder is decoded (scaled on
// load as the batch does), resampled to a width and encoded; each step's
// CPU time (the encoder's own threads included) is printed with what the
// batch predicts from the header, as tab-separated lines. CPU time rather
// than wall time, so the figures hold on a loaded machine.
//
// From those times the pool is then simulated on WORKERS cores with the
// batch's own order and encoder threads (cores shared out evenly among the
// threads that want them, an AV1 encoder able to use all of its threads):
// the simulated wall time, the cores kept busy, and when each image ran.
//
// First of all, the same batch runs through the executor itself, a few
// times, on every processor: its wall time and the process's CPU time over
// the batch alone, from the first image to the last, without the process's
// own start and end (loading libraries, the history file, exit) that a
// command-line run adds. The first run meets fresh memory, as a new process
// does.
//
//   batch_timeline FOLDER [WIDTH] [avif|webp] [QUALITY] [SPEED] [THREADS] [WORKERS]
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <numeric>
#include <string>
#include <vector>

#include "engine/batch_schedule.hpp"
#include "engine/executor.hpp"
#include "image/codecs/codecs.hpp"
#include "image/loader.hpp"
#include "operations/resize.hpp"

namespace {

using namespace zintavel;

double cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

struct Step {
    std::string name;
    uint64_t predicted = 0;
    double before_encode_ms = 0;  // decode and resample, one thread
    double encode_ms = 0;
};

struct Run {
    double start = 0, end = 0;
    uint32_t threads = 1;
};

struct Simulated {
    double wall_ms = 0;
    double busy_core_ms = 0;
    std::vector<Run> runs;
};

// Workers take images in `order`; an image's decode and resample run on one
// thread, its encode on the threads the pool gives it when it starts.
Simulated simulate(const std::vector<Step>& steps, const std::vector<size_t>& order, size_t workers,
                   bool threaded_encoder) {
    struct Worker {
        size_t image = SIZE_MAX;
        bool encoding = false;
        double left_ms = 0;
        double threads = 1;
    };
    Simulated sim;
    sim.runs.resize(steps.size());
    std::vector<Worker> pool(workers);
    size_t next = 0;
    double now = 0;
    const auto take = [&](Worker& w) {
        w = Worker{};
        if (next == order.size()) return;
        w.image = order[next++];
        w.left_ms = steps[w.image].before_encode_ms;
        sim.runs[w.image].start = now;
    };
    for (Worker& w : pool)
        take(w);
    constexpr double kStepMs = 1;
    for (;;) {
        size_t running = 0;
        double wanted = 0;
        for (const Worker& w : pool)
            if (w.image != SIZE_MAX) ++running, wanted += w.threads;
        if (running == 0) break;
        // Every thread that wants a core gets an equal share of them.
        const double share = std::min(1.0, static_cast<double>(workers) / wanted);
        now += kStepMs;
        for (Worker& w : pool) {
            if (w.image == SIZE_MAX) continue;
            w.left_ms -= w.threads * share * kStepMs;
            sim.busy_core_ms += w.threads * share * kStepMs;
            if (w.left_ms > 0) continue;
            if (!w.encoding) {
                const uint32_t threads =
                    threaded_encoder ? std::max(2u, encoder_threads(PoolLoad{
                                                        workers, order.size() - next, running, 0}))
                                     : 1;
                w.encoding = true;
                w.threads = threads;
                w.left_ms += steps[w.image].encode_ms;
                sim.runs[w.image].threads = threads;
            } else {
                sim.runs[w.image].end = now;
                take(w);
            }
        }
    }
    sim.wall_ms = now;
    return sim;
}

// The batch through the executor: every file to `format` in a fresh folder.
void time_real_batch(ProcessingJob job, const std::vector<std::filesystem::path>& files,
                     ImageFormat format, int quality, int speed) {
    for (const auto& path : files)
        job.sources.push_back(ImageSource::from_path(path));
    job.convert = ConvertConfig::SingleFormat{format};
    CompressConfig::Custom custom;
    (format == ImageFormat::Avif ? custom.avif_quality : custom.webp_quality) =
        static_cast<float>(quality);
    job.compress = CompressConfig(custom);
    job.avif_speed = static_cast<uint8_t>(speed);
    std::string scratch = (std::filesystem::temp_directory_path() / "batch_timeline.XXXXXX");
    if (!mkdtemp(scratch.data())) return;
    for (int run = 1; run <= 3; ++run) {
        job.output_dir = std::filesystem::path(scratch) / std::to_string(run);
        const PipelineExecutor executor;
        const double cpu0 = cpu_ms();
        const auto wall0 = std::chrono::steady_clock::now();
        const auto result = executor.execute(job, nullptr);
        const double wall =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall0)
                .count();
        const double cpu = cpu_ms() - cpu0;
        if (!result || result->failed > 0) {
            std::fprintf(stderr, "the batch failed\n");
            break;
        }
        std::printf("# executor run %d: %zu images, wall %.0f ms, CPU %.0f ms, cores busy %.2f\n",
                    run, result->succeeded, wall, cpu, cpu / wall);
    }
    std::error_code ec;
    std::filesystem::remove_all(scratch, ec);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr,
                     "usage: %s FOLDER [WIDTH] [avif|webp] [QUALITY] [SPEED] [THREADS] "
                     "[WORKERS]\n",
                     argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    const uint32_t width = argc > 2 ? static_cast<uint32_t>(std::stoul(argv[2])) : 1200;
    const bool avif = argc <= 3 || std::string(argv[3]) == "avif";
    const int quality = argc > 4 ? std::stoi(argv[4]) : (avif ? 63 : 85);
    const int speed = argc > 5 ? std::stoi(argv[5]) : 6;
    const int threads = argc > 6 ? std::stoi(argv[6]) : 1;
    const size_t workers = argc > 7 ? std::stoul(argv[7]) : 8;
    const ImageFormat format = avif ? ImageFormat::Avif : ImageFormat::WebP;

    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".jpg") files.push_back(entry.path());
    std::ranges::sort(files);

    ProcessingJob job;
    job.resize = ResizeConfig::ByWidth{width};
    job.resize_algorithm = ResizeAlgorithm::Lanczos3;
    time_real_batch(job, files, format, quality, speed);
    std::fflush(stdout);

    const ImageLoader loader;
    std::vector<Step> steps;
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
        auto resized = resize_image_with_algorithm(
            std::move(decoded->image), ResizeConfig::Exact{target}, job.resize_algorithm);
        if (!resized) return 1;
        const double t2 = cpu_ms();
        const auto wall = std::chrono::steady_clock::now();
        Result<std::string> bytes =
            avif ? codecs::encode_avif(*resized, {quality, speed, threads, {}, {}, {}})
                 : codecs::encode_webp(*resized, {static_cast<float>(quality), {}});
        if (!bytes) return 1;
        const double t3 = cpu_ms();
        const double encode_wall =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall)
                .count();
        const uint64_t predicted = predicted_work(job, ImageFormat::Jpeg, full, file_bytes, format);
        std::printf("%s\t%llu\t%u\t%u\t%u\t%u\t%u\t%u\t%llu\t%.1f\t%.1f\t%.1f\t%.1f\t%zu\n",
                    path.filename().c_str(), static_cast<unsigned long long>(file_bytes),
                    full.width, full.height, dec.width, dec.height, target.width, target.height,
                    static_cast<unsigned long long>(predicted), t1 - t0, t2 - t1, t3 - t2,
                    encode_wall, bytes->size());
        std::fflush(stdout);
        steps.push_back({path.filename().native(), predicted, t2 - t0, t3 - t2});
    }
    if (steps.empty()) return 0;

    double total = 0;
    for (const Step& s : steps)
        total += s.before_encode_ms + s.encode_ms;
    std::vector<uint64_t> costs;
    for (const Step& s : steps)
        costs.push_back(s.predicted);
    std::vector<size_t> names(steps.size());
    std::iota(names.begin(), names.end(), size_t{0});
    const std::vector<size_t> ordered = largest_first(costs);
    std::printf(
        "# simulated on %zu cores: every step's CPU time %.0f ms, %.0f ms if spread evenly\n",
        workers, total, total / static_cast<double>(workers));
    const Simulated batch = simulate(steps, ordered, workers, avif);
    for (const auto& [label, sim] :
         {std::pair{"batch order and threads", batch},
          std::pair{"user order, one thread", simulate(steps, names, workers, false)},
          std::pair{"batch order, one thread", simulate(steps, ordered, workers, false)}})
        std::printf("# %-24s wall %6.0f ms, cores busy %.2f\n", label, sim.wall_ms,
                    sim.busy_core_ms / sim.wall_ms);
    std::printf("# batch order: image, start, end (ms), encoder threads\n");
    for (size_t i : ordered)
        std::printf("#   %-40s %6.0f %6.0f %2u\n", steps[i].name.c_str(), batch.runs[i].start,
                    batch.runs[i].end, batch.runs[i].threads);
    return 0;
}
