#include "batch/batch_worker.hpp"

#include "image/image.hpp"
#include "image/memory.hpp"
#include "storage/undo.hpp"

#include <glib.h>

#include <atomic>
#include <chrono>
#include <exception>
#include <new>
#include <system_error>
#include <thread>

namespace zintavel::gtk {

namespace {

std::atomic<uint64_t> g_runs_started{0};
std::atomic<int> g_runs_active{0};

// The engine keeps freed buffers and heap pages for the next image. A batch
// started soon after another reuses them (faulting in fresh pages costs
// several percent of a batch); a window left open gives them back, instead
// of holding the last batch's peak, once no batch has run for a while.
constexpr unsigned kReleaseAfterIdleSeconds = 30;

void release_memory_when_idle() {
    const uint64_t started = g_runs_started.load();
    if (--g_runs_active > 0) return;
    g_timeout_add_seconds_full(
        G_PRIORITY_LOW, kReleaseAfterIdleSeconds,
        [](gpointer data) -> gboolean {
            const auto started = static_cast<uint64_t>(GPOINTER_TO_SIZE(data));
            if (g_runs_started.load() != started || g_runs_active.load() > 0)
                return G_SOURCE_REMOVE;
            try {
                // Trimming a large heap takes a while: not on the main loop.
                std::thread([] {
                    Image::release_kept_buffers();
                    memory::release_free_heap();
                }).detach();
            } catch (const std::system_error&) {
                // No thread: the memory stays kept, which is only a cost.
            }
            return G_SOURCE_REMOVE;
        },
        GSIZE_TO_POINTER(static_cast<gsize>(started)), nullptr);
}

}  // namespace

RunSettings run_settings_from(const config::AppConfig& settings) {
    RunSettings s;
    if (const auto* manual = settings.thread_count.get_if<config::ThreadCount::Manual>())
        s.thread_count = static_cast<size_t>(manual->count);
    s.pause_on_error = settings.error_behavior == config::ErrorBehavior::PauseOnError;
    return s;
}

void run_batch(const ProcessingJob& job, const RunSettings& settings, const SharedFlag& cancel,
               const SharedFlag& pause, Sender<ProcessingMessage>& sender) {
    try {
        PipelineExecutor executor = PipelineExecutor::with_cancel_and_pause(cancel, pause);
        executor.set_thread_count(settings.thread_count);
        executor.pause_on_error = settings.pause_on_error;
        auto result = executor.execute(job, [&sender](ProgressUpdate u) {
            sender.send({ProcessingMessage::Progress{u.current, u.total, std::move(u.file_name),
                                                     u.failed}});
        });
        if (result) {
            storage::HistoryEntry recorded;
            storage::record_outputs(recorded, result->output_files);
            sender.send(
                {ProcessingMessage::Done{std::move(*result), std::move(recorded.output_files),
                                         std::move(recorded.outputs)}});
        } else
            sender.send({ProcessingMessage::Error{result.error().message()}});
    } catch (const std::bad_alloc&) {
        sender.send({ProcessingMessage::Error{"out of memory"}});
    } catch (const std::exception& e) {
        sender.send({ProcessingMessage::Error{e.what()}});
    } catch (...) {
        sender.send({ProcessingMessage::Error{"unexpected failure"}});
    }
}

std::unique_ptr<BatchWorker> BatchWorker::start(ProcessingJob job, RunSettings settings,
                                                bool gated) {
    auto [sender, receiver] = make_channel<ProcessingMessage>();
    std::unique_ptr<BatchWorker> worker(new BatchWorker(std::move(receiver)));
    ++g_runs_started;
    ++g_runs_active;
    worker->gate->store(!gated);
    try {
        worker->thread_ =
            std::thread([job = std::move(job), settings, cancel = worker->cancel,
                         pause = worker->pause, gate = worker->gate, finished = worker->finished_,
                         sender = std::move(sender)]() mutable {
                for (int waited = 0; !gate->load() && !cancel->load() && waited < kGateLimitMs;
                     waited += 2)
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                run_batch(job, settings, cancel, pause, sender);
                release_memory_when_idle();
                finished->store(true);
                sender.close();
            });
    } catch (const std::system_error& e) {
        // The sender was moved into the failed lambda and is gone with it:
        // report through a fresh channel.
        auto [s2, r2] = make_channel<ProcessingMessage>();
        s2.send({ProcessingMessage::Error{
            ZintavelError(ZintavelError::Processing{"thread_pool", e.what()}).message()}});
        worker->receiver = std::move(r2);
        --g_runs_active;
        worker->finished_->store(true);
    }
    return worker;
}

void BatchWorker::join() {
    if (thread_.joinable()) thread_.join();
}

BatchWorker::~BatchWorker() {
    // A run still going when its owner dies is told to stop; the thread is
    // waited for, so nothing is left half-written behind the process.
    if (thread_.joinable()) {
        cancel->store(true);
        pause->store(false);
        thread_.join();
    }
}

}  // namespace zintavel::gtk
