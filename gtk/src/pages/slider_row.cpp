/*
 * Builds a preferences row that holds a horizontal slider and a flat reset button as suffixes. The
 * slider sits inside a one-child box whose custom layout raises the slider's measured width.
 * slider_row_new creates and wires the widgets and the reset handler; callers then attach their
 * own value handler with slider_row_on_changed, and after each stored change they call
 * slider_row_show to update the subtitle and the reset sensitivity. The reset button only moves
 * the slider, so a reset reaches the caller's value-changed handler just as a drag does, whenever
 * the value actually changes.
 */
#include "pages/slider_row.hpp"

#include <adwaita.h>

#include <algorithm>

#include "compat/plain_text.hpp"
#include "support/accessible.hpp"
#include "support/gobject_ptr.hpp"

namespace zintavel::gtk::steps {

namespace {

// Sliders keep this width while the row has room, so those of a group line
// up; a narrow row shrinks them towards the minimum before its title.
constexpr int kSliderWidth = 180;
constexpr int kSliderMinWidth = 96;

// Holds the slider at its wanted width when there is room, narrower when not.
GtkWidget* shrinkable_width(GtkWidget* child) {
    // The box only carries the custom layout and holds exactly this one child, which both the
    // measure and the allocate callbacks fetch as its first child.
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_box_append(GTK_BOX(box), child);
    gtk_widget_set_layout_manager(
        box, gtk_custom_layout_new(
                 nullptr,
                 [](GtkWidget* widget, GtkOrientation orientation, int for_size, int* minimum,
                    int* natural, int* minimum_baseline, int* natural_baseline) {
                     GtkWidget* c = gtk_widget_get_first_child(widget);
                     // Starts from the slider's own measurement, so the vertical size and the
                     // baselines pass through unchanged.
                     gtk_widget_measure(c, orientation, for_size, minimum, natural,
                                        minimum_baseline, natural_baseline);
                     // Only the width is raised, and only as a floor. A slider that measures 40
                     // minimum and 60 natural reports 96 and 180; one that measures 200 natural
                     // keeps 200.
                     if (orientation == GTK_ORIENTATION_HORIZONTAL) {
                         *minimum = std::max(*minimum, kSliderMinWidth);
                         *natural = std::max(*natural, kSliderWidth);
                     }
                 },
                 [](GtkWidget* widget, int width, int height, int baseline) {
                     // The slider takes the whole allocation. When the row gives the box less than
                     // 180, the slider shrinks with it, down to the 96 minimum.
                     gtk_widget_allocate(gtk_widget_get_first_child(widget), width, height,
                                         baseline, nullptr);
                 }));
    return box;
}

// A narrow row wraps its title between words only: libadwaita breaks inside
// a word ("Brightnes-s") to make room for the suffixes.
void wrap_title_between_words(GtkWidget* widget) {
    // Recurses into every descendant first, because the title label sits somewhere inside the
    // row's internal widgets rather than as a direct child.
    for (GtkWidget* c = gtk_widget_get_first_child(widget); c; c = gtk_widget_get_next_sibling(c))
        wrap_title_between_words(c);
    // Only labels with the title style class change; the subtitle and any other labels keep their
    // wrap mode.
    if (GTK_IS_LABEL(widget) && gtk_widget_has_css_class(widget, "title"))
        gtk_label_set_wrap_mode(GTK_LABEL(widget), PANGO_WRAP_WORD);
}

}  // namespace

SliderRow slider_row_new(const SliderRowSpec& spec) {
    SliderRow out;
    out.row = compat::action_row_new(spec.title.c_str(), nullptr);
    // With a step of 1 the slider moves in whole units. The value is set after the range exists,
    // so it is clamped into lower..upper.
    out.scale = gtk_scale_new_with_range(GTK_ORIENTATION_HORIZONTAL, spec.lower, spec.upper, 1);
    // No number is drawn on the slider; slider_row_show puts the value in the row's subtitle
    // instead.
    gtk_scale_set_draw_value(GTK_SCALE(out.scale), FALSE);
    gtk_widget_set_hexpand(out.scale, spec.expand_slider);
    gtk_widget_set_valign(out.scale, GTK_ALIGN_CENTER);
    gtk_range_set_value(GTK_RANGE(out.scale), spec.value);
    gtk_widget_set_tooltip_text(out.scale, spec.slider_label.c_str());
    set_accessible_label(out.scale, spec.slider_label.c_str());

    out.reset = gtk_button_new_from_icon_name("edit-undo-symbolic");
    gtk_widget_add_css_class(out.reset, "flat");
    gtk_widget_set_valign(out.reset, GTK_ALIGN_CENTER);
    gtk_widget_set_tooltip_text(out.reset, spec.reset_tooltip.c_str());
    set_accessible_label(out.reset, spec.reset_label.c_str());
    // The handler captures the scale pointer and the target value by copy, so it needs nothing
    // from spec once this function returns.
    connect<void(GtkButton*)>(out.reset, "clicked",
                              [scale = out.scale, to = spec.reset_to](GtkButton* button) {
                                  // Reset, the button goes insensitive: its
                                  // focus goes to the slider it reset.
                                  const bool had_focus = gtk_widget_has_focus(GTK_WIDGET(button));
                                  gtk_range_set_value(GTK_RANGE(scale), to);
                                  if (had_focus) gtk_widget_grab_focus(scale);
                              });
    // Suffixes appear in the order they are added: the slider first, then the reset button at the
    // row's end.
    adw_action_row_add_suffix(ADW_ACTION_ROW(out.row), shrinkable_width(out.scale));
    adw_action_row_add_suffix(ADW_ACTION_ROW(out.row), out.reset);
    // Runs last, so the walk covers the whole finished row, suffixes included.
    wrap_title_between_words(out.row);
    return out;
}

// Each call adds one more handler. on_change receives the slider's current value, including values
// set by the reset button or by code.
void slider_row_on_changed(const SliderRow& row, std::function<void(double)> on_change) {
    connect<void(GtkRange*)>(row.scale, "value-changed",
                             [on_change = std::move(on_change)](GtkRange* range) {
                                 on_change(gtk_range_get_value(range));
                             });
}

// Leaves the slider where it is. The caller passes the formatted value and whether a reset should
// be offered.
void slider_row_show(const SliderRow& row, const std::string& subtitle, bool can_reset) {
    compat::row_set_subtitle(row.row, subtitle);
    gtk_widget_set_sensitive(row.reset, can_reset);
}

}  // namespace zintavel::gtk::steps
