// Stand in for GtkFontDialogButton and GtkColorDialogButton (GTK 4.10) over
// the 4.8 font and colour buttons, and for AdwShortcutLabel over
// GtkShortcutLabel.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>

namespace zintavel::gtk::compat {

GtkWidget* font_dialog_button_new();
// The chosen font as a Pango description string ("" for none).
std::string font_dialog_button_get_font(GtkWidget* button);
void font_dialog_button_set_font(GtkWidget* button, const std::string& description);
// The title of the dialog the button opens.
void font_dialog_button_set_title(GtkWidget* button, const char* title);
void font_dialog_button_on_changed(GtkWidget* button, std::function<void(const std::string&)> cb);

GtkWidget* color_dialog_button_new(bool with_alpha);
GdkRGBA color_dialog_button_get_rgba(GtkWidget* button);
void color_dialog_button_set_rgba(GtkWidget* button, const GdkRGBA& rgba);
void color_dialog_button_set_title(GtkWidget* button, const char* title);
void color_dialog_button_on_changed(GtkWidget* button, std::function<void(const GdkRGBA&)> cb);

GtkWidget* shortcut_label_new(const char* accelerator);

}  // namespace zintavel::gtk::compat
