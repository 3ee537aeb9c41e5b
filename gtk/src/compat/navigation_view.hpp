// Stands in for AdwNavigationView and AdwNavigationPage (libadwaita 1.4):
// a GtkStack with a push/pop history of pages, each page carrying a title
// and a tag. Pages are plain widgets, so they emit "map" when shown.
#pragma once

#include <gtk/gtk.h>

#include <string>
#include <vector>

namespace zintavel::gtk::compat {

// A page wrapping `child`, with its title and tag.
GtkWidget* navigation_page_new(GtkWidget* child, const char* title, const char* tag);
bool is_navigation_page(GtkWidget* widget);
std::string navigation_page_get_title(GtkWidget* page);
std::string navigation_page_get_tag(GtkWidget* page);
GtkWidget* navigation_page_get_child(GtkWidget* page);

GtkWidget* navigation_view_new();
// Makes `page` known to the view; the first page added becomes the root shown.
void navigation_view_add(GtkWidget* view, GtkWidget* page);
// Shows `page` on top of the history; nothing when it is already on top.
void navigation_view_push(GtkWidget* view, GtkWidget* page);
// Goes back one page; nothing on the root page.
void navigation_view_pop(GtkWidget* view);
// Replaces the whole history; the last page is shown.
void navigation_view_replace(GtkWidget* view, const std::vector<GtkWidget*>& pages);
GtkWidget* navigation_view_get_visible_page(GtkWidget* view);
std::vector<GtkWidget*> navigation_view_get_history(GtkWidget* view);
GtkWidget* navigation_view_find_page(GtkWidget* view, const char* tag);

}  // namespace zintavel::gtk::compat
