/*
 * Builds a spin row from an action row with a numeric spin button as suffix. The button is kept
 * under an object-data key so the getters and the change hook can find it again. Every accessor
 * needs a row made by spin_row_new.
 */
#include "compat/spin_row.hpp"

#include <adwaita.h>

#include "compat/plain_text.hpp"
#include "support/gobject_ptr.hpp"

namespace zintavel::gtk::compat {

GtkWidget* spin_row_new(const char* title, const char* subtitle, double min, double max,
                        double step, unsigned digits) {
    GtkWidget* row = action_row_new(title, subtitle);
    GtkWidget* spin = gtk_spin_button_new_with_range(min, max, step);
    // digits sets the decimals shown: range 0 to 10, step 0.5 and digits 1 shows values such as
    // 2.5.
    gtk_spin_button_set_digits(GTK_SPIN_BUTTON(spin), digits);
    gtk_spin_button_set_numeric(GTK_SPIN_BUTTON(spin), TRUE);
    gtk_widget_set_valign(spin, GTK_ALIGN_CENTER);
    adw_action_row_add_suffix(ADW_ACTION_ROW(row), spin);
    // Activating the row activates the spin button.
    adw_action_row_set_activatable_widget(ADW_ACTION_ROW(row), spin);
    // Plain data with no reference: the spin button lives on as the row's child.
    g_object_set_data(G_OBJECT(row), "zintavel-spin", spin);
    return row;
}

GtkSpinButton* spin_row_get_spin_button(GtkWidget* row) {
    return GTK_SPIN_BUTTON(g_object_get_data(G_OBJECT(row), "zintavel-spin"));
}

double spin_row_get_value(GtkWidget* row) {
    return gtk_spin_button_get_value(spin_row_get_spin_button(row));
}

void spin_row_set_value(GtkWidget* row, double value) {
    gtk_spin_button_set_value(spin_row_get_spin_button(row), value);
}

void spin_row_on_value_changed(GtkWidget* row, std::function<void(double)> on_change) {
    connect<void(GtkSpinButton*)>(spin_row_get_spin_button(row), "value-changed",
                                  [on_change = std::move(on_change)](GtkSpinButton* spin) {
                                      on_change(gtk_spin_button_get_value(spin));
                                  });
}

}  // namespace zintavel::gtk::compat
