/*
 * Walks and searches a widget tree depth first, and puts the keyboard focus back into an area
 * whose window has lost it.
 */
#include "support/widget_tree.hpp"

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

bool focus_into_if_lost(GtkWidget* area) {
    GtkRoot* root = area ? gtk_widget_get_root(area) : nullptr;
    // An area outside a window, or one not mapped, is left alone.
    if (!root || !gtk_widget_get_mapped(area)) return false;
    GtkWidget* focus = gtk_root_get_focus(root);
    if (focus && gtk_widget_is_drawable(focus) && gtk_widget_is_sensitive(focus)) return false;
    // A forward move lands on the area's first focusable control; it returns false when the area
    // has none.
    return gtk_widget_child_focus(area, GTK_DIR_TAB_FORWARD);
}

}  // namespace zintavel::gtk
