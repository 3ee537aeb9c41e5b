#include "batch/batch_worker.hpp"

#include "storage/undo.hpp"
#include "support/idle_memory.hpp"

#include <glib.h>

#include <atomic>
#include <chrono>
#include <exception>
#include <new>
#include <system_error>
#include <thread>

namespace zintavel::gtk {

RunSettings run_settings_from(const config::AppConfig& settings) {
    RunSettings s;
    if (const auto* manual = settings.thread_count.get_if<config::ThreadCount::Manual>())
        s.thread_count = static_cast<size_t>(manual->count);
    s.pause_on_error = settings.error_behavior == config::ErrorBehavior::PauseOnError;
    return s;
}

namespace {

// Sends and wakes the main loop for each message.
struct Sent {
    Sender<ProcessingMessage>& channel;
    const std::function<void()>& wake;
    void send(ProcessingMessage m) const {
        channel.send(std::move(m));
        if (wake) wake();
    }
};

}  // namespace

void run_batch(const ProcessingJob& job, const RunSettings& settings, const SharedFlag& cancel,
               const SharedFlag& pause, Sender<ProcessingMessage>& channel,
               const std::function<void()>& wake) {
    const auto sender = Sent{channel, wake};
    try {
        PipelineExecutor executor = PipelineExecutor::with_cancel_and_pause(cancel, pause);
        executor.set_thread_count(settings.thread_count);
        executor.pause_on_error = settings.pause_on_error;
        // One by one no progress follows an error's pause until Resume.
        executor.on_pause = [&sender](const ImageFailure& failure) {
            sender.send({ProcessingMessage::Paused{failure}});
        };
        auto result = executor.execute(job, [&sender](ProgressUpdate u) {
            sender.send({ProcessingMessage::Progress{u.current, u.total, std::move(u.file_name),
                                                     u.failed, std::move(u.failure)}});
        });
        if (result) {
            storage::HistoryEntry recorded;
            storage::record_outputs(recorded, result->outputs);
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

std::unique_ptr<BatchWorker> BatchWorker::start(ProcessingJob job, RunSettings settings, bool gated,
                                                std::function<void()> wake) {
    auto [sender, receiver] = make_channel<ProcessingMessage>();
    std::unique_ptr<BatchWorker> worker(new BatchWorker(std::move(receiver)));
    // The engine's kept memory goes back once no batch has run for a while.
    auto busy = IdleRelease::shared().busy();
    worker->gate->store(!gated);
    try {
        worker->thread_ =
            std::thread([job = std::move(job), settings, cancel = worker->cancel,
                         pause = worker->pause, gate = worker->gate, finished = worker->finished_,
                         sender = std::move(sender), busy = std::move(busy), wake]() mutable {
                for (int waited = 0; !gate->load() && !cancel->load() && waited < kGateLimitMs;
                     waited += 2)
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                run_batch(job, settings, cancel, pause, sender, wake);
                busy.end();
                finished->store(true);
                sender.close();
                if (wake) wake();
            });
    } catch (const std::exception& e) {
        // No thread, or no memory for the lambda's state (bad_alloc). The
        // sender was moved into the failed lambda and is gone with it:
        // report through a fresh channel.
        auto [s2, r2] = make_channel<ProcessingMessage>();
        s2.send({ProcessingMessage::Error{
            ZintavelError(ZintavelError::Processing{"thread_pool", e.what()}).message()}});
        worker->receiver = std::move(r2);
        worker->finished_->store(true);
        if (wake) wake();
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
