/*
 * Lays out a vertical box holding three empty vertical boxes in fixed order: top bars, content,
 * then bottom bars. Each call finds its box by position among the outer box's children. Bars are
 * appended to the first or last box, and the middle box's content is replaced.
 */
#include "compat/toolbar_view.hpp"

namespace zintavel::gtk::compat {
namespace {
// Three fixed slots keep bars in place whatever order they are added in.
GtkWidget* slot(GtkWidget* view, int index) {
    // Walks `index` siblings from the first child, and returns null if the view has fewer
    // children.
    GtkWidget* child = gtk_widget_get_first_child(view);
    for (int i = 0; i < index && child; ++i)
        child = gtk_widget_get_next_sibling(child);
    return child;
}
}  // namespace

GtkWidget* toolbar_view_new() {
    GtkWidget* view = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    for (int i = 0; i < 3; ++i)
        gtk_box_append(GTK_BOX(view), gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
    // Only the middle box expands, so the bars keep their natural height and the content takes the
    // rest.
    gtk_widget_set_vexpand(slot(view, 1), TRUE);
    gtk_widget_add_css_class(slot(view, 0), "top-bar");
    gtk_widget_add_css_class(slot(view, 2), "bottom-bar");
    return view;
}

void toolbar_view_add_top_bar(GtkWidget* view, GtkWidget* bar) {
    gtk_box_append(GTK_BOX(slot(view, 0)), bar);
}

void toolbar_view_set_content(GtkWidget* view, GtkWidget* content) {
    GtkWidget* box = slot(view, 1);
    // Empties the middle box first, so a second call replaces the content instead of stacking it
    // below.
    while (GtkWidget* c = gtk_widget_get_first_child(box))
        gtk_box_remove(GTK_BOX(box), c);
    gtk_widget_set_vexpand(content, TRUE);
    gtk_box_append(GTK_BOX(box), content);
}

void toolbar_view_add_bottom_bar(GtkWidget* view, GtkWidget* bar) {
    gtk_box_append(GTK_BOX(slot(view, 2)), bar);
}

}  // namespace zintavel::gtk::compat
