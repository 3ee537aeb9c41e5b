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

// Moves the keyboard focus to the first control of `area` when its window's
// focus is nowhere, or on a control that can no longer take it (hidden or
// insensitive): after an action that took its own control away. Returns
// whether it moved the focus.
bool focus_into_if_lost(GtkWidget* area);

}  // namespace zintavel::gtk
