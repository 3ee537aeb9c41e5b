#include "engine/executor.hpp"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "base/channel.hpp"
#include "base/text.hpp"
#include "engine/batch_schedule.hpp"
#include "engine/image_task.hpp"
#include "engine/output_plan.hpp"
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
bool wait_while_paused(const SharedFlag& pause, const SharedFlag& cancel) {
    while (pause->load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (cancel->load()) return true;
    }
    return false;
}

// In a batch one image's encoding may use what one image may hold alone:
// large photos wait at the memory gate for room instead of failing, and only
// an image that could never fit is refused.
OutputEncoder batch_encoder(const ProcessingJob& job, uint32_t avif_threads,
                            const MemoryLimits& limits) {
    OutputEncoder enc = encoder_for_job(job, avif_threads);
    enc.memory_budget = std::max(enc.memory_budget, limits.ceiling);
    return enc;
}

// Everything the workers use, shared with them: a stopped batch returns
// while abandoned workers still run, so nothing of theirs lives on the
// caller's stack.
struct PoolState {
    // `limits` are the batch's memory limits, already resolved.
    PoolState(const PipelineExecutor& ex, const ProcessingJob& j, const MemoryLimits& limits)
        : cancel(ex.cancel),
          pause(ex.pause),
          thread_count(ex.thread_count),
          pause_on_error(ex.pause_on_error),
          job(j),
          encoder(batch_encoder(job, 1, limits)),
          context(job, limits),
          order(context.largest_first()),
          live(ex.thread_count) {
        // Workers outlive a stopped batch's caller, but not this state.
        context.set_encoder_threads([this] {
            const size_t taken = std::min(next.load(), order.size());
            return encoder_threads(PoolLoad{thread_count, order.size() - taken, running.load(),
                                            context.memory().waiting()});
        });
    }

    const SharedFlag cancel, pause;
    const size_t thread_count;
    const bool pause_on_error;
    const ProcessingJob job;
    const OutputEncoder encoder;
    BatchContext context;
    const std::vector<size_t> order;  // the order workers take images in
    std::atomic<bool> cancelled{false};
    std::atomic<size_t> next{0};
    std::atomic<int> gate{0};  // 0 waiting, 1 go, 2 abandoned
    std::atomic<size_t> live;
    std::atomic<size_t> running{0};
    // Guards what the workers report, so a stopped batch reads it whole.
    std::mutex record_lock;
    size_t succeeded = 0, failed = 0, completed = 0;
    uint64_t input_bytes = 0, output_bytes = 0;
    // With the source's index: the report lists them in the user's order,
    // whatever order the images ran and finished in.
    std::vector<std::pair<size_t, std::string>> outputs;
    std::set<std::string> reported;  // absolute output paths reported
    std::vector<std::pair<size_t, ImageFailure>> errors;
    // Workers send, the calling thread receives; the last worker to finish
    // closes the sending end.
    std::pair<Sender<ProgressUpdate>, Receiver<ProgressUpdate>> channel =
        make_channel<ProgressUpdate>();
};

std::atomic<size_t> g_workers_alive{0};

std::string absolute_key(const std::filesystem::path& p) {
    std::error_code ec;
    const std::filesystem::path abs = std::filesystem::absolute(p, ec);
    return (ec ? p : abs).lexically_normal().native();
}

void pooled_image_task(size_t index, const ImageSource& source, PoolState& st) {
    if (st.cancel->load() || wait_while_paused(st.pause, st.cancel)) {
        st.cancelled.store(true);
        return;
    }
    if (st.cancelled.load()) return;
    std::string name = report_file_name(source.path);
    st.running.fetch_add(1);
    auto outcome = run_image_guarded(st.job, source, st.encoder, index, st.context);
    std::vector<std::pair<std::string, std::string>> warnings;
    ProgressUpdate update;
    std::optional<ImageFailure> failure;
    {
        std::lock_guard lock(st.record_lock);
        st.running.fetch_sub(1);
        if (outcome) {
            ++st.succeeded;
            st.input_bytes += outcome->input_size;
            st.output_bytes += outcome->output_size;
            if (!outcome->output_path.empty()) {
                st.outputs.emplace_back(index, display_path(outcome->output_path));
                st.reported.insert(absolute_key(outcome->output_path));
            }
            for (auto& text : outcome->warnings)
                warnings.emplace_back(name, std::move(text));
        } else {
            ++st.failed;
            failure = ImageFailure::from(name, outcome.error());
            st.errors.emplace_back(index, *failure);
        }
        update =
            ProgressUpdate{++st.completed, st.job.sources.size(), std::move(name),   st.succeeded,
                           st.failed,      std::move(warnings),   std::move(failure)};
        if (!outcome && st.pause_on_error) st.pause->store(true);
        // Sent under the lock (a send never blocks), so the counts arrive
        // in the order they were taken: two workers sending after it once
        // let the count go back.
        st.channel.first.send(std::move(update));
    }
}

