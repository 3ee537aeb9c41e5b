#include "compat/toast_line.hpp"

#include <algorithm>
#include <deque>
#include <memory>
#include <string_view>
#include <utility>

#include "support/accessible.hpp"
#include "support/gobject_ptr.hpp"
#include "support/widget_tree.hpp"

namespace zintavel::gtk::compat {

namespace {

constexpr const char* kLineKey = "zintavel-toast-line";
// libadwaita 1.2 slides a toast in for 300 ms, or 500 ms while another
// slides out; a little more covers its rounding to whole milliseconds.
constexpr gint64 kSlideInMicroseconds = 520'000;

struct Waiting {
    Ref<AdwToast> toast;
    bool replacing = false;
};

struct ToastLine {
    Ref<AdwToast> shown;  // given to the overlay and not dismissed yet
    gint64 shown_at = 0;  // frame time its slide-in began; 0: none ran
    bool taking_off = false;
    guint tick = 0;
    std::deque<Waiting> waiting;
};

ToastLine& line_of(GtkWidget* overlay) {
    if (auto* line = get_data<ToastLine>(overlay, kLineKey)) return *line;
    set_data(overlay, kLineKey, ToastLine{});
    return *get_data<ToastLine>(overlay, kLineKey);
}

// Watched, not held: the overlay may go with its window meanwhile, and
// libadwaita 1.2 cannot finalize an overlay kept past its dispose.
std::shared_ptr<GWeakRef> watch(GtkWidget* overlay) {
    auto weak = std::shared_ptr<GWeakRef>(new GWeakRef, [](GWeakRef* r) {
        g_weak_ref_clear(r);
        delete r;
    });
    g_weak_ref_init(weak.get(), overlay);
    return weak;
}

// The overlay while it is still in a window, with a reference; else null.
Ref<GtkWidget> overlay_alive(const std::shared_ptr<GWeakRef>& weak) {
    auto overlay = Ref<GtkWidget>::adopt(static_cast<GtkWidget*>(g_weak_ref_get(weak.get())));
    if (overlay && !gtk_widget_get_root(overlay.get())) return {};
    return overlay;
}

bool animations_run(GtkWidget* overlay) {
    gboolean enabled = TRUE;
    g_object_get(gtk_widget_get_settings(overlay), "gtk-enable-animations", &enabled, nullptr);
    return enabled && gtk_widget_get_mapped(overlay);
}

gint64 frame_time(GtkWidget* overlay) {
    GdkFrameClock* clock = gtk_widget_get_frame_clock(overlay);
    return clock ? gdk_frame_clock_get_frame_time(clock) : 0;
}

// Whether the toast on screen has finished sliding in: an unmapped overlay
// runs no animation, and one that was running ended when it was unmapped.
bool slid_in(GtkWidget* overlay, const ToastLine& line) {
    return line.shown_at == 0 || !animations_run(overlay) ||
           frame_time(overlay) >= line.shown_at + kSlideInMicroseconds;
}

// libadwaita 1.2 leaves a toast's close button unnamed and reads its action
// button's label twice to assistive technologies. The toasts on screen are
// the overlay's children of its private toast widget type.
void name_toast_buttons(GtkWidget* overlay) {
    for (GtkWidget* c = gtk_widget_get_first_child(overlay); c;
         c = gtk_widget_get_next_sibling(c)) {
        if (std::string_view(G_OBJECT_TYPE_NAME(c)) != "AdwToastWidget") continue;
        walk_widgets(c, [](GtkWidget* w) {
            if (!GTK_IS_BUTTON(w)) return;
            const char* label = gtk_button_get_label(GTK_BUTTON(w));
            set_accessible_label(w, label && *label ? label : "Dismiss");
        });
    }
}

void give_next(GtkWidget* overlay) {
    ToastLine& line = line_of(overlay);
    if (line.shown || line.waiting.empty()) return;
    line.shown = std::move(line.waiting.front().toast);
    line.waiting.pop_front();
    line.taking_off = false;
    line.shown_at = animations_run(overlay) ? std::max<gint64>(frame_time(overlay), 1) : 0;
    // The overlay takes a reference of its own.
    adw_toast_overlay_add_toast(ADW_TOAST_OVERLAY(overlay),
                                ADW_TOAST(g_object_ref(line.shown.get())));
    name_toast_buttons(overlay);
}

// The toast on screen went (timed out, closed or taken off): the next one
// comes once the overlay has let it go.
void on_dismissed(GtkWidget* overlay, AdwToast* toast) {
    ToastLine& line = line_of(overlay);
    if (line.shown.get() != toast) return;
    // Ahead of redraws, which could keep a plain idle waiting.
    idle_add_once(
        [weak = watch(overlay), gone = std::move(line.shown)] {
            if (auto alive = overlay_alive(weak)) give_next(alive.get());
        },
        G_PRIORITY_DEFAULT);
    line.taking_off = false;
}

// A new toast of the line: it tells the line when it goes.
void follow(GtkWidget* overlay, AdwToast* toast) {
    connect<void(AdwToast*)>(toast, "dismissed", [weak = watch(overlay)](AdwToast* t) {
        if (auto alive = overlay_alive(weak)) on_dismissed(alive.get(), t);
    });
}

void dismiss_shown(ToastLine& line) {
    line.tick = 0;
    const Ref<AdwToast> toast = line.shown;
    adw_toast_dismiss(toast.get());
}

gboolean take_off_when_slid_in(GtkWidget* overlay, GdkFrameClock*, gpointer) {
    auto* line = get_data<ToastLine>(overlay, kLineKey);
    if (!line) return G_SOURCE_REMOVE;
    if (!line->shown || !line->taking_off) {
        line->tick = 0;
        return G_SOURCE_REMOVE;
    }
    if (!slid_in(overlay, *line)) return G_SOURCE_CONTINUE;
    dismiss_shown(*line);
    return G_SOURCE_REMOVE;
}

// Dismisses the toast on screen, at once when it has slid in, else on the
// frame its slide-in has ended.
void take_off(GtkWidget* overlay, ToastLine& line) {
    if (!line.shown) return;
    line.taking_off = true;
    if (slid_in(overlay, line)) return dismiss_shown(line);
    if (!line.tick)
        line.tick = gtk_widget_add_tick_callback(overlay, take_off_when_slid_in, nullptr, nullptr);
}

}  // namespace

void toast_line_add(GtkWidget* overlay, AdwToast* toast) {
    if (!overlay) {
        g_object_unref(toast);
        return;
    }
    follow(overlay, toast);
    line_of(overlay).waiting.push_back({Ref<AdwToast>::adopt(toast), false});
    give_next(overlay);
}

void toast_line_replace(GtkWidget* overlay, AdwToast* toast) {
    if (!overlay) {
        g_object_unref(toast);
        return;
    }
    follow(overlay, toast);
    ToastLine& line = line_of(overlay);
    std::erase_if(line.waiting, [](const Waiting& w) { return w.replacing; });
    line.waiting.push_front({Ref<AdwToast>::adopt(toast), true});
    if (line.shown)
        take_off(overlay, line);
    else
        give_next(overlay);
}

AdwToast* toast_line_shown(GtkWidget* overlay) {
    auto* line = overlay ? get_data<ToastLine>(overlay, kLineKey) : nullptr;
    return line ? line->shown.get() : nullptr;
}

}  // namespace zintavel::gtk::compat
