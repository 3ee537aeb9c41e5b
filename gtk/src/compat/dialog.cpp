#include "compat/dialog.hpp"

#include <memory>
#include <utility>

#include "compat/toolbar_view.hpp"
#include "support/accessible.hpp"
#include "support/focus_in_view.hpp"
#include "support/gobject_ptr.hpp"
#include "support/widget_tree.hpp"

namespace zintavel::gtk::compat {

void close_on_escape(GtkWidget* window) {
    GtkEventController* keys = gtk_shortcut_controller_new();
    gtk_shortcut_controller_add_shortcut(
        GTK_SHORTCUT_CONTROLLER(keys),
        gtk_shortcut_new(gtk_shortcut_trigger_parse_string("Escape|<Control>w"),
                         gtk_named_action_new("window.close")));
    gtk_widget_add_controller(window, keys);
}

void join_parent_application(GtkWidget* window, GtkWidget* parent) {
    if (!parent || !GTK_IS_WINDOW(parent)) return;
    gtk_window_set_transient_for(GTK_WINDOW(window), GTK_WINDOW(parent));
    // GTK 4.8 destroys a destroy-with-parent window with its parent but keeps
    // it pointing at that parent; a dialog freed later (a key event or a
    // signal still holding it) then unhooked itself from a freed window. So
    // the dialog lets go of its parent first, then goes.
    gtk_window_set_destroy_with_parent(GTK_WINDOW(window), FALSE);
    auto dialog = std::shared_ptr<GWeakRef>(new GWeakRef, [](GWeakRef* r) {
        g_weak_ref_clear(r);
        delete r;
    });
    g_weak_ref_init(dialog.get(), window);
    connect<void(GtkWidget*)>(parent, "destroy", [dialog](GtkWidget*) {
        auto* w = static_cast<GtkWindow*>(g_weak_ref_get(dialog.get()));
        if (!w) return;
        gtk_window_set_transient_for(w, nullptr);
        gtk_window_destroy(w);
        g_object_unref(w);
    });
    // A window of the application answers its accelerators (Ctrl+Q), as the
    // main window does while a modal dialog holds its keys.
    if (GtkApplication* app = gtk_window_get_application(GTK_WINDOW(parent)))
        gtk_window_set_application(GTK_WINDOW(window), app);
}

namespace {

constexpr const char* kTitleButtonsKey = "zintavel-title-buttons";

// Each title button as a Tab stop named by what it does.
void make_buttons_focusable(GListModel* children) {
    static constexpr std::pair<const char*, const char*> kNames[] = {
        {"close", "Close"}, {"maximize", "Maximize"}, {"minimize", "Minimize"}};
    for (guint i = 0; i < g_list_model_get_n_items(children); ++i) {
        auto* child = static_cast<GtkWidget*>(g_list_model_get_item(children, i));
        if (GTK_IS_BUTTON(child)) {
            gtk_widget_set_can_focus(child, TRUE);
            for (const auto& [style, name] : kNames)
                if (gtk_widget_has_css_class(child, style)) set_accessible_label(child, name);
        }
        g_object_unref(child);
    }
}

// GTK 4.8 keeps the title buttons (Close) out of the Tab order: a keyboard
// user reaches them as a mouse user does. They are made anew whenever the
// window's decoration changes, so each new one is made focusable too.
void title_buttons_in_tab_order(GtkWidget* header) {
    walk_widgets(header, [](GtkWidget* w) {
        if (!GTK_IS_WINDOW_CONTROLS(w)) return;
        gtk_widget_set_can_focus(w, TRUE);  // lets the focus in to its buttons
        GListModel* children = gtk_widget_observe_children(w);
        g_signal_connect(children, "items-changed",
                         G_CALLBACK(+[](GListModel* list, guint, guint, guint, gpointer) {
                             make_buttons_focusable(list);
                         }),
                         nullptr);
        make_buttons_focusable(children);
        g_object_set_data_full(G_OBJECT(w), kTitleButtonsKey, children, g_object_unref);
    });
}

}  // namespace

GtkWidget* dialog_new(const char* title, GtkWidget* content, int width, int height) {
    GtkWidget* window = adw_window_new();
    gtk_window_set_title(GTK_WINDOW(window), title);
    gtk_window_set_modal(GTK_WINDOW(window), TRUE);
    gtk_window_set_default_size(GTK_WINDOW(window), width, height);
    GtkWidget* view = toolbar_view_new();
    GtkWidget* header = adw_header_bar_new();
    title_buttons_in_tab_order(header);
    toolbar_view_add_top_bar(view, header);
    toolbar_view_set_content(view, content);
    adw_window_set_content(ADW_WINDOW(window), view);
    close_on_escape(window);
    keep_focus_in_view(GTK_WINDOW(window));
    // The dialog opens on its first control, not on Close above it, which
    // comes first in the Tab order.
    connect<void(GtkWidget*)>(
        window, "show",
        [header, content](GtkWidget* w) {
            GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(w));
            if (!focus || gtk_widget_is_ancestor(focus, header))
                gtk_widget_child_focus(content, GTK_DIR_TAB_FORWARD);
        },
        true);
    return window;
}

