// A preferences row with a horizontal slider and a reset button, the value
// shown as the row's subtitle: the colour rows of the Adjustments page and
// the advanced rows of the Watermark page.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>

namespace zintavel::gtk::steps {

struct SliderRowSpec {
    std::string title;
    double lower = 0;
    double upper = 100;
    double value = 0;
    double reset_to = 0;
    std::string slider_label;  // tooltip and accessible label of the slider
    std::string reset_tooltip;
    std::string reset_label;
    bool expand_slider = false;
};

struct SliderRow {
    GtkWidget* row = nullptr;
    GtkWidget* scale = nullptr;
    GtkWidget* reset = nullptr;
};

// Built from a `SliderRowSpec`; the reset button sets the slider to `reset_to`, whose
// own handler then does the rest. Connect `on_change` after building.
SliderRow slider_row_new(const SliderRowSpec& spec);
void slider_row_on_changed(const SliderRow& row, std::function<void(double)> on_change);
// Subtitle and reset sensitivity for a stored value.
void slider_row_show(const SliderRow& row, const std::string& subtitle, bool can_reset);

}  // namespace zintavel::gtk::steps