bool all_reported(PoolState& st) {
    std::lock_guard lock(st.record_lock);
    return st.completed == st.order.size();
}

// The state an image run one by one shares with its thread.
struct OneByOne {
    OneByOne(const ProcessingJob& j, OutputEncoder enc, const MemoryLimits& limits)
        : job(j), encoder(std::move(enc)), context(job, limits) {}
    const ProcessingJob job;
    const OutputEncoder encoder;
    BatchContext context;
    std::mutex lock;
    std::condition_variable ended;
    std::optional<Result<ImageOutcome>> outcome;
};

// Runs image `i` on a thread of its own and waits for it, or for `cancel`:
// none then, and the image runs on unwaited (the caller abandons the batch).
std::optional<Result<ImageOutcome>> run_abandonable(const std::shared_ptr<OneByOne>& one, size_t i,
                                                    const std::atomic<bool>& cancel) {
    one->outcome.reset();
    const auto run = [one, i] {
        memory::advise_thread_heap();
        auto outcome =
            run_image_guarded(one->job, one->job.sources[i], one->encoder, i, one->context);
        {
            std::lock_guard guard(one->lock);
            one->outcome = std::move(outcome);
        }
        one->ended.notify_all();
        g_workers_alive.fetch_sub(1);
    };
    g_workers_alive.fetch_add(1);
    std::thread thread;
    try {
        thread = std::thread(run);
    } catch (...) {
        // No thread to be had: the image runs here, unabandonable.
        run();
        return std::move(one->outcome);
    }
    std::unique_lock guard(one->lock);
    while (!one->outcome) {
        if (cancel.load()) {
            guard.unlock();
            thread.detach();
            return std::nullopt;
        }
        one->ended.wait_for(guard, std::chrono::milliseconds(20));
    }
    guard.unlock();
    thread.join();
    return std::move(one->outcome);
}

// What the workers reported: counts, and outputs and errors in the user's
// order of files.
void take_reports(PoolState& st, BatchResult& result) {
    std::ranges::sort(st.errors, {}, &decltype(st.errors)::value_type::first);
    std::ranges::sort(st.outputs, {}, &decltype(st.outputs)::value_type::first);
    for (const auto& [index, error] : st.errors)
        result.errors.push_back(error);
    for (const auto& [index, path] : st.outputs)
        result.output_files.push_back(path);
    result.succeeded = st.succeeded;
    result.failed = st.failed;
    result.total_input_bytes = st.input_bytes;
    result.total_output_bytes = st.output_bytes;
}

// What a pool stopped by cancel leaves: everything reported so far, plus the
// outputs named by images that had not reported yet (they count as done).
void take_abandoned(PoolState& st, BatchResult& result) {
    const std::vector<storage::OutputIdentity> named = st.context.abandon();
    std::lock_guard lock(st.record_lock);
    take_reports(st, result);
    for (const auto& id : named) {
        if (st.reported.contains(id.path)) continue;
        result.output_files.push_back(display_path(id.path));
        ++result.succeeded;
        result.total_output_bytes += id.size;
    }
    result.outputs = named;
    result.names_shortened = st.context.names_shortened();
    result.abandoned = st.running.load();
    result.cancelled = true;
}

}  // namespace

ImageFailure ImageFailure::from(std::string file_name, const ZintavelError& error) {
    return {std::move(file_name), error.plain_text(), error.message()};
}

std::string report_file_name(const std::filesystem::path& path) {
    const std::string name = path.filename().native();
    if (name.empty() || !is_valid_utf8(name)) return "unknown";
    return name;
}

