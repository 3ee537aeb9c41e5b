// The builders of the ten wizard pages. Each takes the shared window state
// and returns a navigation page; the pages are built once per window.
#pragma once

#include <gtk/gtk.h>

#include "state/app_state.hpp"

namespace zintavel::gtk::steps {

GtkWidget* build_workflow_page(const AppState& state);
GtkWidget* build_images_page(const AppState& state);
GtkWidget* build_resize_page(const AppState& state);
GtkWidget* build_adjustments_page(const AppState& state);
GtkWidget* build_convert_page(const AppState& state);
GtkWidget* build_compress_page(const AppState& state);
GtkWidget* build_metadata_page(const AppState& state);
GtkWidget* build_watermark_page(const AppState& state);
GtkWidget* build_rename_page(const AppState& state);
GtkWidget* build_output_page(const AppState& state);

}  // namespace zintavel::gtk::steps
