// Stands in for AdwOverlaySplitView (libadwaita 1.4) over AdwFlap: a content
// and a sidebar at the end that is shown beside the content, or over it when
// the window is narrow.
#pragma once

#include <gtk/gtk.h>

namespace zintavel::gtk::compat {

GtkWidget* overlay_split_view_new();
void overlay_split_view_set_content(GtkWidget* view, GtkWidget* content);
void overlay_split_view_set_sidebar(GtkWidget* view, GtkWidget* sidebar);
void overlay_split_view_set_sidebar_at_end(GtkWidget* view, bool at_end);
void overlay_split_view_set_show_sidebar(GtkWidget* view, bool show);
bool overlay_split_view_get_show_sidebar(GtkWidget* view);
// Sidebar width bounds in pixels.
void overlay_split_view_set_sidebar_width(GtkWidget* view, int min_width, int max_width);

}  // namespace zintavel::gtk::compat