size_t PipelineExecutor::workers_alive() {
    return g_workers_alive.load();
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
    // AV1 encoders contend for a shared heap; every other codec runs faster
    // on one arena, whose pages the next image reuses.
    const bool av1 = std::any_of(job.sources.begin(), job.sources.end(), [&](const auto& source) {
        return output_format_for(job, source) == ImageFormat::Avif;
    });
    memory::thread_arenas(av1);
    struct SharedHeapAfter {
        ~SharedHeapAfter() { memory::thread_arenas(false); }
    } shared_heap_after;
    result.total = job.sources.size();
    // Read once per batch (the machine's limits take some files to read),
    // and anew for each one, as limits may change between batches.
    MemoryLimits limits =
        memory_budget == 0 ? default_memory_limits() : MemoryLimits{memory_budget, memory_budget};
    if (memory_ceiling != 0) limits.ceiling = memory_ceiling;
    limits.ceiling = std::max(limits.ceiling, limits.batch);

    if (thread_count < 2) {
        const auto loop_start = Clock::now();
        // Each image runs on a thread of its own, shared with it, so a cancel
        // need not wait for its encoder: the image is then abandoned.
        auto one = std::make_shared<OneByOne>(
            job, batch_encoder(job, static_cast<uint32_t>(available_parallelism()), limits),
            limits);
        BatchContext& context = one->context;
        std::vector<std::pair<std::string, std::string>> pending;  // for the next update
        std::optional<ImageFailure> pending_failure;
        for (size_t i = 0; i < job.sources.size(); ++i) {
            if (cancel->load() || wait_while_paused(pause, cancel)) {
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
            auto ran = run_abandonable(one, i, *cancel);
            if (!ran) {
                // Named before the cancel came: the image is done. Outputs
                // are named in order, so those not yet reported come last.
                const auto named = context.abandon();
                const size_t reported = result.output_files.size();
                for (size_t k = reported; k < named.size(); ++k) {
                    ++result.succeeded;
                    result.total_output_bytes += named[k].size;
                    result.output_files.push_back(display_path(named[k].path));
                }
                result.abandoned = named.size() > reported ? 0 : 1;
                result.cancelled = true;
                break;
            }
            auto& outcome = *ran;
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
                if (pause_on_error) {
                    pause->store(true);
                    // Its update comes before the next image, which waits.
                    if (on_pause) on_pause(result.errors.back());
                }
            }
        }
        // A failure of the last image pauses the batch as any other does;
        // with every image done, a cancel only ends the pause.
        if (!result.cancelled && pause_on_error) wait_while_paused(pause, cancel);
        result.outputs = context.published();
        result.names_shortened = context.names_shortened();
        result.elapsed_ms = elapsed_ms_since(loop_start);
        return result;
    }

    // An encoder gets one thread while queued images keep every core busy,
    // more once cores would fall idle (encoder_threads).
    auto st = std::make_shared<PoolState>(*this, job, limits);
    // Workers wait at the gate until every one of them exists, so a pool
    // that cannot be built has processed nothing.
    std::vector<std::thread> workers;
    const auto worker = [st] {
        memory::advise_thread_heap();
        st->gate.wait(0);
        if (st->gate.load() == 1) {
            for (;;) {
                const size_t next = st->next.fetch_add(1);
                if (next >= st->order.size()) break;
                const size_t i = st->order[next];
                pooled_image_task(i, st->job.sources[i], *st);
            }
        }
        // The last worker to finish ends the progress stream. A failure's
        // pause holds there too, whichever image failed: the batch ends only
        // once it is resumed or cancelled.
        if (st->live.fetch_sub(1) == 1) {
            if (st->gate.load() == 1 && st->pause_on_error)
                wait_while_paused(st->pause, st->cancel);
            st->channel.first.close();
        }
        g_workers_alive.fetch_sub(1);
    };
    try {
        workers.reserve(thread_count);
        for (size_t t = 0; t < thread_count; ++t) {
            g_workers_alive.fetch_add(1);
            try {
                workers.emplace_back(worker);
            } catch (...) {
                g_workers_alive.fetch_sub(1);
                throw;
            }
        }
    } catch (const std::exception& e) {
        st->live.fetch_sub(thread_count - workers.size());
        st->gate.store(2);
        st->gate.notify_all();
        for (auto& w : workers)
            w.join();
        return std::unexpected(ZintavelError(ZintavelError::Processing{"thread_pool", e.what()}));
    }
    st->gate.store(1);
    st->gate.notify_all();
    // A callback that throws stops being called; the batch still completes
    // and every worker is joined before the exception goes back to the caller.
    std::exception_ptr callback_error;
    bool stopped = false;
    for (;;) {
        // Polled: an encoder cannot be interrupted, so a cancel is answered
        // here rather than when the running images end.
        // Once every image has reported, a cancel only ends a pause the
        // last worker holds, and the batch ends as a whole.
        if (cancel->load() && !all_reported(*st)) {
            stopped = true;
            break;
        }
        auto update = st->channel.second.receive_for(std::chrono::milliseconds(20));
        if (!update) {
            if (st->channel.second.closed()) break;
            continue;
        }
        result.warnings.insert(result.warnings.end(), update->warnings.begin(),
                               update->warnings.end());
        // The worker paused the batch before it sent its failure.
        const std::optional<ImageFailure> paused =
            pause_on_error ? update->failure : std::optional<ImageFailure>();
        if (callback_error) continue;
        try {
            if (progress) progress(std::move(*update));
            if (paused && on_pause) on_pause(*paused);
        } catch (...) {
            callback_error = std::current_exception();
        }
    }
    if (stopped) {
        // The workers end by themselves, holding the shared state; whatever
        // they finish now is refused its name.
        take_abandoned(*st, result);
        for (auto& w : workers)
            w.detach();
    } else {
        for (auto& w : workers)
            w.join();
        take_reports(*st, result);
        result.outputs = st->context.published();
        result.names_shortened = st->context.names_shortened();
        result.cancelled = st->cancelled.load();
    }
    if (callback_error) std::rethrow_exception(callback_error);
    result.elapsed_ms = elapsed_ms_since(start);
    return result;
}

}  // namespace zintavel
