#include "compat/combo_row.hpp"

#include <adwaita.h>

#include "compat/plain_text.hpp"
#include "support/accessible.hpp"
#include "support/gobject_ptr.hpp"

namespace zintavel::gtk::compat {

namespace {

constexpr const char* kChoosable = "zintavel-choosable";

// The list's own widget around an item's content: its parent.
GtkWidget* list_item_widget(GtkWidget* content) {
    return gtk_widget_get_parent(content);
}

}  // namespace

GtkListItemFactory* combo_label_factory() {
    GtkListItemFactory* factory = gtk_signal_list_item_factory_new();
    connect<void(GtkSignalListItemFactory*, GObject*)>(
        factory, "setup", [](GtkSignalListItemFactory*, GObject* object) {
            if (!GTK_IS_LIST_ITEM(object)) return;
            GtkWidget* label = gtk_label_new(nullptr);
            gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
            gtk_widget_set_margin_top(label, 8);
            gtk_widget_set_margin_bottom(label, 8);
            gtk_widget_set_margin_start(label, 8);
            gtk_widget_set_margin_end(label, 8);
            gtk_list_item_set_child(GTK_LIST_ITEM(object), label);
        });
    connect<void(GtkSignalListItemFactory*, GObject*)>(
        factory, "bind", [](GtkSignalListItemFactory*, GObject* object) {
            if (!GTK_IS_LIST_ITEM(object)) return;
            auto* item = gtk_list_item_get_item(GTK_LIST_ITEM(object));
            GtkWidget* child = gtk_list_item_get_child(GTK_LIST_ITEM(object));
            if (!GTK_IS_STRING_OBJECT(item) || !GTK_IS_LABEL(child)) return;
            const char* text = gtk_string_object_get_string(GTK_STRING_OBJECT(item));
            gtk_label_set_text(GTK_LABEL(child), text);
            // GTK 4.8 reads a list's item by its own name, not its label's,
            // and offers no action to choose it.
            GtkWidget* cell = list_item_widget(child);
            if (!cell) return;
            set_accessible_label(cell, text);
            if (!g_object_get_data(G_OBJECT(cell), kChoosable)) {
                // As a click does: the row takes the item the list selects.
                add_accessible_action(cell, "item", "activate", [cell] {
                    gtk_widget_activate_action(cell, "listitem.select", "(bb)", FALSE, FALSE);
                    gtk_widget_activate(cell);
                });
                g_object_set_data(G_OBJECT(cell), kChoosable, GINT_TO_POINTER(1));
            }
        });
    return factory;
}

GtkWidget* combo_row_new(const char* title, const char* subtitle,
                         const std::vector<std::string>& items) {
    GtkWidget* row = adw_combo_row_new();
    row_set_title(row, title);
    if (subtitle) row_set_subtitle(row, subtitle);
    GtkStringList* model = gtk_string_list_new(nullptr);
    for (const auto& item : items)
        gtk_string_list_append(model, item.c_str());
    adw_combo_row_set_model(ADW_COMBO_ROW(row), G_LIST_MODEL(model));
    g_object_unref(model);
    GtkListItemFactory* factory = combo_label_factory();
    adw_combo_row_set_list_factory(ADW_COMBO_ROW(row), factory);
    g_object_unref(factory);
    make_activatable(row);  // opens the list, as a click does
    return row;
}

}  // namespace zintavel::gtk::compat
