/*
 * Widget-tree searches and accessibility helpers for the window and its pages. The finders walk
 * depth first through walk_widgets and keep the first match. Accessible properties cannot be read
 * back, so set_accessible_label also stores a copy of the label as object data; accessible_label
 * and find_widget_by_accessible_label read that copy. set_cell_tooltip stores its text the same
 * way for a query-tooltip handler.
 */
#include "support/utils.hpp"

#include <adwaita.h>

namespace zintavel::gtk {

void walk_widgets(GtkWidget* root, const std::function<void(GtkWidget*)>& visit) {
    if (!root) return;
    visit(root);
    for (GtkWidget* c = gtk_widget_get_first_child(root); c; c = gtk_widget_get_next_sibling(c))
        walk_widgets(c, visit);
}

GtkWidget* find_widget_by_type(GtkWidget* root, GType type) {
    GtkWidget* found = nullptr;
    walk_widgets(root, [&](GtkWidget* w) {
        // walk_widgets cannot stop early, so after the first match the rest of the tree is still
        // visited and ignored.
        if (!found && G_TYPE_CHECK_INSTANCE_TYPE(w, type)) found = w;
    });
    return found;
}

GtkWidget* find_widget_by_name(GtkWidget* root, std::string_view name) {
    GtkWidget* found = nullptr;
    walk_widgets(root, [&](GtkWidget* w) {
        if (!found && name == gtk_widget_get_name(w)) found = w;
    });
    return found;
}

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

namespace {
constexpr const char* kCellTooltipKey = "zintavel-cell-tooltip";
}

void set_cell_tooltip(GtkWidget* widget, const char* text) {
    // The stored text also marks that the handler is connected: a later call only replaces the
    // text and never connects a second handler.
    const bool connected = g_object_get_data(G_OBJECT(widget), kCellTooltipKey) != nullptr;
    g_object_set_data_full(G_OBJECT(widget), kCellTooltipKey, g_strdup(text ? text : ""), g_free);
    if (connected) return;
    g_signal_connect(widget, "query-tooltip",
                     G_CALLBACK(+[](GtkWidget* w, int, int, gboolean, GtkTooltip* tooltip,
                                    gpointer) -> gboolean {
                         // The text is read at each query, so a new set_cell_tooltip takes effect
                         // without reconnecting; an empty text shows no tooltip.
                         const std::string text = cell_tooltip(w);
                         if (text.empty()) return FALSE;
                         gtk_tooltip_set_text(tooltip, text.c_str());
                         return TRUE;
                     }),
                     nullptr);
    // Without has-tooltip, GTK emits no query-tooltip for the widget.
    gtk_widget_set_has_tooltip(widget, TRUE);
}

std::string cell_tooltip(GtkWidget* widget) {
    const auto* text =
        static_cast<const char*>(g_object_get_data(G_OBJECT(widget), kCellTooltipKey));
    return text ? text : "";
}

void set_row_activatable_widget(GtkWidget* row, GtkWidget* widget) {
    adw_action_row_set_activatable_widget(ADW_ACTION_ROW(row), widget);
    // The relation is cleared after the row is set, so a label given earlier stays the widget's
    // whole name.
    if (!accessible_label(widget).empty())
        gtk_accessible_reset_relation(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_RELATION_LABELLED_BY);
}

void set_composite_accessible_label(GtkWidget* widget, const char* label) {
    set_accessible_label(widget, label);
    // The walk visits the root first, so when the widget is itself a button, find returns it; the
    // inner != widget check keeps it from being labelled twice.
    if (GtkWidget* inner = find_widget_by_type(widget, GTK_TYPE_BUTTON); inner && inner != widget)
        set_accessible_label(inner, label);
}

void flow_box_append_labelled(GtkWidget* flow, GtkWidget* child, const char* label) {
    gtk_flow_box_append(GTK_FLOW_BOX(flow), child);
    // gtk_flow_box_append wraps any other widget in a new GtkFlowBoxChild, so the label goes on
    // that wrapper, the cell the flow box focuses.
    GtkWidget* cell = GTK_IS_FLOW_BOX_CHILD(child) ? child : gtk_widget_get_parent(child);
    if (cell) set_accessible_label(cell, label);
}

void make_activatable(GtkWidget* row_or_cell) {
    if (GTK_IS_LIST_BOX_ROW(row_or_cell))
        gtk_list_box_row_set_activatable(GTK_LIST_BOX_ROW(row_or_cell), TRUE);
    // GTK 4.8 lists a widget's own action groups as its accessible actions.
    GSimpleActionGroup* group = g_simple_action_group_new();
    GSimpleAction* activate = g_simple_action_new("activate", nullptr);
    // Activating the row runs the list's "row-activated" (the flow box's
    // "child-activated"), as a click does.
    g_signal_connect_object(activate, "activate",
                            G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer widget) {
                                gtk_widget_activate(GTK_WIDGET(widget));
                            }),
                            row_or_cell, GConnectFlags(0));
    g_action_map_add_action(G_ACTION_MAP(group), G_ACTION(activate));
    // The map and the widget hold their own references, so the local ones are dropped here.
    g_object_unref(activate);
    gtk_widget_insert_action_group(row_or_cell, "item", G_ACTION_GROUP(group));
    g_object_unref(group);
}

void set_expander_switch_label(GtkWidget* expander_row, const char* label) {
    // Only the first switch in walk order is labelled; with no switch, nothing happens.
    if (GtkWidget* sw = find_widget_by_type(expander_row, GTK_TYPE_SWITCH))
        set_accessible_label(sw, label);
}

GtkWidget* find_widget_by_accessible_label(GtkWidget* root, std::string_view label) {
    GtkWidget* found = nullptr;
    walk_widgets(root, [&](GtkWidget* w) {
        // A widget that was never labelled reads as "", so an empty label matches the first
        // unlabelled widget.
        if (!found && accessible_label(w) == label) found = w;
    });
    return found;
}

GtkWidget* decorative_icon(const char* icon_name, int pixel_size) {
    GtkWidget* image =
        GTK_WIDGET(g_object_new(GTK_TYPE_IMAGE, "accessible-role", GTK_ACCESSIBLE_ROLE_PRESENTATION,
                                "icon-name", icon_name, nullptr));
    // Zero or a negative size keeps the icon's default size.
    if (pixel_size > 0) gtk_image_set_pixel_size(GTK_IMAGE(image), pixel_size);
    return image;
}

GtkWidget* flat_icon_button(GtkWidget* button, const char* icon, const char* tooltip,
                            const char* accessible) {
    // A widget that is not a button gets no icon, but it still gets the tooltip, the flat class
    // and the label.
    if (GTK_IS_BUTTON(button)) gtk_button_set_icon_name(GTK_BUTTON(button), icon);
    gtk_widget_set_tooltip_text(button, tooltip);
    gtk_widget_add_css_class(button, "flat");
    if (accessible) set_accessible_label(button, accessible);
    return button;
}

}  // namespace zintavel::gtk
