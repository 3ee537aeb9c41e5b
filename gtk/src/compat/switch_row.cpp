/*
 * Builds a switch row from an action row with a GtkSwitch as suffix. The switch is stored under an
 * object-data key that the getter, setter and toggle hook read back. Every accessor needs a row
 * made by switch_row_new.
 */
#include "compat/switch_row.hpp"

#include <adwaita.h>

#include "compat/plain_text.hpp"
#include "support/gobject_ptr.hpp"

namespace zintavel::gtk::compat {

GtkWidget* switch_row_new(const char* title, const char* subtitle) {
    GtkWidget* row = action_row_new(title, subtitle);
    GtkWidget* sw = gtk_switch_new();
    gtk_widget_set_valign(sw, GTK_ALIGN_CENTER);
    adw_action_row_add_suffix(ADW_ACTION_ROW(row), sw);
    // Activating the row activates the switch.
    adw_action_row_set_activatable_widget(ADW_ACTION_ROW(row), sw);
    g_object_set_data(G_OBJECT(row), "zintavel-switch", sw);
    return row;
}

GtkSwitch* switch_row_get_switch(GtkWidget* row) {
    return GTK_SWITCH(g_object_get_data(G_OBJECT(row), "zintavel-switch"));
}

bool switch_row_get_active(GtkWidget* row) {
    return gtk_switch_get_active(switch_row_get_switch(row));
}

void switch_row_set_active(GtkWidget* row, bool active) {
    gtk_switch_set_active(switch_row_get_switch(row), active);
}

void switch_row_on_toggled(GtkWidget* row, std::function<void(bool)> on_change) {
    // The callback reads the state again from the switch each time active is notified.
    connect<void(GObject*, GParamSpec*)>(
        switch_row_get_switch(row), "notify::active",
        [on_change = std::move(on_change)](GObject* sw, GParamSpec*) {
            on_change(gtk_switch_get_active(GTK_SWITCH(sw)));
        });
}

}  // namespace zintavel::gtk::compat
