#include "batch/batch_run.hpp"

#include <fmt/format.h>

#include <chrono>
#include <memory>

#include "base/overloaded.hpp"
#include "batch/batch_worker.hpp"
#include "batch/processing_page.hpp"
#include "batch/results_page.hpp"
#include "compat/dialog.hpp"
#include "compat/navigation_view.hpp"
#include "compat/plain_text.hpp"
#include "compat/toast_line.hpp"
#include "state/forms/output_location.hpp"
#include "state/job/batch_job.hpp"
#include "state/job/batch_report.hpp"
#include "state/texts/user_files.hpp"
#include "storage/config_store.hpp"
#include "storage/history_store.hpp"
#include "storage/undo.hpp"
#include "support/gobject_ptr.hpp"
#include "support/main_wake.hpp"
#include "support/widget_tree.hpp"

namespace zintavel::gtk {

namespace fs = std::filesystem;
using storage::TrashFunction;

namespace {

constexpr const char* kRunKey = "zintavel-batch-run";
using Clock = std::chrono::steady_clock;

struct BatchRun {
    BatchHost host;
    fs::path input_dir;
    fs::path output_dir;
    std::unique_ptr<BatchWorker> worker;
    std::shared_ptr<MainWake> wake;
    ProcessingPage page;
    Clock::time_point start;
    FailureTracker failures;
    OneByOneLog log;
    bool closing = false;
    bool ended = false;
    bool window_gone = false;
    std::function<void()> close_then;
};

// Held by the window: a window destroyed mid-run (not through its close
// handler) cancels the batch, which then ends without touching widgets.
struct RunHolder {
    explicit RunHolder(std::shared_ptr<BatchRun> r) : run(std::move(r)) {}
    RunHolder(RunHolder&&) noexcept = default;
    RunHolder& operator=(RunHolder&&) = delete;
    std::shared_ptr<BatchRun> run;
    ~RunHolder() {
        if (!run || run->ended) return;
        run->window_gone = true;
        run->closing = true;
        run->worker->cancel->store(true);
    }
};

config::AppConfig settings_or_default() {
    auto loaded = storage::ConfigStore().load();
    return loaded ? std::move(*loaded) : config::AppConfig{};
}

BatchRun* run_of(GtkWindow* window) {
    auto* holder = window ? get_data<RunHolder>(window, kRunKey) : nullptr;
    return holder ? holder->run.get() : nullptr;
}

void end_run(BatchRun& run) {
    run.ended = true;
    if (run.wake) run.wake->stop();
    run.worker->join();
    if (!run.window_gone) g_object_set_data(G_OBJECT(run.host.window), kRunKey, nullptr);
}

void toast(GtkWidget* overlay, const std::string& text, int seconds) {
    if (!overlay) return;
    AdwToast* t = compat::toast_new(text);
    if (seconds > 0) adw_toast_set_timeout(t, static_cast<guint>(seconds));
    compat::toast_overlay_add(overlay, t);
}

uint64_t unix_now() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto s = std::chrono::duration_cast<std::chrono::seconds>(now).count();
    return s < 0 ? 0 : static_cast<uint64_t>(s);
}

// The batch's history entry, with the identities of its outputs; also
// for a batch cancelled part-way, which is marked interrupted.
// `notice` says when the history could not be read or written, or what it
// left out to stay within its size limit.
storage::HistoryEntry record_history(const BatchRun& run, ProcessingMessage::Done& done,
                                     std::string& notice) {
    ProcessingJob folders;
    folders.input_dir = run.input_dir;
    folders.output_dir = run.output_dir;
    storage::HistoryEntry entry = history_entry_for(folders, done.result, unix_now());
    entry.output_files = std::move(done.output_files);
    entry.outputs = std::move(done.identities);
    const config::AppConfig settings = settings_or_default();
    const auto added =
        storage::HistoryStore().add(entry, settings.history_max_entries, settings.history_max_days);
    notice = added ? history_trimmed_text(*added) : kHistoryUnreadableText;
    return entry;
}

UndoCount undo_entry(const storage::HistoryEntry& entry, const TrashFunction& trash) {
    const storage::BatchUndo undone = storage::undo_batch(entry, trash);
    UndoCount count;
    count.moved = static_cast<size_t>(undone.moved);
    count.left_alone = undone.left_alone() + undone.failed.size();
    count.missing = undone.skipped.size() - undone.left_alone();
    return count;
}

void show_results(const std::shared_ptr<BatchRun>& run, const BatchResult& result,
                  const storage::HistoryEntry& entry, const std::string& history_notice) {
    const BatchHost& host = run->host;
    const fs::path output_dir = run->output_dir;
    ResultsActions actions;
    actions.open_output_folder = [desktop = host.desktop, output_dir] {
        if (desktop.open_folder) desktop.open_folder(output_dir);
    };
    actions.process_another = host.process_another;
    actions.save_preset = host.save_preset;
    actions.add_to_queue = host.add_to_queue;
    const ResultsPage page =
        build_results_page(result, output_dir, std::move(actions), history_notice);
    compat::navigation_view_push(host.nav_view, page.page);
    if (host.set_subtitle) host.set_subtitle(results_title(result).c_str());
    if (host.set_running) host.set_running(false);
    if (host.show_process_more) host.show_process_more();
    if (host.take_image_drops) host.take_image_drops(page.page);
    focus_into_if_lost(page.page);

    const std::string text = completion_toast_text(result);
    AdwToast* t = compat::toast_new(text);
    adw_toast_set_timeout(t, 10);
    // Undo only where the batch wrote something to take back.
    if (!entry.output_files.empty()) {
        adw_toast_set_button_label(t, "Undo");
        connect<void(AdwToast*)>(t, "button-clicked", [entry, host](AdwToast*) {
            const UndoCount count = undo_entry(entry, host.desktop.trash);
            if (count.left_alone > 0) toast(host.toast_overlay, undo_toast_text(count), 5);
        });
    }
    show_batch_toast(host.toast_overlay, t);

    // A batch that wrote nothing is no completion to announce.
    const bool announce = !nothing_processed(result);
    const config::AppConfig settings = settings_or_default();
    if (announce && settings.notify_on_completion && host.desktop.notify)
        host.desktop.notify(kNotificationId, kNotificationTitle, text);
    if (announce && settings.play_completion_sound && host.desktop.play_completion_sound)
        host.desktop.play_completion_sound();
    if (settings.auto_open_output && host.desktop.open_folder) host.desktop.open_folder(output_dir);
    if (host.ended) host.ended(&result, nullptr);
}

void fail(const std::shared_ptr<BatchRun>& run, const std::string& text) {
    const BatchHost& host = run->host;
    show_batch_toast(host.toast_overlay,
                     compat::toast_new(fmt::format(
                         "Processing failed: {}. Try with fewer images or check that the output "
                         "folder exists.",
                         text)));
    if (host.set_running) host.set_running(false);
    GtkWidget* shown = compat::navigation_view_get_visible_page(host.nav_view);
    if (shown && compat::navigation_page_get_tag(shown) == "processing")
        compat::navigation_view_pop(host.nav_view);
    if (host.ended) host.ended(nullptr, &text);
}

// Takes what the worker sent; the worker wakes this for every message.
// False once the run has ended.
bool poll_run(const std::shared_ptr<BatchRun>& run) {
    BatchWorker& worker = *run->worker;
    while (auto message = worker.receiver.try_receive()) {
        bool ended = false;
        std::visit(
            overloaded{
                [&](ProcessingMessage::Progress& p) {
                    run->failures.on_progress(p.failed);
                    if (run->closing) return;
                    const double elapsed =
                        std::chrono::duration<double>(Clock::now() - run->start).count();
                    const std::string eta = calculate_eta(elapsed, p.current, p.total);
                    // With workers the update follows its image; one
                    // by one it comes before it, and the finished
                    // image's line is written now.
                    if (!run->failures.one_by_one) {
                        show_progress(run->page, p.current, p.total, p.file_name, eta,
                                      p.failure ? p.failure->problem : std::string());
                        return;
                    }
                    if (auto line = run->log.on_start(p.current, p.total, p.file_name, p.failure))
                        append_log_line(run->page, line->text, line->failed);
                    show_progress(run->page, p.current, p.total, p.file_name, eta, {}, false);
                },
                [&](ProcessingMessage::Paused& p) {
                    // Pause-on-error stopped the batch from the worker's
                    // side: say so, on which image, and offer Resume. With
                    // workers the failure's update came first and wrote its
                    // line; one by one the line would wait for Resume.
                    if (run->closing) return;
                    if (run->failures.one_by_one)
                        if (auto line = run->log.on_pause(p.failure))
                            append_log_line(run->page, line->text, line->failed);
                    if (run->worker->pause->load() && !shows_paused(run->page))
                        show_paused(run->page, PauseCause::Error, p.failure.file_name);
                },
                [&](ProcessingMessage::Done& d) {
                    ended = true;
                    end_run(*run);
                    std::string history_notice;
                    const auto entry = record_history(*run, d, history_notice);
                    if (run->closing) {
                        if (run->close_then) run->close_then();
                        return;
                    }
                    if (run->failures.one_by_one)
                        if (auto line = run->log.on_end(d.result, run->failures.failed_seen))
                            append_log_line(run->page, line->text, line->failed);
                    show_results(run, d.result, entry, history_notice);
                },
                [&](ProcessingMessage::Error& e) {
                    ended = true;
                    end_run(*run);
                    if (run->closing) {
                        if (run->close_then) run->close_then();
                        return;
                    }
                    fail(run, e.text);
                },
            },
            message->value);
        if (ended) return false;
    }
    // Ended without a last word: the page stays, locked.
    if (worker.receiver.closed()) return false;
    return true;
}

void wire_buttons(const std::shared_ptr<BatchRun>& run) {
    std::weak_ptr<BatchRun> weak = run;
    connect<void(GtkButton*)>(run->page.pause_button, "clicked", [weak](GtkButton*) {
        auto r = weak.lock();
        if (!r) return;
        if (!shows_paused(r->page)) {
            r->worker->pause->store(true);
            show_paused(r->page, PauseCause::User);
        } else {
            r->worker->pause->store(false);
            show_running(r->page);
        }
    });
    connect<void(GtkButton*)>(run->page.cancel_button, "clicked", [weak](GtkButton*) {
        auto r = weak.lock();
        if (!r) return;
        r->worker->cancel->store(true);
        show_cancelling(r->page);
    });
}

}  // namespace

