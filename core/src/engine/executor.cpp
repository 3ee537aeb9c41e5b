#include "engine/executor.hpp"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <mutex>
#include <thread>

#include "base/channel.hpp"
#include "base/text.hpp"
#include "engine/image_task.hpp"
#include "image/memory.hpp"

namespace zintavel {

namespace {

using Clock = std::chrono::steady_clock;

uint64_t elapsed_ms_since(Clock::time_point start) {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start);
    const uint64_t total = static_cast<uint64_t>(ns.count());
    return total / 1'000'000'000 * 1000 + (total % 1'000'000'000) / 1'000'000;
}

// Sleeps in 100 ms steps while paused; true when cancel was seen.
bool wait_while_paused(const PipelineExecutor& ex) {
    while (ex.pause->load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (ex.cancel->load()) return true;
    }
    return false;
}

// In a batch one image's encoding may use what the whole batch may hold:
// large photos wait at the memory gate for room instead of failing, and only
// an image that could never fit is refused.
OutputEncoder batch_encoder(const ProcessingJob& job, uint32_t avif_threads,
                            uint64_t batch_budget) {
    OutputEncoder enc = encoder_for_job(job, avif_threads);
    const uint64_t whole = batch_budget == 0 ? default_memory_budget() : batch_budget;
    enc.memory_budget = std::max(enc.memory_budget, whole);
    return enc;
}

struct PoolState {
    PoolState(const PipelineExecutor& ex, const ProcessingJob& j)
        : executor(ex),
          job(j),
          encoder(batch_encoder(j, 1, ex.memory_budget)),
          context(j, ex.memory_budget),
          order(context.largest_first()) {}

    const PipelineExecutor& executor;
    const ProcessingJob& job;
    const OutputEncoder encoder;
    BatchContext context;
    const std::vector<size_t> order;  // the order workers take images in
    std::atomic<bool> cancelled{false};
    std::atomic<size_t> next{0};
    std::atomic<size_t> succeeded{0}, failed{0}, completed{0};
    std::atomic<uint64_t> input_bytes{0}, output_bytes{0};
    std::mutex outputs_lock, errors_lock;
    std::vector<std::string> outputs;
    std::vector<ImageFailure> errors;
    // Workers send, the calling thread receives; the last worker to finish
    // closes the sending end.
    std::pair<Sender<ProgressUpdate>, Receiver<ProgressUpdate>> channel =
        make_channel<ProgressUpdate>();
};

// `position` is where the image comes in the pool's order.
void pooled_image_task(size_t index, size_t position, const ImageSource& source, PoolState& st) {
    const PipelineExecutor& ex = st.executor;
    if (ex.cancel->load() || wait_while_paused(ex)) {
        st.cancelled.store(true);
        return;
    }
    if (st.cancelled.load()) return;
    std::string name = report_file_name(source.path);
    OutputEncoder encoder = st.encoder;
    encoder.avif_threads = tail_encoder_threads(ex.thread_count, st.order.size() - position);
    auto outcome = run_image_guarded(st.job, source, encoder, index, st.context);
    std::vector<std::pair<std::string, std::string>> warnings;
    std::optional<ImageFailure> failure;
    if (outcome) {
        st.succeeded.fetch_add(1);
        st.input_bytes.fetch_add(outcome->input_size);
        st.output_bytes.fetch_add(outcome->output_size);
        if (!outcome->output_path.empty()) {
            std::string shown = display_path(outcome->output_path);
            std::lock_guard lock(st.outputs_lock);
            st.outputs.push_back(std::move(shown));
        }
        for (auto& text : outcome->warnings)
            warnings.emplace_back(name, std::move(text));
    } else {
        st.failed.fetch_add(1);
        failure = ImageFailure::from(name, outcome.error());
        {
            std::lock_guard lock(st.errors_lock);
            st.errors.push_back(*failure);
        }
        if (ex.pause_on_error) ex.pause->store(true);
    }
    const size_t current = st.completed.fetch_add(1) + 1;
    st.channel.first.send(ProgressUpdate{current, st.job.sources.size(), std::move(name),
                                         st.succeeded.load(), st.failed.load(), std::move(warnings),
                                         std::move(failure)});
}

}  // namespace

ImageFailure ImageFailure::from(std::string file_name, const ZintavelError& error) {
    return {std::move(file_name), error.plain_text(), error.message()};
}

uint32_t tail_encoder_threads(size_t workers, size_t left) {
    // An encoder's thread count is fixed when it starts, so an image started
    // single-threaded near the end keeps one core while the others fall
    // idle. The last two rounds of images therefore get encoders with
    // threads of their own, together about twice the cores: the system then
    // shares every core among whatever is still running.
    if (left == 0 || left >= 2 * workers) return 1;
    const size_t threads = std::min((2 * workers + left - 1) / left, workers);
    return static_cast<uint32_t>(std::min<size_t>(threads, std::numeric_limits<uint32_t>::max()));
}

std::string report_file_name(const std::filesystem::path& path) {
    const std::string name = path.filename().native();
    if (name.empty() || !is_valid_utf8(name)) return "unknown";
    return name;
}