void dialog_present(GtkWidget* dialog, GtkWidget* parent) {
    join_parent_application(dialog, parent);
    gtk_window_present(GTK_WINDOW(dialog));
}

void dialog_close(GtkWidget* dialog) {
    gtk_window_close(GTK_WINDOW(dialog));
}

namespace {

// libadwaita 1.2 lays the responses out twice, in a row and in a column, and
// shows the one that fits; GTK 4.8 would offer both sets to assistive
// technologies, every answer twice. Only the shown set is presented.
void present_shown_responses_only(GtkWidget* alert) {
    GtkWidget* squeezer = find_widget_by_type(alert, ADW_TYPE_SQUEEZER);
    if (!squeezer) return;
    const auto hide_unshown = [](GtkWidget* layouts) {
        GtkWidget* shown = adw_squeezer_get_visible_child(ADW_SQUEEZER(layouts));
        for (GtkWidget* c = gtk_widget_get_first_child(layouts); c;
             c = gtk_widget_get_next_sibling(c))
            gtk_accessible_update_state(GTK_ACCESSIBLE(c), GTK_ACCESSIBLE_STATE_HIDDEN,
                                        shown != nullptr && c != shown, -1);
    };
    hide_unshown(squeezer);
    connect<void(GObject*, GParamSpec*)>(
        squeezer, "notify::visible-child",
        [hide_unshown](GObject* layouts, GParamSpec*) { hide_unshown(GTK_WIDGET(layouts)); });
}

}  // namespace

GtkWidget* alert_dialog_new(const char* heading, const char* body) {
    GtkWidget* alert = adw_message_dialog_new(nullptr, heading, body);
    adw_message_dialog_set_heading_use_markup(ADW_MESSAGE_DIALOG(alert), FALSE);
    adw_message_dialog_set_body_use_markup(ADW_MESSAGE_DIALOG(alert), FALSE);
    present_shown_responses_only(alert);
    return alert;
}

void alert_dialog_add_response(GtkWidget* alert, const char* id, const char* label,
                               AdwResponseAppearance appearance) {
    adw_message_dialog_add_response(ADW_MESSAGE_DIALOG(alert), id, label);
    adw_message_dialog_set_response_appearance(ADW_MESSAGE_DIALOG(alert), id, appearance);
    // GTK 4.8 reads the button's label and then the label it is labelled by:
    // "Skip Skip". An explicit name is read once.
    walk_widgets(alert, [label](GtkWidget* w) {
        if (!GTK_IS_BUTTON(w)) return;
        const char* text = gtk_button_get_label(GTK_BUTTON(w));
        if (text && std::string_view(text) == label) set_accessible_label(w, label);
    });
}

void alert_dialog_set_default_response(GtkWidget* alert, const char* id) {
    adw_message_dialog_set_default_response(ADW_MESSAGE_DIALOG(alert), id);
}

void alert_dialog_set_close_response(GtkWidget* alert, const char* id) {
    adw_message_dialog_set_close_response(ADW_MESSAGE_DIALOG(alert), id);
}

void alert_dialog_choose(GtkWidget* alert, GtkWidget* parent,
                         std::function<void(const std::string&)> on_response) {
    // AdwMessageDialog closes itself only when a button is clicked; a response
    // given any other way would leave it open, still holding on_response and
    // whatever it captured. So the first response ends the dialog, at once:
    // hidden first and destroyed on a later turn of the loop, GTK 4.8 went on
    // sizing the freed window's surface. (Unanswered, it goes with its
    // parent: message dialogs destroy with it.)
    auto answered = std::make_shared<bool>(false);
    connect<void(AdwMessageDialog*, const char*)>(
        alert, "response",
        [on_response = std::move(on_response), answered](AdwMessageDialog* self, const char* id) {
            if (*answered) return;
            *answered = true;
            // The emission holds the dialog; after a click it is destroyed
            // already, and destroying again does nothing. The parent is let go
            // first: on_response may close it, and the dialog, freed after
            // the emission, would then unhook itself from a freed parent.
            gtk_window_set_transient_for(GTK_WINDOW(self), nullptr);
            gtk_window_destroy(GTK_WINDOW(self));
            on_response(id ? id : "");
        });
    join_parent_application(alert, parent);
    gtk_window_set_modal(GTK_WINDOW(alert), TRUE);
    gtk_window_present(GTK_WINDOW(alert));
}

}  // namespace zintavel::gtk::compat