void continue_processing(const BatchHost& host, ProcessingJob job) {
    auto run = std::make_shared<BatchRun>();
    run->host = host;
    run->input_dir = job.input_dir;
    run->output_dir = job.output_dir;
    run->page = build_processing_page();
    compat::navigation_view_push(host.nav_view, run->page.page);
    if (host.set_running) host.set_running(true);
    if (host.set_subtitle) host.set_subtitle("Processing...");
    wire_buttons(run);
    // The run's Pause button takes the focus however the run was started:
    // Process and Process queue go insensitive or hidden as it starts, and
    // Ctrl+Return leaves the focus in the page sliding away.
    gtk_widget_grab_focus(run->page.pause_button);

    run->start = Clock::now();
    const RunSettings settings = run_settings_from(settings_or_default());
    // One image at a time when the executor would run fewer than two threads.
    run->failures.one_by_one =
        (settings.thread_count == 0 ? PipelineExecutor::available_parallelism()
                                    : settings.thread_count) < 2;
    // The workers take every core: they start once the page has been drawn,
    // so its first frame does not wait behind them.
    GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(host.window));
    // The run lives as long as its worker may send.
    run->wake = MainWake::create([run] { return poll_run(run); });
    run->worker =
        BatchWorker::start(std::move(job), settings, clock != nullptr, run->wake->waker());
    if (clock) {
        std::weak_ptr<BatchRun> weak = run;
        auto handler = std::make_shared<gulong>(0);
        *handler =
            connect<void(GdkFrameClock*)>(clock, "after-paint", [weak, handler](GdkFrameClock* c) {
                if (auto r = weak.lock()) r->worker->open_gate();
                g_signal_handler_disconnect(c, *handler);
            });
    }
    set_data(host.window, kRunKey, RunHolder{run});
}

