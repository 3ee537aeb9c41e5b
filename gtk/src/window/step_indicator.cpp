/*
 * Draws a row of step dots with connectors, and keeps their icons, names, accessible labels and
 * sensitivity in step with the wizard. Each dot sends a 1-based step number through the window's
 * "win.goto-step" action. set_current and set_completed restyle the dots in place, and rebuild
 * swaps them for a new set of shown steps. show_current waits on frame ticks until GTK has laid
 * out the current dot. It then picks between all names and only the current one, and scrolls the
 * enclosing scrolled window so that dot stays in view.
 */
#include "window/step_indicator.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <memory>

#include "state/display/narrow_layout.hpp"
#include "support/accessible.hpp"
#include "support/gobject_ptr.hpp"
#include "support/icon_widgets.hpp"

namespace zintavel::gtk {
namespace {

// set_current compares a dot's icon with kCompletedIcon to decide whether the dot keeps its
// completed look.
constexpr const char* kCurrentIcon = "radio-checked-symbolic";
constexpr const char* kCompletedIcon = "emblem-ok-symbolic";
constexpr const char* kOtherIcon = "radio-symbolic";
// Used both for the separators' width and for the width estimate in all_names_width, so the two
// stay in agreement.
constexpr int kConnectorWidth = 12;
// Nine characters let the ten names fit the window's default width.
constexpr int kNameChars = 9;

enum class Look { Current, Completed, Other };

// Builds the accessible label from the dot's position among the shown dots, not from its step
// index. For the third of ten dots this gives "Step 3 of 10: " followed by the name and the state.
// Other never clears sensitivity, so a dot that has once been current or completed stays
// clickable.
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

// An image without an icon name yields "", so callers can compare the result with a std::string
// without a null check.
std::string dot_icon_name(const StepDot& dot) {
    const char* name = gtk_image_get_icon_name(GTK_IMAGE(dot.icon));
    return name ? name : "";
}

// Every step starts shown and dot 0 starts as current, which matches current_'s default of 0.
// show_current is not run here; it needs a shared owner first.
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

    // The identity mapping 0..n-1: with every step shown, each dot's position equals its step
    // index.
    std::vector<size_t> indices;
    for (size_t i = 0; i < names.size(); ++i)
        indices.push_back(i);
    visible_steps_ = indices;
    build_dots(names, indices);
    for (size_t i = 0; i < dots_.size(); ++i)
        apply_look(dots_[i], i, dots_.size(), i == 0 ? Look::Current : Look::Other);
}

// Dots go in even grid columns and connectors in the odd columns between them; three dots use
// columns 0, 2 and 4 with connectors in 1 and 3. Row 0 holds the buttons and row 1 the names. The
// grid is not cleared here, so rebuild empties it first. New dots stay insensitive, with no
// accessible label, until a look is applied.
void StepIndicator::build_dots(const std::vector<std::string>& names,
                               const std::vector<size_t>& indices) {
    dots_.clear();
    // A size mismatch between the two lists drops the extra entries instead of reading past the
    // shorter one.
    const size_t n = std::min(names.size(), indices.size());
    for (size_t i = 0; i < n; ++i) {
        const size_t step = indices[i];
        const int col = static_cast<int>(2 * i);
        if (i > 0) {
            GtkWidget* connector = gtk_separator_new(GTK_ORIENTATION_HORIZONTAL);
            gtk_widget_set_hexpand(connector, FALSE);
            gtk_widget_set_valign(connector, GTK_ALIGN_CENTER);
            gtk_widget_set_size_request(connector, kConnectorWidth, -1);
            gtk_grid_attach(GTK_GRID(grid_), connector, col - 1, 0, 1, 1);
        }
        // The button carries the step's name; its picture says nothing more.
        GtkWidget* icon = decorative_icon(kOtherIcon, 16);

        GtkWidget* button = gtk_button_new();
        gtk_button_set_child(GTK_BUTTON(button), icon);
        gtk_button_set_has_frame(GTK_BUTTON(button), FALSE);
        // The first number is the dot's position, the Alt number the real step. If step 3 is
        // hidden, dot 3 shows step 4 and reads "Step 4: … (Alt+5)".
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
        // Never cut: a strip too wide for the window shows only the current
        // name (set_current shows it), and scrolls beyond that.
        gtk_label_set_width_chars(GTK_LABEL(label), kNameChars);
        // New labels follow the last fit decision, so a rebuild on a narrow strip does not flash
        // every name.
        gtk_widget_set_visible(label, all_names_);
        gtk_widget_set_halign(label, GTK_ALIGN_CENTER);
        gtk_grid_attach(GTK_GRID(grid_), label, col, 1, 1, 1);

        dots_.push_back({button, icon, label});
    }
}

// current_ is left as it was, so a set_current call after this is what points it at a valid dot
// again.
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
    // Assigned only after build_dots, which reads its indices from the local copy instead.
    visible_steps_ = std::move(indices);
}

