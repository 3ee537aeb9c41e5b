/*
 * Wires each window command to the module that does its work. Every Command entry turns the
 * WindowContext into the narrower struct that module asks for (PresetWindow, IntakeWindow,
 * WelcomeWindow, TourWindow, HistoryDesktop) and calls it. Those structs hold lambdas that capture
 * only a weak pointer to the context. A dialog, chooser or tour that outlives its window therefore
 * finds the context gone and does nothing. default_window_services gathers the entries into one
 * WindowServices value.
 */
#include "window/window_services.hpp"

#include <adwaita.h>

#include "dialogs/help_windows.hpp"
#include "dialogs/history_dialog.hpp"
#include "dialogs/preset_dialogs.hpp"
#include "dialogs/settings_dialog.hpp"
#include "intake/intake_window.hpp"
#include "onboarding/tour.hpp"
#include "onboarding/welcome.hpp"
#include "pages/images_grid.hpp"
#include "support/widget_tree.hpp"
#include "watch_folders/watch_monitor.hpp"
#include "watch_folders/watch_panel.hpp"
#include "window/batch_window.hpp"
#include "window/main_window.hpp"
#include "window/window_context.hpp"

namespace zintavel::gtk {
namespace {

// Shows the Images page's "loaded" child while images are loaded, with the
// grid and count following the loaded files.
void show_images_state(WindowContext& context, size_t) {
    // The loaded count is not read here; the view takes the whole state. A window whose Images
    // page has no stack is left as it is.
    const auto& images = context.pages.images;
    if (!images.stack) return;
    steps::refresh_images_view(images.stack, context.state);
}

// The history dialog reaches the window's desktop services when a row asks.
HistoryDesktop history_desktop(const WindowContext::Weak& weak) {
    HistoryDesktop desktop;
    // The context is locked at click time, so a row clicked after the window closed, or with no
    // open_folder service, opens nothing.
    desktop.open_folder = [weak](const std::filesystem::path& folder) {
        auto context = weak.lock();
        if (context && context->services.desktop.open_folder)
            context->services.desktop.open_folder(folder);
    };
    // The caller receives an empty TrashFunction when the window is gone or has no trash service,
    // and must check it before calling.
    desktop.trash = [weak]() -> storage::TrashFunction {
        auto context = weak.lock();
        if (context && context->services.desktop.trash) return context->services.desktop.trash;
        return {};
    };
    return desktop;
}

// The parts of the window the tour points at.
TourWindow tour_window(WindowContext& context) {
    const WindowContext::Weak weak = context.weak();
    TourWindow window;
    // Looked up on each call, so the tour gets the widgets as they are now; null once the window's
    // context is gone.
    window.target = [weak](TourTarget target) -> GtkWidget* {
        auto c = weak.lock();
        if (!c) return nullptr;
        switch (target) {
            case TourTarget::Content:
                return c->nav_view;
            case TourTarget::StepIndicator:
                return c->step_indicator_scroller;
            case TourTarget::NextButton:
                return c->next_button;
            case TourTarget::MenuButton:
                return c->menu_button;
            case TourTarget::HelpButton:
                return c->help_button;
        }
        // Reached only for a value outside the listed targets.
        return nullptr;
    };
    window.is_open = [weak] {
        auto c = weak.lock();
        // Open only while the context lives and still has a window pointer.
        return c && c->window;
    };
    window.shown_step = [weak] {
        auto c = weak.lock();
        // The current step index is mapped to a StepId; a closed window or an index step_at does
        // not map falls back to Workflow.
        const auto step = c ? step_at(c->state.wizard->current_step) : std::nullopt;
        return step.value_or(StepId::Workflow);
    };
    return window;
}

// The welcome sets the window's output folder and hands over to the tour.
WelcomeWindow welcome_window(WindowContext& context) {
    const WindowContext::Weak weak = context.weak();
    WelcomeWindow window;
    // The raw window pointer is copied now, while the context surely exists.
    window.window = context.window;
    window.set_output_dir = [weak](std::optional<std::filesystem::path> folder) {
        // A nullopt folder clears the output folder; nothing is written if the window has closed.
        if (auto c = weak.lock()) *c->state.output_dir = std::move(folder);
    };
    // The tour struct is built now, while the context can be reached, and copied into the closure;
    // the tour starts only if the window still lives when the welcome closes.
    window.closed = [weak, tour = tour_window(context)] {
        if (!weak.expired()) show_tutorial_if_needed(tour);
    };
    return window;
}

}  // namespace

PresetWindow preset_window(WindowContext& context) {
    const WindowContext::Weak weak = context.weak();
    PresetWindow window;
    window.window = context.window;
    window.state = context.state;
    window.toast = [weak](const std::string& text) {
        if (auto c = weak.lock()) c->toast(text);
    };
    // Only while step 0 is shown: the workflow page re-reads its cards, for example after a preset
    // was saved or imported.
    window.refresh_workflow = [weak] {
        auto c = weak.lock();
        if (c && c->state.wizard->current_step == 0 && c->pages.workflow.on_shown)
            c->pages.workflow.on_shown();
    };
    window.is_open = [weak] { return !weak.expired(); };
    return window;
}

IntakeWindow intake_window(WindowContext& context) {
    const WindowContext::Weak weak = context.weak();
    IntakeWindow window;
    window.window = context.window;
    window.state = context.state;
    window.toast = [weak](std::string_view text, int timeout_seconds) {
        if (auto c = weak.lock()) c->toast(text, timeout_seconds);
    };
    // Passes the count at call time, so files added by a chooser or paste are counted.
    window.refresh_images = [weak] {
        auto c = weak.lock();
        if (c && c->services.update_images_count_label)
            c->services.update_images_count_label(*c, c->state.loaded_files->size());
    };
    // The row is found by its title text "Output Location" among all widgets under the Output
    // page; a row with another title is never updated, and a missing page does nothing.
    window.show_output_dir = [weak](const std::filesystem::path& folder) {
        auto c = weak.lock();
        GtkWidget* output = c ? c->pages.output.root : nullptr;
        if (!output) return;
        const std::string shown = folder.string();
        walk_widgets(output, [&](GtkWidget* w) {
            if (!ADW_IS_ACTION_ROW(w)) return;
            const char* title = adw_preferences_row_get_title(ADW_PREFERENCES_ROW(w));
            if (title && std::string_view(title) == "Output Location")
                adw_action_row_set_subtitle(ADW_ACTION_ROW(w), shown.c_str());
        });
    };
    window.is_open = [weak] { return !weak.expired(); };
    return window;
}

WindowServices default_window_services() {
    WindowServices services;
    // show_images_state matches the entry's signature, so it is stored directly without a wrapper.
    services.update_images_count_label = show_images_state;
    services.run_processing = run_processing_in;
    // Each call builds a fresh IntakeWindow from the context as it is now.
    services.open_file_chooser = [](WindowContext& c) { open_file_chooser(intake_window(c)); };
    services.open_output_chooser = [](WindowContext& c) { open_output_chooser(intake_window(c)); };
    services.paste_images_from_clipboard = [](WindowContext& c) {
        paste_images_from_clipboard(intake_window(c));
    };
    services.undo_last_batch = undo_last_batch_in;
    services.desktop = real_desktop_services();
    services.save_preset_dialog = [](WindowContext& c) { save_preset_dialog(preset_window(c)); };
    services.import_preset = [](WindowContext& c) { import_preset(preset_window(c)); };
    services.build_settings_dialog = [](WindowContext& c) {
        // Saved settings reach the state only if the window still exists when the dialog saves.
        show_settings_dialog(c.window, [weak = c.weak()](const config::AppConfig& saved) {
            if (auto context = weak.lock()) apply_output_settings(context->state, saved);
        });
    };
    services.add_current_batch_to_queue = [](WindowContext& c) {
        add_current_batch_to_queue(queue_window(c));
    };
    // The result and error are not read; whether the batch ended or failed, the queue moves on to
    // its next batch.
    services.batch_ended = [](WindowContext& c, const BatchResult*, const std::string*) {
        schedule_next_queued_batch(queue_window(c));
    };
    services.start_watch_monitoring = [](WindowContext& c) {
        // Watch messages become toasts only while the window lives.
        start_watch_monitoring(c.window, [weak = c.weak()](const std::string& text, int seconds) {
            if (auto context = weak.lock()) context->toast(text, seconds);
        });
        // A stored folder that is gone or cannot be watched does not say "Watching".
        if (GtkWidget* list = find_widget_by_name(GTK_WIDGET(c.window), "watch-folder-list"))
            show_watch_states(list, [window = c.window](const std::filesystem::path& folder) {
                return is_watched(window, folder);
            });
    };
    services.process_queue = [](WindowContext& c) { process_next_queued_batch(queue_window(c)); };
    services.show_history_dialog = [](WindowContext& c) {
        // The history dialog gets only weak access to the window's desktop services.
        show_history_dialog(c.window, history_desktop(c.weak()));
    };
    services.show_shortcuts_window = [](WindowContext& c) { show_shortcuts_window(c.window); };
    services.show_step_help = [](WindowContext& c, size_t step) { show_step_help(c.window, step); };
    services.show_whats_new_dialog = [](WindowContext& c) { show_whats_new_dialog(c.window); };
    services.show_welcome_if_first_launch = [](WindowContext& c) {
        show_welcome_if_first_launch(welcome_window(c));
    };
    return services;
}

}  // namespace zintavel::gtk
