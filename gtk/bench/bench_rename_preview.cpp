// The Rename page's names for 5,000 files, as its worker makes them on each
// keystroke: simple rules with a find pattern, and an EXIF template from the
// kept values.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "state/forms/rename_preview.hpp"
#include "state/job/batch_job.hpp"

namespace {

namespace fs = std::filesystem;
using namespace zintavel;
using namespace zintavel::gtk;

// Builds 5000 paths in a directory whose name contains a space. Each fourth file (i % 4 == 3) is a
// .png and the rest are .JPG. When a cache is given, every file gets the same facts entry. The job
// is built from the first file alone.
RenamePreviewInput five_thousand(const JobConfig& config, FileFactsCache* exif) {
    RenamePreviewInput in;
    for (int i = 0; i < 5000; ++i) {
        in.files.push_back(fs::path("/home/user/Pictures/day one") /
                           ("IMG " + std::to_string(i) + (i % 4 == 3 ? ".png" : ".JPG")));
        if (exif) (*exif)[in.files.back()] = {{"2024-03-15", "Cam_5"}, Dimensions{4000, 3000}, {}};
    }
    in.rename = rename_config_of(config);
    in.job = build_processing_job({in.files.front()}, std::nullopt, config);
    in.show_all = true;
    return in;
}

// Combines a prefix, a find pattern with one capture group that the replacement uses as $1, and
// title case, all applied to every name.
void BM_SimpleRules(benchmark::State& state) {
    JobConfig config;
    config.rename_prefix = "trip_";
    config.rename_find = "IMG (\\d+)";
    config.rename_replace = "photo-$1";
    config.rename_case = CaseMode::Title;
    FileFactsCache exif;
    const RenamePreviewInput in = five_thousand(config, &exif);
    for (auto _ : state)
        benchmark::DoNotOptimize(compute_rename_preview(in, exif));
}
BENCHMARK(BM_SimpleRules)->Unit(benchmark::kMillisecond);

// The template reads the cached facts for each file and adds a 4-wide counter.
void BM_ExifTemplate(benchmark::State& state) {
    JobConfig config;
    config.rename_template = "{exif_date}_{camera}_{name}_{counter:4}";
    FileFactsCache exif;
    const RenamePreviewInput in = five_thousand(config, &exif);
    for (auto _ : state)
        benchmark::DoNotOptimize(compute_rename_preview(in, exif));
}
BENCHMARK(BM_ExifTemplate)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