// A step with no dot leaves no current dot, and every non-completed dot takes the plain look.
void StepIndicator::set_current(size_t step) {
    current_ = dots_.size();  // a step that is not shown has no dot
    // Dots already marked completed keep their look. A completed dot that later becomes current
    // loses that mark, unless set_completed sets it again.
    for (size_t i = 0; i < dots_.size(); ++i) {
        if (visible_steps_[i] == step) {
            apply_look(dots_[i], i, dots_.size(), Look::Current);
            current_ = i;
        } else if (dot_icon_name(dots_[i]) != kCompletedIcon) {
            apply_look(dots_[i], i, dots_.size(), Look::Other);
        }
    }
    // Names change right away; the fit to the strip's width is checked later, in the tick.
    show_names();
    show_current();
}

void StepIndicator::show_current() {
    // Where the dots lie is known only after a layout. A tick runs before the
    // frame's layout, so it waits for dots laid out in an earlier frame (new
    // dots have no size yet), then hides or shows names, which takes one
    // more layout before the strip is scrolled. The indicator may be gone by
    // then; the strip holds it weakly.
    if (scroll_tick_) return;
    // Only one tick is pending at a time, so repeated calls while one waits add nothing. The
    // indicator must already be owned by a shared_ptr here, because weak_from_this() is empty
    // otherwise and the tick would end on its first frame. The destroy notify frees the heap
    // weak_ptr however the tick ends.
    scroll_tick_ = gtk_widget_add_tick_callback(
        container_,
        [](GtkWidget*, GdkFrameClock*, gpointer data) -> gboolean {
            auto indicator = static_cast<std::weak_ptr<StepIndicator>*>(data)->lock();
            if (!indicator) return G_SOURCE_REMOVE;
            if (!indicator->laid_out()) return G_SOURCE_CONTINUE;
            GtkWidget* scroller =
                gtk_widget_get_ancestor(indicator->container_, GTK_TYPE_SCROLLED_WINDOW);
            // A change in which names show alters the layout, so the strip is scrolled only on a
            // later frame, once nothing changes anymore.
            if (scroller && indicator->fit_names(gtk_widget_get_width(scroller)))
                return G_SOURCE_CONTINUE;
            // Cleared before scrolling, so a later show_current can add a new tick.
            indicator->scroll_tick_ = 0;
            indicator->scroll_to_current();
            return G_SOURCE_REMOVE;
        },
        new std::weak_ptr<StepIndicator>(weak_from_this()),
        [](gpointer data) { delete static_cast<std::weak_ptr<StepIndicator>*>(data); });
}

// A hidden or not yet allocated label has width 0, so the current label must already be visible;
// set_current makes it so before the tick.
bool StepIndicator::laid_out() const {
    if (current_ >= dots_.size()) return true;  // nothing to bring into view
    const StepDot& dot = dots_[current_];
    return gtk_widget_get_width(dot.button) > 0 && gtk_widget_get_width(dot.label) > 0;
}

