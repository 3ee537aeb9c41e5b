/*
 * Lays out the Resize page's dimension line through a custom layout manager that replaces the
 * box's own layout. Measuring and allocating both start by reading each child's natural width and
 * height into a narrow::LineSizes, then pass the arithmetic to the narrow functions. The minimum
 * width is the stacked arrangement and the natural width is the single line, so GTK can shrink the
 * line until it stacks. Height is asked for a given width, and right-to-left text mirrors each box
 * horizontally.
 */
#include "pages/dimension_line.hpp"

#include <optional>

namespace zintavel::gtk::steps {

namespace {

constexpr int kSpacing = 6;

// The parts' natural sizes, or nothing when the line does not hold all of them.
std::optional<narrow::LineSizes> part_sizes(GtkWidget* line) {
    // Returns nothing when the child count differs from sizes.size(): extra children stop the loop
    // early, and too few fail the check after it.
    narrow::LineSizes sizes{};
    size_t i = 0;
    for (GtkWidget* c = gtk_widget_get_first_child(line); c; c = gtk_widget_get_next_sibling(c)) {
        if (i == sizes.size()) return std::nullopt;
        // Only natural sizes feed the layout, so each minimum is discarded.
        int unused = 0;
        gtk_widget_measure(c, GTK_ORIENTATION_HORIZONTAL, -1, &unused, &sizes[i].width, nullptr,
                           nullptr);
        gtk_widget_measure(c, GTK_ORIENTATION_VERTICAL, -1, &unused, &sizes[i].height, nullptr,
                           nullptr);
        ++i;
    }
    if (i != sizes.size()) return std::nullopt;
    return sizes;
}

void measure_line(GtkWidget* line, GtkOrientation orientation, int for_size, int* minimum,
                  int* natural, int* minimum_baseline, int* natural_baseline) {
    *minimum = *natural = 0;
    *minimum_baseline = *natural_baseline = -1;
    // A line without exactly its expected parts reports zero size and no baseline.
    const auto sizes = part_sizes(line);
    if (!sizes) return;
    if (orientation == GTK_ORIENTATION_HORIZONTAL) {
        *minimum = narrow::stacked_width(*sizes, kSpacing);
        *natural = narrow::one_line_width(*sizes, kSpacing);
        return;
    }
    *minimum = *natural = narrow::line_height(for_size, *sizes, kSpacing);
}

void allocate_line(GtkWidget* line, int width, int height, int) {
    const auto sizes = part_sizes(line);
    if (!sizes) return;
    const auto boxes = narrow::arrange_line(width, height, *sizes, kSpacing);
    const bool rtl = gtk_widget_get_direction(line) == GTK_TEXT_DIR_RTL;
    size_t i = 0;
    for (GtkWidget* c = gtk_widget_get_first_child(line); c; c = gtk_widget_get_next_sibling(c)) {
        // The boxes come in child order, and part_sizes has already proved that the counts match.
        const narrow::Box& b = boxes[i++];
        // This mirrors the box within the line: with width 300 and a box at x 10 that is 50 wide,
        // x becomes 240.
        const int x = rtl ? width - b.x - b.width : b.x;
        graphene_point_t at = GRAPHENE_POINT_INIT(static_cast<float>(x), static_cast<float>(b.y));
        // gtk_widget_allocate takes ownership of the new transform.
        gtk_widget_allocate(c, b.width, b.height, -1, gsk_transform_translate(nullptr, &at));
    }
}

}  // namespace

GtkWidget* dimension_line_new(const std::array<GtkWidget*, narrow::kLineParts>& parts) {
    GtkWidget* line = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, kSpacing);
    for (GtkWidget* part : parts)
        gtk_box_append(GTK_BOX(line), part);
    // Height-for-width matters because the height depends on whether the given width forces the
    // stacked arrangement.
    gtk_widget_set_layout_manager(
        line, gtk_custom_layout_new([](GtkWidget*) { return GTK_SIZE_REQUEST_HEIGHT_FOR_WIDTH; },
                                    measure_line, allocate_line));
    return line;
}

}  // namespace zintavel::gtk::steps
