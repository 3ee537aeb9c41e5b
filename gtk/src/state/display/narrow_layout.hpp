// How rows and columns give way in a narrow window: the split between a
// preview and its controls, the width-and-height line that stacks when it
// no longer fits on one line, and the step strip that keeps only the current
// step's name when all names do not fit.
#pragma once

#include <array>

namespace zintavel::gtk::narrow {

// A preview column beside a controls column. The controls get the width they
// want while the preview keeps at least its minimum; below that the controls
// give way down to their own minimum, and only then does the whole need more.
struct ColumnSplit {
    int preview = 0;
    int controls = 0;
    friend bool operator==(const ColumnSplit&, const ColumnSplit&) = default;
};
ColumnSplit split_columns(int width, int spacing, int preview_min, int controls_min,
                          int controls_wanted);

struct Size {
    int width = 0;
    int height = 0;
};
struct Box {
    int x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const Box&, const Box&) = default;
};

// The width-and-height line: "W [width] [lock] [height] H [px|%]" on one
// line when it fits; else the two fields one above the other, each with its
// letter before it, the lock beside them both and the unit buttons below.
enum class LinePart { WidthLetter, Width, Lock, Height, HeightLetter, Units };
inline constexpr int kLineParts = 6;
using LineSizes = std::array<Size, kLineParts>;  // natural sizes, in LinePart order
using LineBoxes = std::array<Box, kLineParts>;

int one_line_width(const LineSizes& parts, int spacing);
int stacked_width(const LineSizes& parts, int spacing);
bool fits_one_line(int width, const LineSizes& parts, int spacing);
// Height the line needs at this width (a negative width: on one line).
int line_height(int width, const LineSizes& parts, int spacing);
// Where each part goes in a line of this size; centred either way.
LineBoxes arrange_line(int width, int height, const LineSizes& parts, int spacing);

// The step strip shows every step's name when they all fit, else only the
// current step's (the others keep their dots, tooltips and names to a screen
// reader).
enum class StripLook { AllNames, CurrentName };
StripLook strip_look(int available_width, int all_names_width);

}  // namespace zintavel::gtk::narrow
