// Widget-tree helpers shared by the window and its pages.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <string_view>

namespace zintavel::gtk {

// Visits `root`, then each child subtree depth first, first child to last
// sibling. Nothing for a null root.
void walk_widgets(GtkWidget* root, const std::function<void(GtkWidget*)>& visit);

// The first widget of `type` met in walk order, or null.
GtkWidget* find_widget_by_type(GtkWidget* root, GType type);

// The first widget whose widget name is `name`, or null.
GtkWidget* find_widget_by_name(GtkWidget* root, std::string_view name);

// Sets the accessible label of a widget.
void set_accessible_label(GtkWidget* widget, const char* label);
// The label set by set_accessible_label, "" when none was.
std::string accessible_label(GtkWidget* widget);
// The first widget in walk order whose accessible label is `label`, or null.
GtkWidget* find_widget_by_accessible_label(GtkWidget* root, std::string_view label);

// Gives `button` (a GtkButton or GtkToggleButton) an icon, a tooltip, the
// flat look and, when given, an accessible label.
GtkWidget* flat_icon_button(GtkWidget* button, const char* icon, const char* tooltip,
                            const char* accessible);

// A decorative icon (accessible role presentation); pixel_size 0 keeps the default.
GtkWidget* decorative_icon(const char* icon_name, int pixel_size = 0);

}  // namespace zintavel::gtk
