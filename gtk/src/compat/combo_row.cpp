/*
 * Builds the drop-down rows: combo_row_new gives an AdwComboRow a string list model and a list
 * factory from combo_label_factory. The factory's setup gives each list item a box holding a
 * start-aligned label and a check icon. Bind fills the label, names the list's own cell for
 * assistive technologies, and hooks show_check to the row's selected-item, so only the chosen
 * item's mark is opaque. Unbind removes that hook, so a recycled item does not follow the row
 * twice. A data key on each cell makes its accessible action be added once, however often the cell
 * is rebound.
 */
#include "compat/combo_row.hpp"

#include <adwaita.h>

#include "compat/plain_text.hpp"
#include "support/accessible.hpp"
#include "support/gobject_ptr.hpp"
#include "support/icon_widgets.hpp"

namespace zintavel::gtk::compat {

namespace {

// Set on a list cell once its accessible activate action is added; cells are reused across binds.
constexpr const char* kChoosable = "zintavel-choosable";

// The list's own widget around an item's content: its parent.
GtkWidget* list_item_widget(GtkWidget* content) {
    return gtk_widget_get_parent(content);
}

// The check mark of a list item shows on the row's chosen item only; it
// keeps its room on the others, so the labels do not move.
void show_check(GObject* row, GParamSpec*, gpointer list_item) {
    auto* item = GTK_LIST_ITEM(list_item);
    GtkWidget* box = gtk_list_item_get_child(item);
    // The check is the box's last child, because setup appends it after the label; an item with no
    // child yet is skipped.
    GtkWidget* check = box ? gtk_widget_get_last_child(box) : nullptr;
    if (!check) return;
    gpointer shown = gtk_list_item_get_item(item);
    // An unbound item (NULL) never counts as chosen, even when the row has no selection and its
    // selected item is NULL too.
    const bool chosen = shown && shown == adw_combo_row_get_selected_item(ADW_COMBO_ROW(row));
    gtk_widget_set_opacity(check, chosen ? 1.0 : 0.0);
}

}  // namespace

GtkListItemFactory* combo_label_factory(GtkWidget* row) {
    GtkListItemFactory* factory = gtk_signal_list_item_factory_new();
    connect<void(GtkSignalListItemFactory*, GObject*)>(
        factory, "setup", [](GtkSignalListItemFactory*, GObject* object) {
            if (!GTK_IS_LIST_ITEM(object)) return;
            GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
            gtk_widget_set_margin_top(box, 8);
            gtk_widget_set_margin_bottom(box, 8);
            gtk_widget_set_margin_start(box, 8);
            gtk_widget_set_margin_end(box, 8);
            // No text yet: bind sets it for each item, since one box serves many items in turn.
            GtkWidget* label = gtk_label_new(nullptr);
            gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
            gtk_widget_set_hexpand(label, TRUE);
            gtk_box_append(GTK_BOX(box), label);
            gtk_box_append(GTK_BOX(box), decorative_icon("object-select-symbolic"));
            gtk_list_item_set_child(GTK_LIST_ITEM(object), box);
        });
    connect<void(GtkSignalListItemFactory*, GObject*)>(
        factory, "bind", [row](GtkSignalListItemFactory*, GObject* object) {
            if (!GTK_IS_LIST_ITEM(object)) return;
            auto* item = gtk_list_item_get_item(GTK_LIST_ITEM(object));
            GtkWidget* box = gtk_list_item_get_child(GTK_LIST_ITEM(object));
            GtkWidget* label = box ? gtk_widget_get_first_child(box) : nullptr;
            if (!GTK_IS_STRING_OBJECT(item) || !GTK_IS_LABEL(label)) return;
            const char* text = gtk_string_object_get_string(GTK_STRING_OBJECT(item));
            gtk_label_set_text(GTK_LABEL(label), text);
            // The mark follows the row's choice however it is made.
            g_signal_connect_object(row, "notify::selected-item", G_CALLBACK(show_check), object,
                                    GConnectFlags(0));
            // Called once directly, so the mark is right at bind time and not only after the row's
            // next change of selection.
            show_check(G_OBJECT(row), nullptr, object);
            // GTK 4.8 reads a list's item by its own name, not its label's,
            // and offers no action to choose it.
            GtkWidget* cell = list_item_widget(box);
            if (!cell) return;
            set_accessible_label(cell, text);
            // A recycled cell is bound again for each item it shows; the key keeps one action per
            // cell instead of one per bind.
            if (!g_object_get_data(G_OBJECT(cell), kChoosable)) {
                // As a click does: the row takes the item the list selects.
                add_accessible_action(cell, "item", "activate", [cell] {
                    // The (FALSE, FALSE) arguments select only this item, neither adding to nor
                    // extending the selection.
                    gtk_widget_activate_action(cell, "listitem.select", "(bb)", FALSE, FALSE);
                    gtk_widget_activate(cell);
                });
                g_object_set_data(G_OBJECT(cell), kChoosable, GINT_TO_POINTER(1));
            }
        });
    connect<void(GtkSignalListItemFactory*, GObject*)>(
        factory, "unbind", [row](GtkSignalListItemFactory*, GObject* object) {
            // Matched by function and data, so only this item's handler goes; without this, the
            // next bind of the same item would add a second handler.
            g_signal_handlers_disconnect_by_func(row, reinterpret_cast<gpointer>(show_check),
                                                 object);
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
    // The row keeps its own reference to the model; this drops the one gtk_string_list_new
    // returned.
    g_object_unref(model);
    GtkListItemFactory* factory = combo_label_factory(row);
    adw_combo_row_set_list_factory(ADW_COMBO_ROW(row), factory);
    // As with the model, the row holds the factory and this releases the creation reference.
    g_object_unref(factory);
    make_activatable(row);  // opens the list, as a click does
    return row;
}

std::string combo_row_chosen_text(GtkWidget* row) {
    gpointer item =
        ADW_IS_COMBO_ROW(row) ? adw_combo_row_get_selected_item(ADW_COMBO_ROW(row)) : nullptr;
    // A widget that is not an AdwComboRow, or a row with no selection, gives "".
    return GTK_IS_STRING_OBJECT(item) ? gtk_string_object_get_string(GTK_STRING_OBJECT(item)) : "";
}

}  // namespace zintavel::gtk::compat
