/*
 * Builds the batch-queue sidebar and returns only its root and its list box, which the caller
 * fills. The empty hint and the list sit side by side in one scrolling box, with the list hidden
 * and the hint shown at first. The hint is not part of the returned struct.
 */
#include "batch/queue_sidebar.hpp"

#include "support/icon_widgets.hpp"

namespace zintavel::gtk {

QueueSidebar build_queue_sidebar() {
    GtkWidget* root = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    // Requests a width of at least 260 pixels; -1 leaves the height to the content.
    gtk_widget_set_size_request(root, 260, -1);
    GtkWidget* header = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    gtk_widget_set_margin_top(header, 12);
    gtk_widget_set_margin_bottom(header, 8);
    gtk_widget_set_margin_start(header, 12);
    gtk_widget_set_margin_end(header, 12);
    GtkWidget* heading = gtk_label_new("Batch Queue");
    gtk_widget_add_css_class(heading, "heading");
    gtk_widget_set_hexpand(heading, TRUE);
    gtk_widget_set_halign(heading, GTK_ALIGN_START);
    gtk_box_append(GTK_BOX(header), heading);
    GtkWidget* start = flat_icon_button(gtk_button_new(), "media-playback-start-symbolic",
                                        "Process queue", "Process queue");
    // The button does nothing by itself: it triggers the window action win.process-queue, and GTK
    // makes it insensitive while that action is disabled or missing.
    gtk_actionable_set_action_name(GTK_ACTIONABLE(start), "win.process-queue");
    gtk_box_append(GTK_BOX(header), start);
    gtk_box_append(GTK_BOX(root), header);
    gtk_box_append(GTK_BOX(root), gtk_separator_new(GTK_ORIENTATION_HORIZONTAL));

    GtkWidget* scroller = gtk_scrolled_window_new();
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER,
                                   GTK_POLICY_AUTOMATIC);
    gtk_widget_set_vexpand(scroller, TRUE);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
    GtkWidget* empty = gtk_label_new("No batches queued");
    gtk_widget_add_css_class(empty, "dim-label");
    gtk_widget_set_vexpand(empty, TRUE);
    gtk_widget_set_halign(empty, GTK_ALIGN_CENTER);
    gtk_widget_set_valign(empty, GTK_ALIGN_CENTER);
    gtk_box_append(GTK_BOX(box), empty);
    GtkWidget* list = gtk_list_box_new();
    // Rows are only shown, never selected.
    gtk_list_box_set_selection_mode(GTK_LIST_BOX(list), GTK_SELECTION_NONE);
    gtk_widget_add_css_class(list, "boxed-list");
    gtk_widget_set_margin_start(list, 8);
    gtk_widget_set_margin_end(list, 8);
    gtk_widget_set_margin_top(list, 8);
    // Hidden until the queue has rows; meanwhile the hint fills the space through its vexpand.
    gtk_widget_set_visible(list, FALSE);
    gtk_box_append(GTK_BOX(box), list);
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller), box);
    gtk_box_append(GTK_BOX(root), scroller);
    return {root, list};
}

}  // namespace zintavel::gtk
