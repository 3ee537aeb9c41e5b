/*
 * Small helpers that the Settings pages share for combo rows, switch rows, groups and pages, so
 * every page builds its rows the same way.
 */
#include "dialogs/settings_parts.hpp"

#include <utility>

#include "compat/combo_row.hpp"
#include "compat/switch_row.hpp"
#include "support/accessible.hpp"
#include "support/gobject_ptr.hpp"

namespace zintavel::gtk::settings_parts {

// Copies the views into owned strings, which is the form compat::combo_row_new takes.
std::vector<std::string> items_of(std::span<const std::string_view> items) {
    return {items.begin(), items.end()};
}

GtkWidget* combo(const char* title, const char* subtitle, std::span<const std::string_view> items,
                 size_t selected) {
    GtkWidget* row = compat::combo_row_new(title, subtitle, items_of(items));
    adw_combo_row_set_use_subtitle(ADW_COMBO_ROW(row), TRUE);
    adw_combo_row_set_selected(ADW_COMBO_ROW(row), static_cast<guint>(selected));
    return row;
}

void on_selected(GtkWidget* row, std::function<void(size_t)> changed) {
    connect<void(GObject*, GParamSpec*)>(row, "notify::selected",
                                         [changed = std::move(changed)](GObject* r, GParamSpec*) {
                                             changed(adw_combo_row_get_selected(ADW_COMBO_ROW(r)));
                                         });
}

GtkWidget* switch_row(const char* title, const char* subtitle, bool active,
                      std::function<void(bool)> changed) {
    GtkWidget* row = compat::switch_row_new(title, subtitle);
    set_accessible_label(GTK_WIDGET(compat::switch_row_get_switch(row)), title);
    // The starting value is set before the handler is attached, so building the row never calls
    // changed.
    compat::switch_row_set_active(row, active);
    compat::switch_row_on_toggled(row, std::move(changed));
    return row;
}

GtkWidget* suffix_button(GtkWidget* button) {
    // Centred so the button does not stretch to the row's height.
    gtk_widget_set_valign(button, GTK_ALIGN_CENTER);
    return button;
}

void add(GtkWidget* group, GtkWidget* row) {
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(group), row);
}

GtkWidget* page(const char* title, const char* icon) {
    GtkWidget* p = adw_preferences_page_new();
    adw_preferences_page_set_title(ADW_PREFERENCES_PAGE(p), title);
    adw_preferences_page_set_icon_name(ADW_PREFERENCES_PAGE(p), icon);
    return p;
}

void add_group(GtkWidget* p, GtkWidget* group) {
    adw_preferences_page_add(ADW_PREFERENCES_PAGE(p), ADW_PREFERENCES_GROUP(group));
}

}  // namespace zintavel::gtk::settings_parts
