#include "compat/dialog.hpp"

#include <memory>

#include "compat/toolbar_view.hpp"
#include "support/gobject_ptr.hpp"

namespace zintavel::gtk::compat {

GtkWidget* dialog_new(const char* title, GtkWidget* content, int width, int height) {
    GtkWidget* window = adw_window_new();
    gtk_window_set_title(GTK_WINDOW(window), title);
    gtk_window_set_modal(GTK_WINDOW(window), TRUE);
    gtk_window_set_default_size(GTK_WINDOW(window), width, height);
    gtk_window_set_destroy_with_parent(GTK_WINDOW(window), TRUE);
    GtkWidget* view = toolbar_view_new();
    toolbar_view_add_top_bar(view, adw_header_bar_new());
    toolbar_view_set_content(view, content);
    adw_window_set_content(ADW_WINDOW(window), view);
    return window;
}

void dialog_present(GtkWidget* dialog, GtkWidget* parent) {
    if (parent) gtk_window_set_transient_for(GTK_WINDOW(dialog), GTK_WINDOW(parent));
    gtk_window_present(GTK_WINDOW(dialog));
}

void dialog_close(GtkWidget* dialog) {
    gtk_window_close(GTK_WINDOW(dialog));
}

GtkWidget* alert_dialog_new(const char* heading, const char* body) {
    GtkWidget* alert = adw_message_dialog_new(nullptr, heading, body);
    adw_message_dialog_set_heading_use_markup(ADW_MESSAGE_DIALOG(alert), FALSE);
    adw_message_dialog_set_body_use_markup(ADW_MESSAGE_DIALOG(alert), FALSE);
    return alert;
}

void alert_dialog_add_response(GtkWidget* alert, const char* id, const char* label,
                               AdwResponseAppearance appearance) {
    adw_message_dialog_add_response(ADW_MESSAGE_DIALOG(alert), id, label);
    adw_message_dialog_set_response_appearance(ADW_MESSAGE_DIALOG(alert), id, appearance);
}

void alert_dialog_set_default_response(GtkWidget* alert, const char* id) {
    adw_message_dialog_set_default_response(ADW_MESSAGE_DIALOG(alert), id);
}

void alert_dialog_set_close_response(GtkWidget* alert, const char* id) {
    adw_message_dialog_set_close_response(ADW_MESSAGE_DIALOG(alert), id);
}

void alert_dialog_choose(GtkWidget* alert, GtkWidget* parent,
                         std::function<void(const std::string&)> on_response) {
    // AdwMessageDialog closes itself only when a button is clicked; a response
    // given any other way would leave it open, still holding on_response and
    // whatever it captured. So the first response ends the dialog. (It
    // already goes with its parent: message dialogs destroy with it.)
    auto answered = std::make_shared<bool>(false);
    connect<void(AdwMessageDialog*, const char*)>(
        alert, "response",
        [on_response = std::move(on_response), answered](AdwMessageDialog* self, const char* id) {
            if (*answered) return;
            *answered = true;
            gtk_widget_set_visible(GTK_WIDGET(self), FALSE);
            g_idle_add_full(
                G_PRIORITY_DEFAULT,
                [](gpointer w) -> gboolean {
                    gtk_window_destroy(GTK_WINDOW(w));
                    return G_SOURCE_REMOVE;
                },
                g_object_ref(self), g_object_unref);
            on_response(id ? id : "");
        });
    if (parent) gtk_window_set_transient_for(GTK_WINDOW(alert), GTK_WINDOW(parent));
    gtk_window_set_modal(GTK_WINDOW(alert), TRUE);
    gtk_window_present(GTK_WINDOW(alert));
}

}  // namespace zintavel::gtk::compat
