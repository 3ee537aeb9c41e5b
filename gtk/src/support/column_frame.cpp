/*
 * Builds the single-column page shape: a vertically scrolling window around a padded vertical box
 * inside an AdwClamp at most 760 pixels wide; readable_width gives the clamp alone to other
 * layouts.
 */
#include "support/column_frame.hpp"

#include <adwaita.h>

namespace zintavel::gtk {
namespace {

// A single column of settings stays readable in a wide window.
constexpr int kColumnWidth = 760;

}  // namespace

GtkWidget* readable_width(GtkWidget* child, int width) {
    GtkWidget* clamp = adw_clamp_new();
    adw_clamp_set_maximum_size(ADW_CLAMP(clamp), width);
    // Integer arithmetic: for 760 the clamp starts narrowing at 570.
    adw_clamp_set_tightening_threshold(ADW_CLAMP(clamp), width * 3 / 4);
    adw_clamp_set_child(ADW_CLAMP(clamp), child);
    return clamp;
}

SingleColumnFrame single_column_frame() {
    GtkWidget* scroller = gtk_scrolled_window_new();
    // No horizontal scrolling: the column follows the window's width, narrowed by the clamp.
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER,
                                   GTK_POLICY_AUTOMATIC);
    gtk_widget_set_vexpand(scroller, TRUE);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
    gtk_widget_set_margin_top(box, 12);
    gtk_widget_set_margin_bottom(box, 12);
    gtk_widget_set_margin_start(box, 24);
    gtk_widget_set_margin_end(box, 24);
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller), readable_width(box, kColumnWidth));
    return {scroller, box};
}

}  // namespace zintavel::gtk
