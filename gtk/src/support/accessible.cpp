#include "support/accessible.hpp"

#include <adwaita.h>

#include "support/gobject_ptr.hpp"
#include "support/widget_tree.hpp"

namespace zintavel::gtk {

namespace {
constexpr const char* kAccessibleLabelKey = "zintavel-accessible-label";
}

void set_accessible_label(GtkWidget* widget, const char* label) {
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_PROPERTY_LABEL, label,
                                   -1);
    // GTK 4.8 names a widget by its label followed by the names of the widgets
    // labelling it, so "DPI" labelled by a row titled "DPI" would be read
    // "DPI DPI": an explicit label stands alone.
    gtk_accessible_reset_relation(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_RELATION_LABELLED_BY);
    // GTK 4.8 has no getter for accessible properties; keep a copy to find it by.
    g_object_set_data_full(G_OBJECT(widget), kAccessibleLabelKey, g_strdup(label ? label : ""),
                           g_free);
}

std::string accessible_label(GtkWidget* widget) {
    const auto* label =
        static_cast<const char*>(g_object_get_data(G_OBJECT(widget), kAccessibleLabelKey));
    return label ? label : "";
}

void set_row_activatable_widget(GtkWidget* row, GtkWidget* widget) {
    adw_action_row_set_activatable_widget(ADW_ACTION_ROW(row), widget);
    // Both the row and its check button act for a screen reader as for a click.
    if (GTK_IS_CHECK_BUTTON(widget)) {
        make_toggleable(widget);
        make_activatable(row);
    }
    if (!accessible_label(widget).empty())
        gtk_accessible_reset_relation(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_RELATION_LABELLED_BY);
}

void set_composite_accessible_label(GtkWidget* widget, const char* label) {
    set_accessible_label(widget, label);
    if (GtkWidget* inner = find_widget_by_type(widget, GTK_TYPE_BUTTON); inner && inner != widget)
        set_accessible_label(inner, label);
}

void flow_box_append_labelled(GtkWidget* flow, GtkWidget* child, const char* label) {
    gtk_flow_box_append(GTK_FLOW_BOX(flow), child);
    GtkWidget* cell = GTK_IS_FLOW_BOX_CHILD(child) ? child : gtk_widget_get_parent(child);
    if (cell) set_accessible_label(cell, label);
}

void add_accessible_action(GtkWidget* widget, const char* group_name, const char* name,
                           std::function<void()> run) {
    GSimpleActionGroup* group = g_simple_action_group_new();
    GSimpleAction* action = g_simple_action_new(name, nullptr);
    // The action lives in the widget's own group, so no longer than the widget.
    connect<void(GSimpleAction*, GVariant*)>(
        action, "activate", [run = std::move(run)](GSimpleAction*, GVariant*) { run(); });
    g_action_map_add_action(G_ACTION_MAP(group), G_ACTION(action));
    g_object_unref(action);
    gtk_widget_insert_action_group(widget, group_name, G_ACTION_GROUP(group));
    g_object_unref(group);
}

void make_activatable(GtkWidget* row_or_cell) {
    if (GTK_IS_LIST_BOX_ROW(row_or_cell))
        gtk_list_box_row_set_activatable(GTK_LIST_BOX_ROW(row_or_cell), TRUE);
    // Activating the row runs the list's "row-activated" (the flow box's
    // "child-activated"), as a click does.
    add_accessible_action(row_or_cell, "item", "activate",
                          [row_or_cell] { gtk_widget_activate(row_or_cell); });
}

void make_toggleable(GtkWidget* check_button) {
    // As clicked: a radio already chosen stays chosen.
    add_accessible_action(check_button, "check", "toggle",
                          [check_button] { gtk_widget_activate(check_button); });
}

void set_expander_switch_label(GtkWidget* expander_row, const char* label) {
    if (GtkWidget* sw = find_widget_by_type(expander_row, GTK_TYPE_SWITCH))
        set_accessible_label(sw, label);
}

GtkWidget* find_widget_by_accessible_label(GtkWidget* root, std::string_view label) {
    GtkWidget* found = nullptr;
    walk_widgets(root, [&](GtkWidget* w) {
        if (!found && accessible_label(w) == label) found = w;
    });
    return found;
}

}  // namespace zintavel::gtk
