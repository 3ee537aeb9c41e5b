/*
 * Installs one CSS sheet, for the format cards, preview thumbnails and split hint, on the default
 * display. It uses application priority. A data key on the display records that the sheet is
 * installed and also owns the provider, so later calls return at once.
 */
#include "pages/output_style.hpp"

#include <gtk/gtk.h>

namespace zintavel::gtk::steps {

namespace {
constexpr const char* kStyle = R"css(
flowbox.format-cards > flowboxchild { padding: 0; background: none; border-radius: 12px; }
flowbox.format-cards > flowboxchild:selected .card {
  box-shadow: inset 0 0 0 2px @accent_bg_color;
  background-color: mix(@card_bg_color, @accent_bg_color, 0.08);
}
flowbox.format-cards > flowboxchild:selected .card label.heading { color: @accent_color; }
frame.preview-thumb { border-radius: 6px; border: 2px solid transparent; }
frame.preview-thumb.accent { border-color: @accent_bg_color; }
label.split-hint {
  background-color: rgba(0, 0, 0, 0.6); color: white; opacity: 1;
  border-radius: 999px; padding: 4px 12px;
}
)css";
}  // namespace

void ensure_output_steps_style() {
    GdkDisplay* display = gdk_display_get_default();
    // With no display nothing is installed. A second call finds the key and returns.
    if (!display || g_object_get_data(G_OBJECT(display), "zintavel-output-steps-style")) return;
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, kStyle, -1);
    gtk_style_context_add_provider_for_display(display, GTK_STYLE_PROVIDER(provider),
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    // The display takes the provider's only reference and unrefs it when the data is dropped.
    g_object_set_data_full(G_OBJECT(display), "zintavel-output-steps-style", provider,
                           g_object_unref);
}

}  // namespace zintavel::gtk::steps