void run_processing(const BatchHost& host) {
    auto included = included_files(*host.state.loaded_files, *host.state.excluded_files);
    if (included.empty()) return;
    // Absolute paths, so the history names the files wherever it is read.
    for (auto& p : included) {
        std::error_code ec;
        if (auto abs = fs::absolute(p, ec); !ec) p = std::move(abs);
    }
    const JobConfig config = *host.state.job_config;
    // Never into a private folder of pasted or downloaded images, which the
    // window deletes.
    ProcessingJob job =
        build_processing_job(included, batch_folders_of(host.state, included), config);
    if (!existing_files_prompt_applies(job, config))
        return continue_processing(host, std::move(job));
    const auto names = predict_existing_outputs(job);
    if (names.empty()) return continue_processing(host, std::move(job));

    const ExistingFilesPrompt prompt = existing_files_prompt(names);
    GtkWidget* alert = compat::alert_dialog_new(prompt.heading.c_str(), prompt.body.c_str());
    compat::alert_dialog_add_response(alert, "rename", "Auto-rename");
    compat::alert_dialog_add_response(alert, "skip", "Skip Existing");
    compat::alert_dialog_add_response(alert, "overwrite", "Overwrite All",
                                      ADW_RESPONSE_DESTRUCTIVE);
    compat::alert_dialog_set_default_response(alert, "rename");
    compat::alert_dialog_set_close_response(alert, "rename");
    auto held = std::make_shared<ProcessingJob>(std::move(job));
    compat::alert_dialog_choose(alert, GTK_WIDGET(host.window),
                                [host, held](const std::string& response) {
                                    held->overwrite = overwrite_for_response(response);
                                    continue_processing(host, std::move(*held));
                                });
}

