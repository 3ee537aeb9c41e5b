#include "window/window_services.hpp"

#include <gtk/gtk.h>

#include "dialogs/preset_dialogs.hpp"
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
    services.save_preset_dialog = save_preset_dialog;
    services.import_preset = import_preset;
    services.build_settings_dialog = [](WindowContext& c) { show_settings_dialog(c); };
    return services;
}

}  // namespace zintavel::gtk
