#include "window/window_services.hpp"

#include <gtk/gtk.h>

#include "dialogs/help_windows.hpp"
#include "dialogs/history_dialog.hpp"
#include "dialogs/settings_dialog.hpp"
#include "window/window_context.hpp"

namespace zintavel::gtk {
namespace {

// Shows the Images page's "loaded" child while images are loaded.
void show_images_state(WindowContext& context, size_t loaded_count) {
    const auto& images = context.pages.images;
    if (!images.stack) return;
    gtk_stack_set_visible_child_name(GTK_STACK(images.stack),
                                     loaded_count > 0 ? "loaded" : "empty");
}

}  // namespace

WindowServices default_window_services() {
    WindowServices services;
    services.update_images_count_label = show_images_state;
    services.build_settings_dialog = [](WindowContext& c) { show_settings_dialog(c); };
    services.show_history_dialog = [](WindowContext& c) { show_history_dialog(c); };
    services.show_shortcuts_window = [](WindowContext& c) { show_shortcuts_window(c); };
    services.show_step_help = [](WindowContext& c, size_t step) { show_step_help(c, step); };
    services.show_whats_new_dialog = [](WindowContext& c) { show_whats_new_dialog(c); };
    services.open_folder = [](WindowContext&, const std::filesystem::path& folder) {
        open_folder_with_default_app(folder);
    };
    return services;
}

}  // namespace zintavel::gtk
