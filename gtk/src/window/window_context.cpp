/*
 * Keeps a window's context alive by storing a shared pointer to it on the GtkWindow under a fixed
 * key, then finds it again from the window or from any widget inside it. It also shows plain and
 * undoable toasts on a given overlay, and the context's toast methods forward to them.
 */
#include "window/window_context.hpp"

#include "compat/plain_text.hpp"
#include "support/gobject_ptr.hpp"

namespace zintavel::gtk {
namespace {

// The one key both attach_window_context and window_context use, so a context stored by one is
// found by the other.
constexpr const char* kContextKey = "zintavel-window-context";

}  // namespace

void WindowContext::toast(std::string_view text, int timeout_seconds) const {
    show_toast(toast_overlay, text, timeout_seconds);
}

void WindowContext::undo_toast(std::string_view text, std::function<void()> undo) const {
    show_undo_toast(toast_overlay, text, std::move(undo));
}

void attach_window_context(GtkWindow* window, std::shared_ptr<WindowContext> context) {
    // The window keeps its own shared_ptr under kContextKey, and window_context reads it back from
    // there.
    set_data(window, kContextKey, std::move(context));
}

WindowContext* window_context(GtkWindow* window) {
    if (!window) return nullptr;
    // A window with nothing stored under the key, such as a dialog, yields null rather than a
    // context.
    auto* held = get_data<std::shared_ptr<WindowContext>>(window, kContextKey);
    return held ? held->get() : nullptr;
}

WindowContext* window_context_of(GtkWidget* widget) {
    GtkRoot* root = widget ? gtk_widget_get_root(widget) : nullptr;
    // The root may be something other than a GtkWindow, or there may be none when the widget is
    // unparented; both give null.
    return root && GTK_IS_WINDOW(root) ? window_context(GTK_WINDOW(root)) : nullptr;
}

void show_toast(GtkWidget* toast_overlay, std::string_view text, int timeout_seconds) {
    AdwToast* toast = compat::toast_new(text);
    // Zero or a negative value leaves the toast's own default timeout in place.
    if (timeout_seconds > 0) adw_toast_set_timeout(toast, static_cast<guint>(timeout_seconds));
    compat::toast_overlay_add(toast_overlay, toast);
}

void show_undo_toast(GtkWidget* toast_overlay, std::string_view text, std::function<void()> undo) {
    AdwToast* toast = compat::toast_new(text);
    // Long enough to notice what went and take it back.
    adw_toast_set_timeout(toast, 10);
    adw_toast_set_button_label(toast, "Undo");
    // The undo function moves into the handler; if it is empty, pressing Undo does nothing.
    connect<void(AdwToast*)>(toast, "button-clicked", [undo = std::move(undo)](AdwToast*) {
        if (undo) undo();
    });
    compat::toast_overlay_add(toast_overlay, toast);
}

}  // namespace zintavel::gtk
