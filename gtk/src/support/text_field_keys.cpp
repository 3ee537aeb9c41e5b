/*
 * Sends text-editing commands to the window's focused widget, but only when that widget is an
 * editable text view or editable. forward_to_text_field reads the root's focus, checks it with
 * is_editable_text, then either clears the selection itself or activates the GTK action named by
 * action_for. keep_escape_in_text_fields swallows a plain Escape while such a field has the focus.
 */
#include "support/text_field_keys.hpp"

namespace zintavel::gtk {
namespace {

// A read-only text view or entry counts as no text field, so the command is left to the window.
bool is_editable_text(GtkWidget* w) {
    if (GTK_IS_TEXT_VIEW(w)) return gtk_text_view_get_editable(GTK_TEXT_VIEW(w));
    if (GTK_IS_EDITABLE(w)) return gtk_editable_get_editable(GTK_EDITABLE(w));
    return false;
}

// SelectNone has no action: forward_to_text_field sends it to select_none before this is called.
const char* action_for(TextCommand command) {
    switch (command) {
        case TextCommand::Paste:
            return "clipboard.paste";
        case TextCommand::SelectAll:
            return "selection.select-all";
        case TextCommand::Undo:
            return "text.undo";
        case TextCommand::SelectNone:
            return nullptr;
    }
    return nullptr;
}

// An empty range at the cursor drops the selection and leaves the cursor where it was.
void select_none(GtkWidget* w) {
    if (GTK_IS_TEXT_VIEW(w)) {
        GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(w));
        GtkTextIter cursor;
        gtk_text_buffer_get_iter_at_mark(buffer, &cursor, gtk_text_buffer_get_insert(buffer));
        gtk_text_buffer_select_range(buffer, &cursor, &cursor);
    } else {
        const int pos = gtk_editable_get_position(GTK_EDITABLE(w));
        gtk_editable_select_region(GTK_EDITABLE(w), pos, pos);
    }
}

}  // namespace

bool forward_to_text_field(GtkWidget* window, TextCommand command) {
    if (!window || !GTK_IS_ROOT(window)) return false;
    GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window));
    if (!focus || !is_editable_text(focus)) return false;
    if (command == TextCommand::SelectNone)
        select_none(focus);
    else
        gtk_widget_activate_action(focus, action_for(command), nullptr);
    return true;
}

void take_typed_number(GtkWidget* window) {
    if (!window || !GTK_IS_ROOT(window)) return;
    GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window));
    if (GtkWidget* spin = focus ? gtk_widget_get_ancestor(focus, GTK_TYPE_SPIN_BUTTON) : nullptr)
        gtk_spin_button_update(GTK_SPIN_BUTTON(spin));
}

void keep_escape_in_text_fields(GtkWidget* widget) {
    // In the capture phase, so it comes before the window's accelerators:
    // Escape there goes back a step.
    GtkEventController* keys = gtk_event_controller_key_new();
    gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
    g_signal_connect(
        keys, "key-pressed",
        G_CALLBACK(+[](GtkEventControllerKey* c, guint keyval, guint, GdkModifierType state,
                       gpointer) -> gboolean {
            // Escape with a modifier, such as Ctrl, still reaches the window's accelerators.
            if (keyval != GDK_KEY_Escape || (state & gtk_accelerator_get_default_mod_mask()))
                return FALSE;
            GtkWidget* w = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(c));
            GtkRoot* root = gtk_widget_get_root(w);
            GtkWidget* focus = root ? gtk_root_get_focus(root) : nullptr;
            return focus && is_editable_text(focus);
        }),
        nullptr);
    GtkRoot* root = gtk_widget_get_root(widget);
    // On the root the controller sees keys from every field in the window; a widget not yet in a
    // window gets it on itself alone.
    gtk_widget_add_controller(root ? GTK_WIDGET(root) : widget, keys);
}

}  // namespace zintavel::gtk
