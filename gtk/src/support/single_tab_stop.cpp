#include "support/single_tab_stop.hpp"

namespace zintavel::gtk {
namespace {

bool is_tab(guint keyval) {
    return keyval == GDK_KEY_Tab || keyval == GDK_KEY_KP_Tab || keyval == GDK_KEY_ISO_Left_Tab;
}

// Space and Enter both act on the focused item, as they do on a button.
bool is_press(guint keyval) {
    return keyval == GDK_KEY_space || keyval == GDK_KEY_KP_Space || keyval == GDK_KEY_Return ||
           keyval == GDK_KEY_KP_Enter || keyval == GDK_KEY_ISO_Enter;
}

// Moves the window's focus past `container`: for the length of one focus
// move the container takes none, so the window's own Tab order goes on
// with the control after it (or before it, backwards).
void leave(GtkWidget* container, GtkDirectionType direction) {
    GtkRoot* root = gtk_widget_get_root(container);
    if (!root) return;
    gtk_widget_set_can_focus(container, FALSE);
    g_signal_emit_by_name(root, "move-focus", direction);
    gtk_widget_set_can_focus(container, TRUE);
}

gboolean on_key(GtkEventControllerKey* keys, guint keyval, guint, GdkModifierType state,
                gpointer data) {
    GtkWidget* container = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(keys));
    GtkWidget* item = gtk_widget_get_focus_child(container);
    if (!item) return FALSE;
    const auto mods = state & gtk_accelerator_get_default_mod_mask();
    if (is_tab(keyval)) {
        if (mods & ~(GDK_SHIFT_MASK | GDK_CONTROL_MASK)) return FALSE;
        const GtkDirectionType direction = (mods & GDK_SHIFT_MASK) || keyval == GDK_KEY_ISO_Left_Tab
                                               ? GTK_DIR_TAB_BACKWARD
                                               : GTK_DIR_TAB_FORWARD;
        if (!gtk_widget_child_focus(item, direction)) leave(container, direction);
        return TRUE;
    }
    const auto& on_press = *static_cast<const ItemKey*>(data);
    if (is_press(keyval) && mods == 0 && on_press) {
        // Only the item itself: a key on a button inside it presses that button.
        GtkRoot* root = gtk_widget_get_root(container);
        if (!root || gtk_root_get_focus(root) != item) return FALSE;
        return on_press(item);
    }
    return FALSE;
}

}  // namespace

void make_single_tab_stop(GtkWidget* container, ItemKey on_press) {
    GtkEventController* keys = gtk_event_controller_key_new();
    // Before the items' own key bindings, which would take Space and Enter.
    gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
    g_signal_connect_data(
        keys, "key-pressed", G_CALLBACK(on_key), new ItemKey(std::move(on_press)),
        [](gpointer data, GClosure*) { delete static_cast<ItemKey*>(data); }, GConnectFlags{});
    gtk_widget_add_controller(container, keys);
}

}  // namespace zintavel::gtk
