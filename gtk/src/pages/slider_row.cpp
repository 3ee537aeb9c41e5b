#include "pages/slider_row.hpp"

#include <adwaita.h>

#include "compat/plain_text.hpp"
#include "support/gobject_ptr.hpp"
#include "support/utils.hpp"

namespace zintavel::gtk::steps {

SliderRow slider_row_new(const SliderRowSpec& spec) {
    SliderRow out;
    out.row = compat::action_row_new(spec.title.c_str(), nullptr);
    out.scale = gtk_scale_new_with_range(GTK_ORIENTATION_HORIZONTAL, spec.lower, spec.upper, 1);
    gtk_scale_set_draw_value(GTK_SCALE(out.scale), FALSE);
    gtk_widget_set_hexpand(out.scale, spec.expand_slider);
    gtk_widget_set_valign(out.scale, GTK_ALIGN_CENTER);
    gtk_widget_set_size_request(out.scale, 180, -1);
    gtk_range_set_value(GTK_RANGE(out.scale), spec.value);
    gtk_widget_set_tooltip_text(out.scale, spec.slider_label.c_str());
    set_accessible_label(out.scale, spec.slider_label.c_str());

    out.reset = gtk_button_new_from_icon_name("edit-undo-symbolic");
    gtk_widget_add_css_class(out.reset, "flat");
    gtk_widget_set_valign(out.reset, GTK_ALIGN_CENTER);
    gtk_widget_set_tooltip_text(out.reset, spec.reset_tooltip.c_str());
    set_accessible_label(out.reset, spec.reset_label.c_str());
    connect<void(GtkButton*)>(out.reset, "clicked",
                              [scale = out.scale, to = spec.reset_to](GtkButton*) {
                                  gtk_range_set_value(GTK_RANGE(scale), to);
                              });
    adw_action_row_add_suffix(ADW_ACTION_ROW(out.row), out.scale);
    adw_action_row_add_suffix(ADW_ACTION_ROW(out.row), out.reset);
    return out;
}

void slider_row_on_changed(const SliderRow& row, std::function<void(double)> on_change) {
    connect<void(GtkRange*)>(row.scale, "value-changed",
                             [on_change = std::move(on_change)](GtkRange* range) {
                                 on_change(gtk_range_get_value(range));
                             });
}

void slider_row_show(const SliderRow& row, const std::string& subtitle, bool can_reset) {
    compat::row_set_subtitle(row.row, subtitle);
    gtk_widget_set_sensitive(row.reset, can_reset);
}

}  // namespace zintavel::gtk::steps
