// Accessible names and actions the widgets of GTK 4.8 and libadwaita 1.2
// lack, shared by the window and its pages.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <string_view>

namespace zintavel::gtk {

// Sets the accessible label of a widget, which is then its whole name.
void set_accessible_label(GtkWidget* widget, const char* label);
// Makes `widget` the activatable widget of an AdwActionRow; a widget with
// its own accessible label keeps it as its whole name. A check button and
// its row then offer a screen reader their actions (make_toggleable,
// make_activatable).
void set_row_activatable_widget(GtkWidget* row, GtkWidget* widget);
// Labels a widget and the button inside it that takes the focus: GTK 4.8's
// menu, font and colour buttons leave that inner button unnamed.
void set_composite_accessible_label(GtkWidget* widget, const char* label);
// Appends `child` to a GtkFlowBox. The cell GTK wraps it in takes the focus
// and would be read by its type name: it carries `label`.
void flow_box_append_labelled(GtkWidget* flow, GtkWidget* child, const char* label);
// Gives `widget` an action `group_name.name` that runs `run`: GTK 4.8 lists a
// widget's own action groups as its actions on the accessibility bus.
void add_accessible_action(GtkWidget* widget, const char* group_name, const char* name,
                           std::function<void()> run);
// Makes a list-box row (or a flow-box cell) activatable by a click, by the
// keyboard and by a screen reader. GTK 4.8 puts no action for either on the
// accessibility bus; the one added here, "item.activate", does what a click
// does.
void make_activatable(GtkWidget* row_or_cell);
// Gives a check button (a radio too) the action "check.toggle", which does
// what a click does: GTK 4.8 puts none on the accessibility bus.
void make_toggleable(GtkWidget* check_button);
// Labels the switch libadwaita 1.2 puts unnamed in an expander row.
void set_expander_switch_label(GtkWidget* expander_row, const char* label);
// The label set by set_accessible_label, "" when none was.
std::string accessible_label(GtkWidget* widget);
// The first widget in walk order whose accessible label is `label`, or null.
GtkWidget* find_widget_by_accessible_label(GtkWidget* root, std::string_view label);

}  // namespace zintavel::gtk
