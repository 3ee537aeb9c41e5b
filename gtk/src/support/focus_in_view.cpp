#include "support/focus_in_view.hpp"

#include <algorithm>

namespace zintavel::gtk {
namespace {

// Moves `adjustment` so that the span [start, start + size) of a view
// `view` long shows, its start first; returns how far it moved.
double reveal(GtkAdjustment* adjustment, double start, double size, double view) {
    if (view <= 0) return 0;
    const double value = gtk_adjustment_get_value(adjustment);
    double target = value;
    if (start < 0)
        target = value + start;
    else if (start + size > view)
        target = value + std::min(start + size - view, start);
    const double highest =
        gtk_adjustment_get_upper(adjustment) - gtk_adjustment_get_page_size(adjustment);
    target = std::clamp(target, gtk_adjustment_get_lower(adjustment),
                        std::max(highest, gtk_adjustment_get_lower(adjustment)));
    if (target == value) return 0;
    gtk_adjustment_set_value(adjustment, target);
    return gtk_adjustment_get_value(adjustment) - value;
}

// Frames to follow a moved focus for, and the frames in a row it must stay
// in view before the watch ends early.
constexpr int kFollowFrames = 30;
constexpr int kSteadyFrames = 6;
constexpr const char* kWatchKey = "zintavel-focus-in-view";

struct FocusWatch {
    guint tick = 0;
    int frames = 0;
    int steady = 0;
};

gboolean follow_focus(GtkWidget* window, GdkFrameClock*, gpointer) {
    auto* watch = static_cast<FocusWatch*>(g_object_get_data(G_OBJECT(window), kWatchKey));
    if (!watch) return G_SOURCE_REMOVE;
    GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window));
    const bool moved = focus && gtk_widget_get_mapped(focus) && scroll_into_view(focus);
    watch->steady = moved ? 0 : watch->steady + 1;
    if (++watch->frames < kFollowFrames && watch->steady < kSteadyFrames) return G_SOURCE_CONTINUE;
    watch->tick = 0;
    return G_SOURCE_REMOVE;
}

void focus_moved(GObject* window, GParamSpec*, gpointer) {
    auto* watch = static_cast<FocusWatch*>(g_object_get_data(window, kWatchKey));
    if (!watch) return;
    watch->frames = watch->steady = 0;
    if (!watch->tick)
        watch->tick =
            gtk_widget_add_tick_callback(GTK_WIDGET(window), follow_focus, nullptr, nullptr);
}

}  // namespace

bool scroll_into_view(GtkWidget* widget) {
    bool moved = false;
    // The layout catches up with a scroll only at the next frame: what the
    // windows inside scrolled still counts for those around them.
    // A popover is a surface of its own: the scrolled windows below its
    // parent do not move it.
    double dx = 0, dy = 0;
    for (GtkWidget* s = gtk_widget_get_parent(widget); s && !GTK_IS_NATIVE(s);
         s = gtk_widget_get_parent(s)) {
        if (!GTK_IS_SCROLLED_WINDOW(s)) continue;
        graphene_rect_t r;
        if (!gtk_widget_compute_bounds(widget, s, &r)) continue;
        auto* scroller = GTK_SCROLLED_WINDOW(s);
        const double y = reveal(gtk_scrolled_window_get_vadjustment(scroller), r.origin.y - dy,
                                r.size.height, gtk_widget_get_height(s));
        const double x = reveal(gtk_scrolled_window_get_hadjustment(scroller), r.origin.x - dx,
                                r.size.width, gtk_widget_get_width(s));
        moved = moved || x != 0 || y != 0;
        dx += x;
        dy += y;
    }
    return moved;
}

void keep_focus_in_view(GtkWindow* window) {
    if (g_object_get_data(G_OBJECT(window), kWatchKey)) return;
    g_object_set_data_full(G_OBJECT(window), kWatchKey, new FocusWatch,
                           [](gpointer p) { delete static_cast<FocusWatch*>(p); });
    g_signal_connect(window, "notify::focus-widget", G_CALLBACK(focus_moved), nullptr);
}

}  // namespace zintavel::gtk
