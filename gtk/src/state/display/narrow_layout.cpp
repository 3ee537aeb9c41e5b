/*
 * Works out sizes and boxes for the narrow-window layouts from natural part sizes and a spacing,
 * without touching any widget. split_columns shares one width between preview and controls. The
 * width-and-height line is measured both on one line and stacked. fits_one_line picks between the
 * two, and line_height and arrange_line make that same choice, so the height asked for and the
 * boxes placed agree. strip_look only compares two widths.
 */
#include "state/display/narrow_layout.hpp"

#include <algorithm>

namespace zintavel::gtk::narrow {

namespace {

const Size& part(const LineSizes& parts, LinePart p) {
    return parts[static_cast<size_t>(p)];
}

// The stacked layout's measures, shared by stacked_height, stacked_width and arrange_line so that
// all three agree.
struct Stack {
    int letters = 0;  // column of the two letters
    int fields = 0;   // column of the two fields
    int block = 0;    // letters, fields and lock side by side
    int first = 0;    // row heights
    int second = 0;
};

// Each column is as wide as its wider member and each row as tall as its taller one. The units row
// is left out of block, so stacked_width checks the units width separately.
Stack stack_of(const LineSizes& parts, int spacing) {
    Stack s;
    s.letters = std::max(part(parts, LinePart::WidthLetter).width,
                         part(parts, LinePart::HeightLetter).width);
    s.fields = std::max(part(parts, LinePart::Width).width, part(parts, LinePart::Height).width);
    s.block = s.letters + spacing + s.fields + spacing + part(parts, LinePart::Lock).width;
    s.first =
        std::max(part(parts, LinePart::WidthLetter).height, part(parts, LinePart::Width).height);
    s.second =
        std::max(part(parts, LinePart::HeightLetter).height, part(parts, LinePart::Height).height);
    return s;
}

int stacked_height(const LineSizes& parts, int spacing) {
    const Stack s = stack_of(parts, spacing);
    return s.first + spacing + s.second + spacing + part(parts, LinePart::Units).height;
}

// On one line every part gets the full height, so the tallest part sets it; all-zero sizes give 0.
int one_line_height(const LineSizes& parts) {
    int height = 0;
    for (const Size& s : parts)
        height = std::max(height, s.height);
    return height;
}

}  // namespace

ColumnSplit split_columns(int width, int spacing, int preview_min, int controls_min,
                          int controls_wanted) {
    // Raising wanted to at least controls_min keeps std::clamp's bounds in order. Example with
    // spacing 12, preview_min 300 and controls 250..400: at width 800, 488 clamps to 400 and the
    // preview gets 388. At width 500 the controls hold at 250 and the preview gets 238. At width
    // 200 the preview drops to 0.
    const int wanted = std::max(controls_min, controls_wanted);
    const int controls = std::clamp(width - spacing - preview_min, controls_min, wanted);
    return {std::max(0, width - spacing - controls), controls};
}

int one_line_width(const LineSizes& parts, int spacing) {
    // Five gaps between six parts: widths 20, 80, 24, 80, 20, 60 with spacing 6 give 284 + 30 =
    // 314.
    int width = spacing * (kLineParts - 1);
    for (const Size& s : parts)
        width += s.width;
    return width;
}

int stacked_width(const LineSizes& parts, int spacing) {
    return std::max(stack_of(parts, spacing).block, part(parts, LinePart::Units).width);
}

bool fits_one_line(int width, const LineSizes& parts, int spacing) {
    // A width exactly equal to the one-line width still fits.
    return width < 0 || width >= one_line_width(parts, spacing);
}

int line_height(int width, const LineSizes& parts, int spacing) {
    return fits_one_line(width, parts, spacing) ? one_line_height(parts)
                                                : stacked_height(parts, spacing);
}

LineBoxes arrange_line(int width, int height, const LineSizes& parts, int spacing) {
    LineBoxes boxes{};
    const auto at = [&](LinePart p) -> Box& { return boxes[static_cast<size_t>(p)]; };
    if (fits_one_line(width, parts, spacing)) {
        // Centred horizontally, and x stays at 0 for a negative width. Each box spans the full
        // height passed in.
        int x = std::max(0, (width - one_line_width(parts, spacing)) / 2);
        for (size_t i = 0; i < parts.size(); ++i) {
            boxes[i] = {x, 0, parts[i].width, height};
            x += parts[i].width + spacing;
        }
        return boxes;
    }
    const Stack s = stack_of(parts, spacing);
    const int x = std::max(0, (width - s.block) / 2);
    // y stays at 0 when height is below what stacked_height needs.
    const int y = std::max(0, (height - stacked_height(parts, spacing)) / 2);
    const int fields_x = x + s.letters + spacing;
    const int second_y = y + s.first + spacing;
    at(LinePart::WidthLetter) = {x, y, s.letters, s.first};
    at(LinePart::Width) = {fields_x, y, s.fields, s.first};
    at(LinePart::HeightLetter) = {x, second_y, s.letters, s.second};
    at(LinePart::Height) = {fields_x, second_y, s.fields, s.second};
    // The lock beside both fields, halfway between them: it binds the two.
    at(LinePart::Lock) = {fields_x + s.fields + spacing, y, part(parts, LinePart::Lock).width,
                          s.first + spacing + s.second};
    const Size units = part(parts, LinePart::Units);
    // The units row is centred on the whole width, not on the block above it.
    at(LinePart::Units) = {std::max(0, (width - units.width) / 2), second_y + s.second + spacing,
                           units.width, units.height};
    return boxes;
}

StripLook strip_look(int available_width, int all_names_width) {
    return available_width >= all_names_width ? StripLook::AllNames : StripLook::CurrentName;
}

}  // namespace zintavel::gtk::narrow
