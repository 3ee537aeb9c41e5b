/*
 * Wraps the GTK 4.8 font and colour buttons behind functions named for the later dialog buttons,
 * so callers create, read, set and watch a chooser button in one way. The deprecation warnings are
 * silenced for the whole file. Each getter reads through the chooser interface, and each change
 * callback is handed the value read back from the button that fired.
 */
#include "compat/chooser_buttons.hpp"

#include "support/gobject_ptr.hpp"

// The 4.8 choosers are deprecated from 4.10 on; this layer is the one place
// that uses them.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

namespace zintavel::gtk::compat {

GtkWidget* font_dialog_button_new() {
    GtkWidget* button = gtk_font_button_new();
    // The button draws its own label in the chosen font.
    gtk_font_button_set_use_font(GTK_FONT_BUTTON(button), TRUE);
    return button;
}

std::string font_dialog_button_get_font(GtkWidget* button) {
    // The chooser returns a newly allocated string, or NULL when no font is chosen; take_string
    // turns that into the returned std::string.
    return take_string(gtk_font_chooser_get_font(GTK_FONT_CHOOSER(button)));
}

void font_dialog_button_set_font(GtkWidget* button, const std::string& description) {
    gtk_font_chooser_set_font(GTK_FONT_CHOOSER(button), description.c_str());
}

void font_dialog_button_set_title(GtkWidget* button, const char* title) {
    gtk_font_button_set_title(GTK_FONT_BUTTON(button), title);
}

void font_dialog_button_on_changed(GtkWidget* button, std::function<void(const std::string&)> cb) {
    // font-set fires only when the user picks a font in the dialog, so font_dialog_button_set_font
    // does not call cb.
    connect<void(GtkFontButton*)>(button, "font-set", [cb = std::move(cb)](GtkFontButton* b) {
        cb(font_dialog_button_get_font(GTK_WIDGET(b)));
    });
}

GtkWidget* color_dialog_button_new(bool with_alpha) {
    GtkWidget* button = gtk_color_button_new();
    gtk_color_chooser_set_use_alpha(GTK_COLOR_CHOOSER(button), with_alpha);
    return button;
}

GdkRGBA color_dialog_button_get_rgba(GtkWidget* button) {
    GdkRGBA rgba{};
    gtk_color_chooser_get_rgba(GTK_COLOR_CHOOSER(button), &rgba);
    return rgba;
}

void color_dialog_button_set_rgba(GtkWidget* button, const GdkRGBA& rgba) {
    gtk_color_chooser_set_rgba(GTK_COLOR_CHOOSER(button), &rgba);
}

void color_dialog_button_set_title(GtkWidget* button, const char* title) {
    gtk_color_button_set_title(GTK_COLOR_BUTTON(button), title);
}

void color_dialog_button_on_changed(GtkWidget* button, std::function<void(const GdkRGBA&)> cb) {
    // color-set, like font-set, fires on the user's choice only, not on
    // color_dialog_button_set_rgba.
    connect<void(GtkColorButton*)>(button, "color-set", [cb = std::move(cb)](GtkColorButton* b) {
        cb(color_dialog_button_get_rgba(GTK_WIDGET(b)));
    });
}

GtkWidget* shortcut_label_new(const char* accelerator) {
    return gtk_shortcut_label_new(accelerator);
}

}  // namespace zintavel::gtk::compat

G_GNUC_END_IGNORE_DEPRECATIONS
