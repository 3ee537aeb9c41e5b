#include "window/window_services.hpp"

#include <gtk/gtk.h>

#include "batch/batch_queue.hpp"
#include "batch/batch_window.hpp"
#include "dialogs/help_windows.hpp"
#include "dialogs/history_dialog.hpp"
#include "dialogs/preset_dialogs.hpp"
#include "dialogs/settings_dialog.hpp"
#include "intake/intake_window.hpp"
#include "onboarding/welcome.hpp"
#include "pages/images_grid.hpp"
#include "watch_folders/watch_monitor.hpp"
#include "window/window_context.hpp"

namespace zintavel::gtk {
namespace {

// Shows the Images page's "loaded" child while images are loaded, with the
// grid and count following the loaded files.
void show_images_state(WindowContext& context, size_t) {
    const auto& images = context.pages.images;
    if (!images.stack) return;
    steps::refresh_images_view(images.stack, context.state);
}

// The history dialog reaches the window's desktop services when a row asks.
HistoryDesktop history_desktop(const WindowContext::Weak& weak) {
    HistoryDesktop desktop;
    desktop.open_folder = [weak](const std::filesystem::path& folder) {
        auto context = weak.lock();
        if (context && context->services.desktop.open_folder)
            context->services.desktop.open_folder(folder);
    };
    desktop.trash = [weak]() -> storage::TrashFunction {
        auto context = weak.lock();
        if (context && context->services.desktop.trash) return context->services.desktop.trash;
        return {};
    };
    return desktop;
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
    window.refresh_workflow = [weak] {
        auto c = weak.lock();
        if (c && c->state.wizard->current_step == 0 && c->pages.workflow.on_shown)
            c->pages.workflow.on_shown();
    };
    window.is_open = [weak] { return !weak.expired(); };
    return window;
}

WindowServices default_window_services() {
    WindowServices services;
    services.update_images_count_label = show_images_state;
    services.run_processing = run_processing_in;
    services.open_file_chooser = [](WindowContext& c) { open_file_chooser(c); };
    services.open_output_chooser = [](WindowContext& c) { open_output_chooser(c); };
    services.paste_images_from_clipboard = [](WindowContext& c) { paste_images_from_clipboard(c); };
    services.undo_last_batch = undo_last_batch_in;
    services.desktop = real_desktop_services();
    services.save_preset_dialog = [](WindowContext& c) { save_preset_dialog(preset_window(c)); };
    services.import_preset = [](WindowContext& c) { import_preset(preset_window(c)); };
    services.build_settings_dialog = [](WindowContext& c) { show_settings_dialog(c.window); };
    services.add_current_batch_to_queue = add_current_batch_to_queue;
    services.batch_ended = [](WindowContext& c, const BatchResult*, const std::string*) {
        schedule_next_queued_batch(c);
    };
    services.start_watch_monitoring = start_watch_monitoring;
    services.process_queue = process_next_queued_batch;
    services.show_history_dialog = [](WindowContext& c) {
        show_history_dialog(c.window, history_desktop(c.weak()));
    };
    services.show_shortcuts_window = [](WindowContext& c) { show_shortcuts_window(c.window); };
    services.show_step_help = [](WindowContext& c, size_t step) { show_step_help(c.window, step); };
    services.show_whats_new_dialog = [](WindowContext& c) { show_whats_new_dialog(c.window); };
    services.show_welcome_if_first_launch = [](WindowContext& c) {
        show_welcome_if_first_launch(c);
    };
    return services;
}

}  // namespace zintavel::gtk
