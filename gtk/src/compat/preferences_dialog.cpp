/*
 * Builds a modal preferences window with search turned off and closing on Escape, and presents it
 * after joining the parent's application. Pages are added with preferences_dialog_add, which needs
 * an AdwPreferencesPage.
 */
#include "compat/preferences_dialog.hpp"

#include "compat/dialog.hpp"
#include "support/focus_in_view.hpp"
#include "support/widget_tree.hpp"

namespace zintavel::gtk::compat {

GtkWidget* preferences_dialog_new(const char* title) {
    GtkWidget* window = adw_preferences_window_new();
    gtk_window_set_title(GTK_WINDOW(window), title);
    gtk_window_set_modal(GTK_WINDOW(window), TRUE);
    adw_preferences_window_set_search_enabled(ADW_PREFERENCES_WINDOW(window), FALSE);
    // The search entry stays in the window, never shown; GTK 4.8 would still
    // list it, unnamed, to assistive technologies.
    if (GtkWidget* search = find_widget_by_type(window, GTK_TYPE_SEARCH_ENTRY))
        gtk_accessible_update_state(GTK_ACCESSIBLE(search), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
    close_on_escape(window);
    keep_focus_in_view(GTK_WINDOW(window));
    return window;
}

void preferences_dialog_add(GtkWidget* dialog, GtkWidget* preferences_page) {
    adw_preferences_window_add(ADW_PREFERENCES_WINDOW(dialog),
                               ADW_PREFERENCES_PAGE(preferences_page));
}

void preferences_dialog_present(GtkWidget* dialog, GtkWidget* parent) {
    join_parent_application(dialog, parent);
    gtk_window_present(GTK_WINDOW(dialog));
}

}  // namespace zintavel::gtk::compat
