// Stands in for AdwDialog and AdwAlertDialog (libadwaita 1.5): a modal
// window with its own header bar presented over a parent, and an alert with
// responses over AdwMessageDialog. Headings and bodies are plain text.
#pragma once

#include <adwaita.h>

#include <functional>
#include <string>

namespace zintavel::gtk::compat {

// A modal dialog window titled `title` whose body is `content`.
GtkWidget* dialog_new(const char* title, GtkWidget* content, int width, int height);
void dialog_present(GtkWidget* dialog, GtkWidget* parent);
void dialog_close(GtkWidget* dialog);
// Escape and Ctrl+W close `window`, as they close the dialogs of later libadwaita.
void close_on_escape(GtkWidget* window);
// Makes `window` transient for `parent` and a window of its application.
void join_parent_application(GtkWidget* window, GtkWidget* parent);

GtkWidget* alert_dialog_new(const char* heading, const char* body);
void alert_dialog_add_response(GtkWidget* alert, const char* id, const char* label,
                               AdwResponseAppearance appearance = ADW_RESPONSE_DEFAULT);
void alert_dialog_set_default_response(GtkWidget* alert, const char* id);
void alert_dialog_set_close_response(GtkWidget* alert, const char* id);
// Presents the alert over `parent` and calls `on_response` once with the chosen
// id; the alert then goes away (unanswered, it goes with its parent).
void alert_dialog_choose(GtkWidget* alert, GtkWidget* parent,
                         std::function<void(const std::string&)> on_response);

}  // namespace zintavel::gtk::compat
