#include "window/step_indicator.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <memory>

#include "support/gobject_ptr.hpp"
#include "support/utils.hpp"

namespace zintavel::gtk {
namespace {

constexpr const char* kCurrentIcon = "radio-checked-symbolic";
constexpr const char* kCompletedIcon = "emblem-ok-symbolic";
constexpr const char* kOtherIcon = "radio-symbolic";

enum class Look { Current, Completed, Other };

void apply_look(const StepDot& dot, size_t position, size_t count, Look look) {
    const std::string name = gtk_label_get_text(GTK_LABEL(dot.label));
    std::string label = fmt::format("Step {} of {}: {}", position + 1, count, name);
    switch (look) {
        case Look::Current:
            gtk_image_set_from_icon_name(GTK_IMAGE(dot.icon), kCurrentIcon);
            gtk_widget_add_css_class(dot.label, "accent");
            gtk_widget_set_sensitive(dot.button, TRUE);
            label += " (current)";
            break;
        case Look::Completed:
            gtk_image_set_from_icon_name(GTK_IMAGE(dot.icon), kCompletedIcon);
            gtk_widget_remove_css_class(dot.label, "accent");
            gtk_widget_set_sensitive(dot.button, TRUE);
            label += " (completed)";
            break;
        case Look::Other:
            gtk_image_set_from_icon_name(GTK_IMAGE(dot.icon), kOtherIcon);
            gtk_widget_remove_css_class(dot.label, "accent");
            break;
    }
    set_accessible_label(dot.button, label.c_str());
}

}  // namespace

std::string dot_icon_name(const StepDot& dot) {
    const char* name = gtk_image_get_icon_name(GTK_IMAGE(dot.icon));
    return name ? name : "";
}

StepIndicator::StepIndicator(const std::vector<std::string>& names) {
    container_ = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_widget_set_halign(container_, GTK_ALIGN_CENTER);
    gtk_widget_set_margin_top(container_, 8);
    gtk_widget_set_margin_bottom(container_, 8);
    gtk_widget_set_margin_start(container_, 12);
    gtk_widget_set_margin_end(container_, 12);
    gtk_widget_set_overflow(container_, GTK_OVERFLOW_HIDDEN);
    set_accessible_label(container_, "Wizard step indicator");

    grid_ = gtk_grid_new();
    gtk_grid_set_column_homogeneous(GTK_GRID(grid_), FALSE);
    gtk_grid_set_row_spacing(GTK_GRID(grid_), 2);
    gtk_grid_set_column_spacing(GTK_GRID(grid_), 0);
    gtk_widget_set_hexpand(grid_, FALSE);
    gtk_box_append(GTK_BOX(container_), grid_);

    std::vector<size_t> indices;
    for (size_t i = 0; i < names.size(); ++i)
        indices.push_back(i);
    visible_steps_ = indices;
    build_dots(names, indices);
    for (size_t i = 0; i < dots_.size(); ++i)
        apply_look(dots_[i], i, dots_.size(), i == 0 ? Look::Current : Look::Other);
}

void StepIndicator::build_dots(const std::vector<std::string>& names,
                               const std::vector<size_t>& indices) {
    dots_.clear();
    const size_t n = std::min(names.size(), indices.size());
    for (size_t i = 0; i < n; ++i) {
        const size_t step = indices[i];
        const int col = static_cast<int>(2 * i);
        if (i > 0) {
            GtkWidget* connector = gtk_separator_new(GTK_ORIENTATION_HORIZONTAL);
            gtk_widget_set_hexpand(connector, FALSE);
            gtk_widget_set_valign(connector, GTK_ALIGN_CENTER);
            gtk_widget_set_size_request(connector, 12, -1);
            gtk_grid_attach(GTK_GRID(grid_), connector, col - 1, 0, 1, 1);
        }
        GtkWidget* icon = gtk_image_new_from_icon_name(kOtherIcon);
        gtk_image_set_pixel_size(GTK_IMAGE(icon), 16);

        GtkWidget* button = gtk_button_new();
        gtk_button_set_child(GTK_BUTTON(button), icon);
        gtk_button_set_has_frame(GTK_BUTTON(button), FALSE);
        const std::string tooltip = fmt::format("Step {}: {} (Alt+{})", i + 1, names[i], step + 1);
        gtk_widget_set_tooltip_text(button, tooltip.c_str());
        gtk_widget_set_sensitive(button, FALSE);
        // Activated by hand rather than as an actionable: the action helper
        // would make every dot sensitive as soon as the action exists.
        const auto target = static_cast<int32_t>(step + 1);
        connect<void(GtkButton*)>(button, "clicked", [target](GtkButton* b) {
            gtk_widget_activate_action(GTK_WIDGET(b), "win.goto-step", "i", target);
        });
        gtk_widget_set_halign(button, GTK_ALIGN_CENTER);
        gtk_widget_add_css_class(button, "circular");
        gtk_grid_attach(GTK_GRID(grid_), button, col, 0, 1, 1);

        GtkWidget* label = gtk_label_new(names[i].c_str());
        gtk_widget_add_css_class(label, "caption");
        // Never cut: a strip wider than the window scrolls instead.
        gtk_label_set_width_chars(GTK_LABEL(label), 10);
        gtk_widget_set_halign(label, GTK_ALIGN_CENTER);
        gtk_grid_attach(GTK_GRID(grid_), label, col, 1, 1, 1);

        dots_.push_back({button, icon, label});
    }
}

void StepIndicator::rebuild(const std::vector<std::pair<size_t, std::string>>& steps) {
    while (GtkWidget* c = gtk_widget_get_first_child(grid_))
        gtk_grid_remove(GTK_GRID(grid_), c);
    std::vector<std::string> names;
    std::vector<size_t> indices;
    for (const auto& [index, name] : steps) {
        indices.push_back(index);
        names.push_back(name);
    }
    build_dots(names, indices);
    visible_steps_ = std::move(indices);
}

void StepIndicator::set_current(size_t step) {
    for (size_t i = 0; i < dots_.size(); ++i) {
        if (visible_steps_[i] == step) {
            apply_look(dots_[i], i, dots_.size(), Look::Current);
            current_ = i;
        } else if (dot_icon_name(dots_[i]) != kCompletedIcon) {
            apply_look(dots_[i], i, dots_.size(), Look::Other);
        }
    }
    show_current();
}

void StepIndicator::show_current() {
    // Where the dot lies is known only after the next layout; the tick runs
    // after it. The indicator may be gone by then; the strip holds it weakly.
    if (scroll_tick_) return;
    scroll_tick_ = gtk_widget_add_tick_callback(
        container_,
        [](GtkWidget*, GdkFrameClock*, gpointer data) -> gboolean {
            if (auto indicator = static_cast<std::weak_ptr<StepIndicator>*>(data)->lock()) {
                indicator->scroll_tick_ = 0;
                indicator->scroll_to_current();
            }
            return G_SOURCE_REMOVE;
        },
        new std::weak_ptr<StepIndicator>(weak_from_this()),
        [](gpointer data) { delete static_cast<std::weak_ptr<StepIndicator>*>(data); });
}

void StepIndicator::scroll_to_current() {
    if (current_ >= dots_.size()) return;
    GtkWidget* scroller = gtk_widget_get_ancestor(container_, GTK_TYPE_SCROLLED_WINDOW);
    if (!scroller) return;
    GtkWidget* button = dots_[current_].button;
    GtkWidget* label = dots_[current_].label;
    double x = 0;
    double y = 0;
    if (!gtk_widget_translate_coordinates(label, scroller, 0, 0, &x, &y)) return;
    GtkAdjustment* adj = gtk_scrolled_window_get_hadjustment(GTK_SCROLLED_WINDOW(scroller));
    const double width = std::max(gtk_widget_get_width(button), gtk_widget_get_width(label));
    const double view = gtk_adjustment_get_page_size(adj);
    const double value = gtk_adjustment_get_value(adj);
    constexpr double kMargin = 24;  // a little of the neighbours shows the strip goes on
    if (x < kMargin)
        gtk_adjustment_set_value(adj, value + x - kMargin);
    else if (x + width > view - kMargin)
        gtk_adjustment_set_value(adj, value + x + width - view + kMargin);
}

void StepIndicator::set_completed(size_t step) {
    for (size_t i = 0; i < dots_.size(); ++i)
        if (visible_steps_[i] == step) apply_look(dots_[i], i, dots_.size(), Look::Completed);
}

}  // namespace zintavel::gtk
