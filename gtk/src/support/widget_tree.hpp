// Finding widgets in a widget tree, shared by the window and its pages.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string_view>

namespace zintavel::gtk {

// Visits `root`, then each child subtree depth first, first child to last
// sibling. Nothing for a null root.
void walk_widgets(GtkWidget* root, const std::function<void(GtkWidget*)>& visit);

// The first widget of `type` met in walk order, or null.
GtkWidget* find_widget_by_type(GtkWidget* root, GType type);

// The first widget whose widget name is `name`, or null.
GtkWidget* find_widget_by_name(GtkWidget* root, std::string_view name);

}  // namespace zintavel::gtk