bool batch_running(GtkWindow* window) {
    return run_of(window) != nullptr;
}

bool finish_batch_before_close(GtkWindow* window, std::function<void()> then) {
    BatchRun* found = run_of(window);
    if (!found) return false;
    BatchRun& run = *found;
    if (run.closing) return true;  // already on its way out
    run.closing = true;
    run.close_then = std::move(then);
    run.worker->cancel->store(true);
    return true;
}

void undo_last_batch(const BatchHost& host) {
    const auto entries = storage::HistoryStore().list();
    if (!entries) {
        toast(host.toast_overlay,
              "No processing history available. Process a batch first before undoing.", 0);
        return;
    }
    if (entries->empty()) {
        toast(host.toast_overlay, "No batches to undo. Process some images first.", 0);
        return;
    }
    const storage::HistoryEntry& newest = entries->back();
    if (newest.output_files.empty()) {
        toast(host.toast_overlay,
              "No output files recorded for last batch. The batch may have been already undone.",
              0);
        return;
    }
    const UndoCount count = undo_entry(newest, host.desktop.trash);
    // Takes the place of the completion toast, whose Undo would offer a
    // batch already taken back.
    AdwToast* t = compat::toast_new(undo_toast_text(count));
    adw_toast_set_timeout(t, 5);
    show_batch_toast(host.toast_overlay, t);
}

void show_batch_toast(GtkWidget* overlay, AdwToast* toast) {
    compat::toast_line_replace(overlay, toast);
}

}  // namespace zintavel::gtk
