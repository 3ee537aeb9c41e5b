// The row of step dots above the wizard pages: one clickable dot per shown
// step, joined by connectors, with the step name under each.
#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace zintavel::gtk {

struct StepDot {
    GtkWidget* button;
    GtkWidget* icon;
    GtkWidget* label;
};

class StepIndicator : public std::enable_shared_from_this<StepIndicator> {
  public:
    explicit StepIndicator(const std::vector<std::string>& names);

    GtkWidget* container() const { return container_; }
    const std::vector<StepDot>& dots() const { return dots_; }

    // Replaces every dot by new ones for these (step index, name) pairs.
    void rebuild(const std::vector<std::pair<size_t, std::string>>& steps);
    void set_current(size_t step);
    void set_completed(size_t step);

    // Once laid out, shows every step's name if they all fit, else only the
    // current one's, and scrolls the strip so the current dot shows whole;
    // run again when the strip's width changes (window size, text size).
    void show_current();

  private:
    // Whether the dots are laid out as they will be shown.
    bool laid_out() const;
    // Shows every name when they all fit in `available` pixels, else only the
    // current step's; true when that changed what is shown.
    bool fit_names(int available);
    bool show_names();
    int all_names_width() const;
    void scroll_to_current();
    void build_dots(const std::vector<std::string>& names, const std::vector<size_t>& indices);

    GtkWidget* container_;
    GtkWidget* grid_;
    std::vector<StepDot> dots_;
    std::vector<size_t> visible_steps_;  // the step index of each dot
    size_t current_ = 0;                 // the dot of the current step
    bool all_names_ = true;              // else only the current step's name shows
    guint scroll_tick_ = 0;
};

// The icon name a dot shows now.
std::string dot_icon_name(const StepDot& dot);

}  // namespace zintavel::gtk
