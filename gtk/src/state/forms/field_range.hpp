// The range of a number field: its limits and the steps of its arrows and
// page keys. Each form declares its fields' ranges once; the pages build
// their spin buttons and sliders from them.
#pragma once

namespace zintavel::gtk {

struct FieldRange {
    double lower;
    double upper;
    double step;
    double page;
};

}  // namespace zintavel::gtk