// Reads dots_[current_], so current_ must name a dot; fit_names only calls this once that has been
// checked.
int StepIndicator::all_names_width() const {
    // Hidden names measure nothing, so each is measured as text in the
    // current name's font, at least as wide as the labels' width in characters.
    GtkWidget* reference = dots_[current_].label;
    PangoContext* context = gtk_widget_get_pango_context(reference);
    PangoFontMetrics* metrics = pango_context_get_metrics(
        context, pango_context_get_font_description(context), pango_context_get_language(context));
    // The wider of the two Pango widths, in Pango units, so that labels made of digits are not
    // underestimated.
    const int char_width = std::max(pango_font_metrics_get_approximate_char_width(metrics),
                                    pango_font_metrics_get_approximate_digit_width(metrics));
    pango_font_metrics_unref(metrics);
    const int least = PANGO_PIXELS_CEIL(char_width * kNameChars);
    // Starts from the container's margins, 12 + 12 = 24 px. Ten dots, each 70 px wide, then give
    // 24 + 10×70 + 9×12 = 832 px.
    int width = gtk_widget_get_margin_start(container_) + gtk_widget_get_margin_end(container_);
    for (size_t i = 0; i < dots_.size(); ++i) {
        int unused = 0;
        int button = 0;
        gtk_widget_measure(dots_[i].button, GTK_ORIENTATION_HORIZONTAL, -1, &unused, &button,
                           nullptr, nullptr);
        PangoLayout* layout = gtk_widget_create_pango_layout(
            reference, gtk_label_get_text(GTK_LABEL(dots_[i].label)));
        int text = 0;
        pango_layout_get_pixel_size(layout, &text, nullptr);
        g_object_unref(layout);
        // A column is as wide as its widest part: the button's natural width, the text, or the
        // nine-character minimum.
        width += std::max({button, text, least}) + (i > 0 ? kConnectorWidth : 0);
    }
    return width;
}

// A scroller that has no width yet leaves the choice as it was and reports no change. Without a
// current dot, every name is shown.
bool StepIndicator::fit_names(int available) {
    if (available <= 0) return false;
    all_names_ = current_ >= dots_.size() ||
                 narrow::strip_look(available, all_names_width()) == narrow::StripLook::AllNames;
    return show_names();
}

// Only labels whose visibility differs are touched, so an unchanged result causes no relayout and
// lets the tick finish.
bool StepIndicator::show_names() {
    bool changed = false;
    for (size_t i = 0; i < dots_.size(); ++i) {
        const bool shown = all_names_ || i == current_;
        if (gtk_widget_get_visible(dots_[i].label) == shown) continue;
        gtk_widget_set_visible(dots_[i].label, shown);
        changed = true;
    }
    return changed;
}

// x is the current label's left edge in the scroller's viewport, and width the wider of its button
// and label. With a 24 px margin, value 100 and x 10, the new value is 86, which puts the label at
// 24. With view 400, x 380 and width 70, the value grows by 380 + 70 − 400 + 24 = 74, which leaves
// the right edge at 376.
void StepIndicator::scroll_to_current() {
    if (current_ >= dots_.size()) return;
    GtkWidget* scroller = gtk_widget_get_ancestor(container_, GTK_TYPE_SCROLLED_WINDOW);
    if (!scroller) return;
    GtkWidget* button = dots_[current_].button;
    GtkWidget* label = dots_[current_].label;
    double x = 0;
    double y = 0;
    // Fails when the two widgets share no common ancestor; nothing is scrolled then.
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

// Marks every dot showing this step; a step without a dot changes nothing.
void StepIndicator::set_completed(size_t step) {
    for (size_t i = 0; i < dots_.size(); ++i)
        if (visible_steps_[i] == step) apply_look(dots_[i], i, dots_.size(), Look::Completed);
}

}  // namespace zintavel::gtk
