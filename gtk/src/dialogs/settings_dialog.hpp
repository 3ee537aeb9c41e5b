// The Settings dialog: output, interface, file-manager entries, processing,
// display overrides, notifications and watch folders. It reads config.json
// when built and writes it once when closed; the display overrides and the
// file-manager entries act at once. When config.json cannot be read it says
// so and writes nothing, so the file stays as it is.
#pragma once

#include <gtk/gtk.h>

#include <functional>

#include "records/config.hpp"

namespace zintavel::gtk {

// Builds the dialog and presents it over the window; returns it. `saved`
// hears the settings once they are written, so the window can use them at once.
GtkWidget* show_settings_dialog(GtkWindow* parent,
                                std::function<void(const config::AppConfig&)> saved = {});

}  // namespace zintavel::gtk
