#include "onboarding/tour.hpp"

#include <memory>
#include <string>

#include "storage/config_store.hpp"
#include "support/accessible.hpp"
#include "support/gobject_ptr.hpp"

namespace zintavel::gtk {
namespace {

GtkWidget* target_widget(const TourWindow& window, TourTarget target) {
    return window.target ? window.target(target) : nullptr;
}

GtkWidget* text_label(std::string_view text, std::initializer_list<const char*> classes) {
    GtkWidget* label = gtk_label_new(std::string(text).c_str());
    for (const char* c : classes)
        gtk_widget_add_css_class(label, c);
    gtk_widget_set_halign(label, GTK_ALIGN_START);
    return label;
}

constexpr const char* kGuardKey = "zintavel-tour-guard";
constexpr const char* kFollowKey = "zintavel-tour-follow";
constexpr const char* kEscapeKey = "zintavel-tour-escape";

// The stop on the wizard's pages follows the page shown: its handler on the
// page stack, taken off with the popover.
struct PageFollow {
    GtkWidget* stack = nullptr;
    gulong id = 0;
};

StepId shown_step(const TourWindow& window) {
    return window.shown_step ? window.shown_step() : StepId::Workflow;
}

// Takes the stop's Escape off the window.
void unhook_escape(GtkWidget* popover) {
    auto* hook = get_data<std::shared_ptr<GWeakRef>>(popover, kEscapeKey);
    if (!hook || !*hook) return;
    if (auto* keys = static_cast<GtkEventController*>(g_weak_ref_get(hook->get()))) {
        if (GtkWidget* on = gtk_event_controller_get_widget(keys))
            gtk_widget_remove_controller(on, keys);
        g_object_unref(keys);
    }
    hook->reset();
}

// Takes the popover off its widget once it has closed.
void remove_popover_later(GtkWidget* popover, std::function<void()> then) {
    unhook_escape(popover);
    gtk_popover_popdown(GTK_POPOVER(popover));
    g_object_ref(popover);
    idle_add_once([popover, then = std::move(then)] {
        if (const PageFollow* follow = get_data<PageFollow>(popover, kFollowKey);
            follow && follow->id) {
            g_signal_handler_disconnect(follow->stack, follow->id);
            set_data(popover, kFollowKey, PageFollow{});
        }
        if (GtkWidget* parent = gtk_widget_get_parent(popover)) {
            if (const gulong* id = get_data<gulong>(popover, kGuardKey))
                g_signal_handler_disconnect(parent, *id);
            gtk_widget_unparent(popover);
        }
        g_object_unref(popover);
        if (then) then();
    });
}

// What a screen reader says of the stop: its number and title, then its text.
void describe_stop(GtkWidget* popover, size_t index, const TourStopText& says) {
    set_accessible_label(popover, tour_accessible_label(index, says.title).c_str());
    const std::string text(says.text);
    gtk_accessible_update_property(GTK_ACCESSIBLE(popover), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION,
                                   text.c_str(), -1);
}

// The focus the stop's buttons had goes to the page shown: given back to
// what the stop pointed at, it could rest on the step indicator's pane,
// which has no name.
void focus_page(const TourWindow& window) {
    GtkWidget* content = target_widget(window, TourTarget::Content);
    GtkRoot* root = content ? gtk_widget_get_root(content) : nullptr;
    GtkWidget* focus = root ? gtk_root_get_focus(root) : nullptr;
    if (content && !(focus && gtk_widget_is_ancestor(focus, content)))
        gtk_widget_child_focus(content, GTK_DIR_TAB_FORWARD);
}

// Ends the tour from any stop, recorded as done.
void skip_tour(const TourWindow& window, GtkWidget* popover) {
    mark_tutorial_complete();
    remove_popover_later(popover, [window] { focus_page(window); });
}

std::shared_ptr<GWeakRef> weak_ref(gpointer object) {
    auto ref = std::shared_ptr<GWeakRef>(new GWeakRef, [](GWeakRef* r) {
        g_weak_ref_clear(r);
        delete r;
    });
    g_weak_ref_init(ref.get(), object);
    return ref;
}

// Escape, without modifiers, skips the tour while the stop is up.
GtkEventController* escape_skips(const TourWindow& window, std::shared_ptr<GWeakRef> stop) {
    GtkEventController* keys = gtk_event_controller_key_new();
    gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
    connect<gboolean(GtkEventControllerKey*, guint, guint, GdkModifierType)>(
        keys, "key-pressed",
        [window, stop = std::move(stop)](GtkEventControllerKey*, guint keyval, guint,
                                         GdkModifierType state) -> gboolean {
            if (keyval != GDK_KEY_Escape || (state & gtk_accelerator_get_default_mod_mask()))
                return FALSE;
            auto* popover = static_cast<GtkWidget*>(g_weak_ref_get(stop.get()));
            if (!popover) return FALSE;
            skip_tour(window, popover);
            g_object_unref(popover);
            return TRUE;
        });
    return keys;
}

bool is_focus_move(guint keyval) {
    switch (keyval) {
        case GDK_KEY_Tab:
        case GDK_KEY_KP_Tab:
        case GDK_KEY_ISO_Left_Tab:
        case GDK_KEY_Left:
        case GDK_KEY_Right:
        case GDK_KEY_Up:
        case GDK_KEY_Down:
        case GDK_KEY_KP_Left:
        case GDK_KEY_KP_Right:
        case GDK_KEY_KP_Up:
        case GDK_KEY_KP_Down:
            return true;
        default:
            return false;
    }
}

// A stop is a small dialog for the keyboard: it takes the focus on its
// forward button, Tab and the arrows go between its two buttons (the
// window's own order would leave the popover of a scroller or a menu button
// for good), and Escape skips the tour wherever the focus is in the window.
void make_keyboard_stop(const TourWindow& window, GtkWidget* popover, GtkWidget* skip,
                        GtkWidget* forward) {
    GtkEventController* keys = gtk_event_controller_key_new();
    connect<gboolean(GtkEventControllerKey*, guint, guint, GdkModifierType)>(
        keys, "key-pressed",
        [skip, forward](GtkEventControllerKey*, guint keyval, guint,
                        GdkModifierType state) -> gboolean {
            const auto mods = state & gtk_accelerator_get_default_mod_mask();
            if (!is_focus_move(keyval) || (mods & ~GDK_SHIFT_MASK)) return FALSE;
            gtk_widget_grab_focus(gtk_widget_has_focus(forward) ? skip : forward);
            return TRUE;
        });
    gtk_widget_add_controller(popover, keys);

    // With the focus on the stop's buttons key events start at the popover;
    // elsewhere they start at the window, whose own Escape goes back a step.
    // Both in the capture phase, ahead of that Escape and of the popover's
    // own, which would only hide it. The window's is taken off with the stop.
    GtkRoot* root = gtk_widget_get_root(popover);
    if (!root) return;
    const auto held = weak_ref(popover);
    GtkEventController* escape = escape_skips(window, held);
    gtk_widget_add_controller(GTK_WIDGET(root), escape);
    gtk_widget_add_controller(popover, escape_skips(window, held));
    set_data(popover, kEscapeKey, weak_ref(escape));
}

}  // namespace

void mark_tutorial_complete() {
    const storage::ConfigStore store;
    auto settings = store.load();
    if (!settings) return;  // never write over a file that cannot be read
    settings->tutorial_complete = true;
    (void)store.save(*settings);
}

void show_tutorial_if_needed(const TourWindow& window) {
    const auto settings = storage::ConfigStore().load();
    if (settings && settings->tutorial_complete) return;
    timeout_add_once(400, [window] { show_tour_stop(window, 0); });
}

void show_tour_stop(const TourWindow& window, size_t index) {
    if (!window.is_open || !window.is_open()) return;
    const auto shown =
        next_tour_stop(index, [&](TourTarget t) { return target_widget(window, t) != nullptr; });
    if (!shown) {
        mark_tutorial_complete();
        return;
    }
    index = *shown;
    const TourStop& stop = kTourStops[index];
    GtkWidget* target = target_widget(window, stop.target);
    const TourStopText says = tour_stop_text(index, shown_step(window));

    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
    gtk_widget_set_margin_top(box, 12);
    gtk_widget_set_margin_bottom(box, 12);
    gtk_widget_set_margin_start(box, 16);
    gtk_widget_set_margin_end(box, 16);
    gtk_widget_set_size_request(box, 280, -1);
    GtkWidget* dots = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    gtk_widget_set_halign(dots, GTK_ALIGN_CENTER);
    const auto marks = tour_dots(index);
    for (size_t i = 0; i < marks.size(); ++i) {
        GtkWidget* dot = text_label(marks[i], {i == index ? "accent" : "dim-label"});
        gtk_box_append(GTK_BOX(dots), dot);
    }
    gtk_box_append(GTK_BOX(box), dots);
    GtkWidget* title = text_label(says.title, {"title-3"});
    gtk_box_append(GTK_BOX(box), title);
    GtkWidget* text = text_label(says.text, {});
    gtk_label_set_wrap(GTK_LABEL(text), TRUE);
    gtk_label_set_max_width_chars(GTK_LABEL(text), 36);
    gtk_label_set_xalign(GTK_LABEL(text), 0.0f);
    gtk_box_append(GTK_BOX(box), text);
    gtk_box_append(GTK_BOX(box), text_label(tour_counter(index), {"dim-label", "caption"}));
    GtkWidget* buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
    gtk_widget_set_halign(buttons, GTK_ALIGN_END);
    gtk_widget_set_margin_top(buttons, 4);
    GtkWidget* skip = gtk_button_new_with_label("Skip Tour");
    gtk_widget_set_tooltip_text(skip, "Close the tour and start using Zintavel");
    gtk_widget_add_css_class(skip, "flat");
    const bool last = is_last_tour_stop(index);
    GtkWidget* forward = gtk_button_new_with_label(last ? "Done" : "Next");
    gtk_widget_set_tooltip_text(forward, last ? "Finish the tour" : "Go to the next tour stop");
    gtk_widget_add_css_class(forward, "suggested-action");
    gtk_widget_add_css_class(forward, "pill");
    gtk_box_append(GTK_BOX(buttons), skip);
    gtk_box_append(GTK_BOX(buttons), forward);
    gtk_box_append(GTK_BOX(box), buttons);

    // A dialog to assistive technologies, named by its title; GTK takes a
    // widget's role only while it is made.
    GtkWidget* popover = GTK_WIDGET(
        g_object_new(GTK_TYPE_POPOVER, "accessible-role", GTK_ACCESSIBLE_ROLE_DIALOG, nullptr));
    gtk_popover_set_child(GTK_POPOVER(popover), box);
    gtk_popover_set_position(GTK_POPOVER(popover),
                             stop.side == TourSide::Top ? GTK_POS_TOP : GTK_POS_BOTTOM);
    gtk_popover_set_autohide(GTK_POPOVER(popover), FALSE);
    gtk_popover_set_has_arrow(GTK_POPOVER(popover), TRUE);
    // GTK 4.8 lists only a stack's pages to assistive technologies, so a
    // popover on the wizard's stack would be out of a screen reader's reach:
    // it hangs on the stack's parent, pointing at the same spot.
    GtkWidget* anchor = target;
    if (GTK_IS_STACK(target) && gtk_widget_get_parent(target))
        anchor = gtk_widget_get_parent(target);
    gtk_widget_set_parent(popover, anchor);
    if (stop.target == TourTarget::Content) {
        const int width = gtk_widget_get_width(target);
        graphene_point_t at{};
        const graphene_point_t from =
            GRAPHENE_POINT_INIT(static_cast<float>(width / 2 - 10), 40.0f);
        if (width >= 1 && gtk_widget_compute_point(target, anchor, &from, &at)) {
            const GdkRectangle spot{static_cast<int>(at.x), static_cast<int>(at.y), 20, 20};
            gtk_popover_set_pointing_to(GTK_POPOVER(popover), &spot);
        }
    }
    describe_stop(popover, index, says);
    // A popover left on a widget that goes away would outlive its parent.
    // The popover may go first (its anchor's children are freed before the
    // anchor's own "destroy"), so it is held weakly.
    const auto held = weak_ref(popover);
    // On the pages, the stop speaks of the page shown, also after a move.
    if (stop.target == TourTarget::Content && GTK_IS_STACK(target)) {
        const gulong id = connect<void(GObject*, GParamSpec*)>(
            target, "notify::visible-child",
            [window, index, held, title, text](GObject*, GParamSpec*) {
                auto* p = static_cast<GtkWidget*>(g_weak_ref_get(held.get()));
                if (!p) return;
                const TourStopText now = tour_stop_text(index, shown_step(window));
                gtk_label_set_text(GTK_LABEL(title), std::string(now.title).c_str());
                gtk_label_set_text(GTK_LABEL(text), std::string(now.text).c_str());
                describe_stop(p, index, now);
                g_object_unref(p);
            });
        set_data(popover, kFollowKey, PageFollow{target, id});
    }
    const gulong guard = connect<void(GtkWidget*)>(anchor, "destroy", [held](GtkWidget* t) {
        auto* p = static_cast<GtkWidget*>(g_weak_ref_get(held.get()));
        if (!p) return;
        if (gtk_widget_get_parent(p) == t) gtk_widget_unparent(p);
        g_object_unref(p);
    });
    set_data<gulong>(popover, kGuardKey, guard);

    connect<void(GtkButton*)>(skip, "clicked",
                              [popover, window](GtkButton*) { skip_tour(window, popover); });
    connect<void(GtkButton*)>(forward, "clicked", [popover, window, index, last](GtkButton*) {
        remove_popover_later(popover, [window, index, last] {
            if (last) {
                mark_tutorial_complete();
                focus_page(window);
            } else {
                show_tour_stop(window, index + 1);
            }
        });
    });
    make_keyboard_stop(window, popover, skip, forward);
    gtk_popover_popup(GTK_POPOVER(popover));
    gtk_widget_grab_focus(forward);
}

}  // namespace zintavel::gtk