size_t PipelineExecutor::available_parallelism() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) return static_cast<size_t>(n);
    }
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<size_t>(n) : 1;
}

PipelineExecutor::PipelineExecutor()
    : cancel(std::make_shared<std::atomic<bool>>(false)),
      pause(std::make_shared<std::atomic<bool>>(false)),
      thread_count(available_parallelism()) {}

PipelineExecutor PipelineExecutor::with_cancel_and_pause(SharedFlag cancel, SharedFlag pause) {
    PipelineExecutor ex;
    ex.cancel = std::move(cancel);
    ex.pause = std::move(pause);
    return ex;
}

void PipelineExecutor::set_thread_count(size_t count) {
    thread_count = count == 0 ? available_parallelism() : count;
}

Result<BatchResult> PipelineExecutor::execute(const ProcessingJob& job,
                                              const ProgressCallback& progress) const {
    const auto start = Clock::now();
    BatchResult result;
    if (job.sources.empty()) return result;
    memory::keep_large_buffers();
    result.total = job.sources.size();

    if (thread_count < 2) {
        const auto loop_start = Clock::now();
        const OutputEncoder encoder =
            batch_encoder(job, static_cast<uint32_t>(available_parallelism()), memory_budget);
        BatchContext context(job, memory_budget);
        std::vector<std::pair<std::string, std::string>> pending;  // for the next update
        std::optional<ImageFailure> pending_failure;
        for (size_t i = 0; i < job.sources.size(); ++i) {
            if (cancel->load() || wait_while_paused(*this)) {
                result.cancelled = true;
                break;
            }
            const ImageSource& source = job.sources[i];
            std::string name = report_file_name(source.path);
            if (progress)
                progress(ProgressUpdate{i + 1, result.total, name, result.succeeded, result.failed,
                                        std::move(pending), std::move(pending_failure)});
            pending.clear();
            pending_failure.reset();
            auto outcome = run_image_guarded(job, source, encoder, i, context);
            if (outcome) {
                ++result.succeeded;
                result.total_input_bytes += outcome->input_size;
                result.total_output_bytes += outcome->output_size;
                if (!outcome->output_path.empty())
                    result.output_files.push_back(display_path(outcome->output_path));
                for (auto& text : outcome->warnings) {
                    result.warnings.emplace_back(name, text);
                    pending.emplace_back(name, std::move(text));
                }
            } else {
                ++result.failed;
                result.errors.push_back(ImageFailure::from(std::move(name), outcome.error()));
                pending_failure = result.errors.back();
                if (pause_on_error) pause->store(true);
            }
        }
        result.elapsed_ms = elapsed_ms_since(loop_start);
        return result;
    }

    // Encoders with threads of their own get one each: the batch already
    // keeps every core busy with one image per worker.
    PoolState st(*this, job);
    // Workers wait at the gate until every one of them exists, so a pool
    // that cannot be built has processed nothing.
    std::vector<std::thread> workers;
    std::atomic<int> gate{0};  // 0 waiting, 1 go, 2 abandoned
    std::atomic<size_t> live{thread_count};
    const auto worker = [&] {
        gate.wait(0);
        if (gate.load() == 1) {
            for (;;) {
                const size_t next = st.next.fetch_add(1);
                if (next >= st.order.size()) break;
                const size_t i = st.order[next];
                pooled_image_task(i, next, st.job.sources[i], st);
            }
        }
        // The last worker to finish ends the progress stream.
        if (live.fetch_sub(1) == 1) st.channel.first.close();
    };
    try {
        workers.reserve(thread_count);
        for (size_t t = 0; t < thread_count; ++t)
            workers.emplace_back(worker);
    } catch (const std::exception& e) {
        live.fetch_sub(thread_count - workers.size());
        gate.store(2);
        gate.notify_all();
        for (auto& w : workers)
            w.join();
        return std::unexpected(ZintavelError(ZintavelError::Processing{"thread_pool", e.what()}));
    }
    gate.store(1);
    gate.notify_all();
    // A callback that throws stops being called; the batch still completes
    // and every worker is joined before the exception goes back to the caller.
    std::exception_ptr callback_error;
    while (auto update = st.channel.second.receive()) {
        result.warnings.insert(result.warnings.end(), update->warnings.begin(),
                               update->warnings.end());
        if (!progress || callback_error) continue;
        try {
            progress(std::move(*update));
        } catch (...) {
            callback_error = std::current_exception();
        }
    }
    for (auto& w : workers)
        w.join();
    if (callback_error) std::rethrow_exception(callback_error);

    result.errors = std::move(st.errors);
    result.output_files = std::move(st.outputs);
    result.succeeded = st.succeeded.load();
    result.failed = st.failed.load();
    result.total_input_bytes = st.input_bytes.load();
    result.total_output_bytes = st.output_bytes.load();
    result.cancelled = st.cancelled.load();
    result.elapsed_ms = elapsed_ms_since(start);
    return result;
}

}  // namespace zintavel
