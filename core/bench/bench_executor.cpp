// What the batch loop itself costs per image: a job whose images end at once
// (each source is missing, so the task is one failed open and its error
// text), one by one and on a pool, with a progress callback.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "engine/executor.hpp"

namespace {

using namespace zintavel;

ProcessingJob missing_sources(size_t count) {
    ProcessingJob job;
    const auto dir = std::filesystem::temp_directory_path() / "zintavel-bench-none";
    job.input_dir = dir;
    job.output_dir = dir / "out";
    for (size_t i = 0; i < count; ++i)
        job.sources.push_back(ImageSource::from_path(dir / ("img" + std::to_string(i) + ".jpg")));
    return job;
}

void BM_ExecutorPerImage(benchmark::State& state) {
    const ProcessingJob job = missing_sources(1000);
    PipelineExecutor ex;
    ex.set_thread_count(static_cast<size_t>(state.range(0)));
    size_t updates = 0;
    for (auto _ : state) {
        auto r = ex.execute(job, [&](ProgressUpdate) { ++updates; });
        if (!r || r->failed != job.sources.size()) state.SkipWithError("unexpected result");
    }
    benchmark::DoNotOptimize(updates);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * job.sources.size()));
}
BENCHMARK(BM_ExecutorPerImage)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
BENCHMARK_MAIN();
