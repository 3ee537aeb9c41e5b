/*
 * Builds a sidebar-and-content view on AdwFlap, mapping the split-view setters onto flap
 * properties. The flap starts hidden and locked, with swipes turned off. The sidebar then shows or
 * hides only through overlay_split_view_set_show_sidebar, not when the flap folds or the user
 * swipes.
 */
#include "compat/overlay_split_view.hpp"

#include <adwaita.h>

#include <algorithm>

namespace zintavel::gtk::compat {

GtkWidget* overlay_split_view_new() {
    GtkWidget* flap = adw_flap_new();
    adw_flap_set_reveal_flap(ADW_FLAP(flap), FALSE);
    adw_flap_set_fold_policy(ADW_FLAP(flap), ADW_FLAP_FOLD_POLICY_AUTO);
    adw_flap_set_locked(ADW_FLAP(flap), TRUE);
    adw_flap_set_swipe_to_open(ADW_FLAP(flap), FALSE);
    adw_flap_set_swipe_to_close(ADW_FLAP(flap), FALSE);
    return flap;
}

void overlay_split_view_set_content(GtkWidget* view, GtkWidget* content) {
    adw_flap_set_content(ADW_FLAP(view), content);
}

void overlay_split_view_set_sidebar(GtkWidget* view, GtkWidget* sidebar) {
    gtk_widget_add_css_class(sidebar, "background");
    // Children that expand would otherwise widen the sidebar to half the window.
    gtk_widget_set_hexpand(sidebar, FALSE);
    adw_flap_set_flap(ADW_FLAP(view), sidebar);
    // Each call installs a new vertical separator between the sidebar and the content.
    adw_flap_set_separator(ADW_FLAP(view), gtk_separator_new(GTK_ORIENTATION_VERTICAL));
}

void overlay_split_view_set_sidebar_at_end(GtkWidget* view, bool at_end) {
    adw_flap_set_flap_position(ADW_FLAP(view), at_end ? GTK_PACK_END : GTK_PACK_START);
}

void overlay_split_view_set_show_sidebar(GtkWidget* view, bool show) {
    adw_flap_set_reveal_flap(ADW_FLAP(view), show);
}

bool overlay_split_view_get_show_sidebar(GtkWidget* view) {
    return adw_flap_get_reveal_flap(ADW_FLAP(view));
}

// The width is set once from the sidebar's current natural width, clamped to the bounds. With
// bounds 200 and 360, a natural 420 gives a request of 360 and a natural 150 gives 200. Nothing
// happens before a sidebar is set, and std::clamp needs min_width no larger than max_width.
void overlay_split_view_set_sidebar_width(GtkWidget* view, int min_width, int max_width) {
    GtkWidget* sidebar = adw_flap_get_flap(ADW_FLAP(view));
    if (!sidebar) return;
    int natural = 0;
    gtk_widget_measure(sidebar, GTK_ORIENTATION_HORIZONTAL, -1, nullptr, &natural, nullptr,
                       nullptr);
    gtk_widget_set_size_request(sidebar, std::clamp(natural, min_width, max_width), -1);
}

}  // namespace zintavel::gtk::compat
